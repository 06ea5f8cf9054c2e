#include "common/SaveGate.h"
#include "common/AtomicFile.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

const std::string Why = "another program has taken the folder's lock";

// Every file below folder with its bytes, so that a refused save can be shown to have changed nothing (and to
// have left no temporary file).
std::vector<std::pair<std::string, std::string>> Contents(const fs::path& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) {
            files.emplace_back(entry.path().string(), "-> " + fs::read_symlink(entry.path()).string());
        } else if (entry.is_regular_file()) {
            files.emplace_back(entry.path().string(), *ReadWholeFile(entry.path(), 1 << 20));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// A save gate on a program folder: while it says no, a file in the folder or below it (also reached through a
// symbolic link to the folder, and a symbolic link in it that points elsewhere) is not written, replaced or
// copied aside, whichever writer is asked: the error names the file and gives the gate's reason, and the folder
// is left byte for byte as it was. A file outside the folder (one beside it whose name begins as the folder's
// does) is written all the same, without asking the gate. While the gate says yes, and once it is gone, every
// save goes ahead.
TEST(SaveGate, AGateThatSaysNoKeepsEveryFileOfItsFolderAsItWas)
{
    enum class Writer { Whole, Copy, Aside };
    struct Row {
        const char* What;
        // Below the folder that the test lays.
        fs::path Target;
        bool Inside;
    };
    const Row rows[] = {
        {"a file of the folder", "app/Kestrav.ini", true},
        {"a file below it", "app/Theaters/Korea.ini", true},
        {"a new file of the folder", "app/New.ini", true},
        {"a file reached through a link to the folder", "link/Kestrav.ini", true},
        {"a link in the folder to a file outside", "app/outward.txt", true},
        {"a file of a folder whose name begins as the folder's", "app2/Other.ini", false},
        {"a file outside the folder", "out/export.txt", false},
    };

    for (const Writer writer : {Writer::Whole, Writer::Copy, Writer::Aside}) {
        for (const Row& row : rows) {
            const char* writerName = writer == Writer::Whole  ? "WriteFileAtomic"
                                     : writer == Writer::Copy ? "CopyFileAtomic"
                                                              : "CopyAside";
            SCOPED_TRACE(std::string(writerName) + ": " + row.What);
            TempHome home;
            const fs::path app = home.Path() / "app";
            home.WriteFile("app/Kestrav.ini", "old settings");
            home.WriteFile("app/Theaters/Korea.ini", "old theater");
            home.WriteFile("app2/Other.ini", "old other");
            home.WriteFile("out/export.txt", "old export");
            home.WriteFile("source.bin", "the new bytes");
            fs::create_symlink(app, home.Path() / "link");
            fs::create_symlink(home.Path() / "out" / "export.txt", app / "outward.txt");
            const fs::path target = home.Path() / row.Target;
            if (writer == Writer::Aside && (!fs::exists(target) || fs::is_symlink(target))) {
                continue; // only a file that is there is copied aside
            }
            auto write = [&]() -> Status {
                switch (writer) {
                case Writer::Whole:
                    return WriteFileAtomic(target, "the new bytes");
                case Writer::Copy:
                    return CopyFileAtomic(home.Path() / "source.bin", target);
                case Writer::Aside:
                    break;
                }
                const Result<fs::path> copy = CopyAside(target);
                return copy ? Status() : Status::Fail(copy.Error());
            };

            const auto before = Contents(home.Path());
            int asked = 0;
            Status answer = Status::Fail(Why);
            {
                const SaveGate gate(app, [&] {
                    ++asked;
                    return answer;
                });
                const Status refused = write();
                EXPECT_EQ(asked, row.Inside ? 1 : 0) << "the gate is asked for the files of its folder only";
                if (row.Inside) {
                    ASSERT_FALSE(refused.Ok());
                    const std::string named = writer == Writer::Aside
                                                  ? '"' + FromFsPath(target.filename()) + "\" could not be copied"
                                                  : "Could not write \"" + FromFsPath(target) + '"';
                    EXPECT_EQ(refused.Error().rfind(named, 0), 0U) << refused.Error();
                    EXPECT_TRUE(refused.Error().ends_with(": " + Why)) << refused.Error();
                    EXPECT_EQ(Contents(home.Path()), before) << "the folder is as it was";
                } else {
                    EXPECT_TRUE(refused.Ok()) << refused.Error();
                }
                answer = Status();
                EXPECT_TRUE(write().Ok()) << "while the gate says yes";
            }
            EXPECT_TRUE(write().Ok()) << "once the gate is gone";
            if (writer != Writer::Aside) {
                EXPECT_EQ(home.ReadFile(row.Target.string()), "the new bytes");
            }
        }
    }
}

// Gates of two folders, removed in either order: each keeps its own folder for as long as it lives.
TEST(SaveGate, GatesOfTwoFoldersComeAndGoInAnyOrder)
{
    TempHome home;
    const fs::path one = home.Path() / "one" / "a.ini";
    const fs::path two = home.Path() / "two" / "b.ini";
    fs::create_directories(one.parent_path());
    fs::create_directories(two.parent_path());
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first gate goes first" : "the second gate goes first");
        auto first = std::make_unique<SaveGate>(one.parent_path(), [] { return Status::Fail("one"); });
        auto second = std::make_unique<SaveGate>(two.parent_path(), [] { return Status::Fail("two"); });
        EXPECT_EQ(MayWriteFile(one).Error(), "one");
        EXPECT_EQ(MayWriteFile(two).Error(), "two");
        (firstGoesFirst ? first : second).reset();
        EXPECT_EQ(MayWriteFile(one).Ok(), firstGoesFirst);
        EXPECT_EQ(MayWriteFile(two).Ok(), !firstGoesFirst);
        (firstGoesFirst ? second : first).reset();
        EXPECT_TRUE(MayWriteFile(one).Ok());
        EXPECT_TRUE(MayWriteFile(two).Ok());
    }
}

namespace {

// What another program does to the file, by the file system's own calls (the gate's writers would note it as
// this program's save).
enum class Other { Nothing, Rewrite, Replace, Make, Remove };

void ActAsAnother(Other act, const fs::path& file)
{
    switch (act) {
    case Other::Nothing:
        return;
    case Other::Rewrite: {
        // In place, the same file: told by its size even within one tick of the file clock.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "the other's settings, longer than before";
        return;
    }
    case Other::Replace: {
        // A new file of the same size renamed over it, as the other's own save does.
        const fs::path temp = file.string() + ".other";
        std::ofstream(temp, std::ios::binary) << "old!";
        fs::rename(temp, file);
        return;
    }
    case Other::Make:
        std::ofstream(file, std::ios::binary) << "the other's new file";
        return;
    case Other::Remove:
        fs::remove(file);
        return;
    }
}

// What this program does with the file before and after the other's turn.
enum class Own { Nothing, Read, Load, Write, Remove };

void ActAsThisProgram(Own act, const fs::path& file)
{
    switch (act) {
    case Own::Nothing:
        return;
    case Own::Read:
        static_cast<void>(ReadWholeFile(file, 1 << 20));
        return;
    case Own::Load:
        static_cast<void>(IniDocument::Load(file));
        return;
    case Own::Write:
        ASSERT_TRUE(WriteFileAtomic(file, "mine, earlier").Ok());
        return;
    case Own::Remove:
        ASSERT_TRUE(MayWriteFile(file).Ok());
        fs::remove(file);
        NoteSaved(file);
        return;
    }
}

} // namespace

// A program that ran without its lock saves a file of its folder only where the file is as the program last
// saw it: as it was when the program began to run without its lock, when the program read it, or as its own
// save left it. A file that another program has changed, made or removed since is not saved over: the save
// names the file, the program and what the other did; the other's file stays. A program that held its lock
// (its gate has no lockless name) saves in every case, as before.
TEST(SaveGate, AProgramWithoutItsLockSavesNoFileThatAnotherSavedSinceItLastSawIt)
{
    struct Row {
        const char* What;
        bool ThereAtStart;
        Own Before;
        Other Act;
        Own After;
        // The refusal's end, or empty where the save goes ahead.
        const char* Refused;
    };
    const Row rows[] = {
        {"read, unchanged", true, Own::Read, Other::Nothing, Own::Nothing, ""},
        {"read, rewritten in place by another", true, Own::Read, Other::Rewrite, Own::Nothing,
         "changed by another program after Kestrav read it"},
        {"loaded, replaced by another", true, Own::Load, Other::Replace, Own::Nothing,
         "changed by another program after Kestrav read it"},
        {"found missing, made by another", false, Own::Load, Other::Make, Own::Nothing,
         "made by another program after Kestrav read it"},
        {"read, removed by another", true, Own::Read, Other::Remove, Own::Nothing,
         "removed by another program after Kestrav read it"},
        {"read again after another changed it", true, Own::Read, Other::Replace, Own::Load,
         "changed by another program after Kestrav read it"},
        {"changed by another before it was first read", true, Own::Nothing, Other::Rewrite, Own::Read, ""},
        {"its own save, saved again", true, Own::Write, Other::Nothing, Own::Write, ""},
        {"its own save, changed by another", false, Own::Write, Other::Rewrite, Own::Nothing,
         "changed by another program after Kestrav saved it"},
        {"its own removal, made anew by itself", true, Own::Remove, Other::Nothing, Own::Nothing, ""},
        {"its own removal, made by another", true, Own::Remove, Other::Make, Own::Nothing,
         "made by another program after Kestrav removed it"},
        {"never read, unchanged", true, Own::Nothing, Other::Nothing, Own::Nothing, ""},
        {"never read, changed by another", true, Own::Nothing, Other::Replace, Own::Nothing,
         "changed by another program after Kestrav started without its lock"},
        {"never read, made by another", false, Own::Nothing, Other::Make, Own::Nothing,
         "made or changed by another program after Kestrav started without its lock"},
        {"never read, removed by another", true, Own::Nothing, Other::Remove, Own::Nothing,
         "removed by another program after Kestrav started without its lock"},
        {"never there, a new file", false, Own::Nothing, Other::Nothing, Own::Nothing, ""},
    };
    for (const bool lockless : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(lockless ? "without its lock: " : "with its lock: ") + row.What);
            TempHome home;
            const fs::path app = home.Path() / "app";
            fs::create_directories(app / "Theaters");
            const fs::path file = app / "Theaters" / "Korea.ini";
            if (row.ThereAtStart) {
                home.WriteFile("app/Theaters/Korea.ini", "old!");
            }
            const SaveGate gate(
                app, [] { return Status(); }, lockless ? "Kestrav" : "");
            ActAsThisProgram(row.Before, file);
            ActAsAnother(row.Act, file);
            ActAsThisProgram(row.After, file);
            const std::string before = WhatIsAt(file);

            const Status saved = WriteFileAtomic(file, "mine");
            const std::string refused = lockless ? row.Refused : "";
            if (refused.empty()) {
                EXPECT_TRUE(saved.Ok()) << saved.Error();
                EXPECT_EQ(WhatIsAt(file), "mine");
                // What it saved is its own: it saves again.
                EXPECT_TRUE(WriteFileAtomic(file, "mine again").Ok());
                continue;
            }
            ASSERT_FALSE(saved.Ok());
            EXPECT_EQ(saved.Error(), "Could not write \"" + FromFsPath(file) +
                                         "\": Kestrav ran without its lock and saves nothing over what another "
                                         "program saved: the file was " +
                                         refused)
                << saved.Error();
            EXPECT_EQ(WhatIsAt(file), before) << "the other's file stays";
            EXPECT_EQ(MayWriteFile(file).Error(), saved.Error().substr(saved.Error().find(": ") + 2))
                << "a removal or a rename asks the same";
        }
    }
}

// The gate asks its callback first: a program that has lost the lock to another says that, whatever the file.
// A file outside the gate's folder is neither recorded nor judged.
TEST(SaveGate, TheLockIsAskedBeforeTheRecordAndFilesOutsideAreNotJudged)
{
    TempHome home;
    const fs::path app = home.Path() / "app";
    const fs::path inside = home.WriteFile("app/Kestrav.ini", "old");
    const fs::path outside = home.WriteFile("out/export.txt", "old");
    Status lock;
    const SaveGate gate(
        app, [&lock] { return lock; }, "Kestrav");
    ActAsAnother(Other::Rewrite, inside);
    ActAsAnother(Other::Rewrite, outside);
    EXPECT_NE(MayWriteFile(inside).Error().find("changed by another program"), std::string::npos);
    EXPECT_TRUE(WriteFileAtomic(outside, "mine").Ok());
    lock = Status::Fail(Why);
    EXPECT_EQ(MayWriteFile(inside).Error(), Why);
}
