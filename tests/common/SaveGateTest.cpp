#include "common/SaveGate.h"
#include "common/AtomicFile.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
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
// symbolic link to the folder or through a subfolder that links elsewhere, and a symbolic link in it that points
// elsewhere) is not written, replaced, copied aside, removed or renamed, whichever writer is asked: the error
// names the file (where the writer names it) and gives the gate's reason, and the folder is left byte for byte as
// it was. A file outside the folder (one beside it whose name begins as the folder's does, and the linked folder
// elsewhere named without the link) is written all the same, without asking the gate. While the gate says yes,
// and once it is gone, every save goes ahead.
TEST(SaveGate, AGateThatSaysNoKeepsEveryFileOfItsFolderAsItWas)
{
    enum class Writer { Whole, Copy, Aside, Remove, Rename };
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
        {"a file reached through a subfolder that links elsewhere", "app/Linked/Korea.ini", true},
        {"a new file reached through a subfolder that links elsewhere", "app/Linked/New.ini", true},
        {"a file of a folder whose name begins as the folder's", "app2/Other.ini", false},
        {"a file outside the folder", "out/export.txt", false},
        {"a file of the linked folder, named without the link", "elsewhere/Korea.ini", false},
    };

    for (const Writer writer : {Writer::Whole, Writer::Copy, Writer::Aside, Writer::Remove, Writer::Rename}) {
        for (const Row& row : rows) {
            const char* writerName = writer == Writer::Whole    ? "WriteFileAtomic"
                                     : writer == Writer::Copy   ? "CopyFileAtomic"
                                     : writer == Writer::Aside  ? "CopyAside"
                                     : writer == Writer::Remove ? "RemoveFile"
                                                                : "RenameFile";
            SCOPED_TRACE(std::string(writerName) + ": " + row.What);
            TempHome home;
            const fs::path app = home.Path() / "app";
            home.WriteFile("app/Kestrav.ini", "old settings");
            home.WriteFile("app/Theaters/Korea.ini", "old theater");
            home.WriteFile("app2/Other.ini", "old other");
            home.WriteFile("out/export.txt", "old export");
            home.WriteFile("source.bin", "the new bytes");
            home.WriteFile("elsewhere/Korea.ini", "old linked theater");
            fs::create_symlink(app, home.Path() / "link");
            fs::create_symlink(home.Path() / "out" / "export.txt", app / "outward.txt");
            fs::create_symlink(home.Path() / "elsewhere", app / "Linked");
            const fs::path target = home.Path() / row.Target;
            const bool there = fs::exists(fs::symlink_status(target));
            if (writer == Writer::Aside && (!there || fs::is_symlink(target))) {
                continue; // only a file that is there is copied aside
            }
            if ((writer == Writer::Remove || writer == Writer::Rename) && !there) {
                continue; // only a file that is there is removed or renamed
            }
            auto write = [&]() -> Status {
                switch (writer) {
                case Writer::Whole:
                    return WriteFileAtomic(target, "the new bytes");
                case Writer::Copy:
                    return CopyFileAtomic(home.Path() / "source.bin", target);
                case Writer::Remove:
                    return RemoveFile(target);
                case Writer::Rename: {
                    // Away and back: each asks for both names.
                    const fs::path away = target.string() + ".renamed";
                    Status renamed = RenameFile(target, away);
                    return renamed ? RenameFile(away, target) : renamed;
                }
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
                    if (writer == Writer::Remove || writer == Writer::Rename) {
                        // Its caller names the file and what it was doing.
                        EXPECT_EQ(refused.Error(), Why);
                    } else {
                        const std::string named = writer == Writer::Aside
                                                      ? '"' + FromFsPath(target.filename()) + "\" could not be copied"
                                                      : "Could not write \"" + FromFsPath(target) + '"';
                        EXPECT_EQ(refused.Error().rfind(named, 0), 0U) << refused.Error();
                        EXPECT_TRUE(refused.Error().ends_with(": " + Why)) << refused.Error();
                    }
                    EXPECT_EQ(Contents(home.Path()), before) << "the folder is as it was";
                } else {
                    EXPECT_TRUE(refused.Ok()) << refused.Error();
                }
                answer = Status();
                EXPECT_TRUE(write().Ok()) << "while the gate says yes";
            }
            EXPECT_TRUE(write().Ok()) << "once the gate is gone";
            if (writer == Writer::Whole || writer == Writer::Copy) {
                EXPECT_EQ(home.ReadFile(row.Target.string()), "the new bytes");
            } else if (writer == Writer::Remove) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "removed";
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
// this program's save). The first five change the content; the others leave it as it was and change only the
// file's times, mode or links, or write its own bytes back.
enum class Other {
    Nothing,
    Rewrite,
    Replace,
    Make,
    Remove,
    OtherBytesOldTimes,
    Touch,
    SameBytesInPlace,
    SameBytesCopiedOver,
    Chmod,
    HardLink,
};

// Now, by the clock that stamps the times of files.
std::int64_t FileClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits until the file clock has passed the file's last change, so that whatever the other does next gives the
// file a new change time: the act is then seen in the file's times, and only its content can make it harmless.
void WaitForTheFileClockToPass(const fs::path& file)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return;
    }
    const std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    while (FileClockNs() <= changed) {
        std::this_thread::yield();
    }
}

// The bytes of a file, read as another program reads them (not noted to this program's gates).
std::string BytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ActAsAnother(Other act, const fs::path& file)
{
    WaitForTheFileClockToPass(file);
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
        std::ofstream(temp, std::ios::binary) << "new!";
        fs::rename(temp, file);
        return;
    }
    case Other::Make:
        std::ofstream(file, std::ios::binary) << "the other's new file";
        return;
    case Other::Remove:
        fs::remove(file);
        return;
    case Other::OtherBytesOldTimes: {
        // Bytes of the same number in place, then the file's old access and write times put back.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        std::string bytes = BytesOf(file);
        for (char& c : bytes) {
            c = static_cast<char>(c ^ 0x20);
        }
        std::ofstream(file, std::ios::binary | std::ios::in) << bytes;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        return;
    }
    case Other::Touch:
        // As touch(1) with a time of its own.
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
        return;
    case Other::SameBytesInPlace: {
        const std::string bytes = BytesOf(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return;
    }
    case Other::SameBytesCopiedOver: {
        // As cp(1) over it from a copy of the same bytes made elsewhere: the same file, written anew.
        const fs::path copy = file.parent_path().parent_path() / "copy.bin";
        std::ofstream(copy, std::ios::binary) << BytesOf(file);
        fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
        fs::remove(copy);
        return;
    }
    case Other::Chmod:
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        return;
    case Other::HardLink:
        // As a backup made of hard links does.
        fs::create_hard_link(file, file.string() + ".bak");
        return;
    }
}

// What this program does with the file before and after the other's turn.
enum class Own { Nothing, Read, Load, Write, Remove, RenameAway };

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
        ASSERT_TRUE(RemoveFile(file).Ok());
        return;
    case Own::RenameAway:
        ASSERT_TRUE(RenameFile(file, file.string() + ".old").Ok());
        return;
    }
}

} // namespace

// A program that ran without its lock saves a file of its folder only where the file is as the program last
// saw it: as it was when the program began to run without its lock, when the program read it, or as its own
// save (a write, a removal, a rename) left it. A file whose content another program has changed since, or that
// another has made or removed, is not saved over: the save names the file, the program and what the other did;
// the other's file stays. A file that holds what the program saw in it is not another's save, whatever its times,
// mode or links say. A program that held its lock (its gate has no lockless name) saves in every case, as before.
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
        {"its own rename away, made anew by itself", true, Own::RenameAway, Other::Nothing, Own::Nothing, ""},
        {"its own rename away, made by another", true, Own::RenameAway, Other::Make, Own::Nothing,
         "made by another program after Kestrav removed it"},
        // The other's hand leaves the content as it was.
        {"read, touched by another", true, Own::Read, Other::Touch, Own::Nothing, ""},
        {"read, its same bytes written back in place by another", true, Own::Read, Other::SameBytesInPlace,
         Own::Nothing, ""},
        {"read, a copy of its bytes copied over it by another", true, Own::Load, Other::SameBytesCopiedOver,
         Own::Nothing, ""},
        {"read, given another mode by another", true, Own::Read, Other::Chmod, Own::Nothing, ""},
        {"read, hard-linked beside by another", true, Own::Read, Other::HardLink, Own::Nothing, ""},
        {"read, touched by another, read again", true, Own::Read, Other::Touch, Own::Load, ""},
        {"its own save, touched by another", true, Own::Write, Other::Touch, Own::Nothing, ""},
        {"its own save, its same bytes written back in place by another", true, Own::Write, Other::SameBytesInPlace,
         Own::Nothing, ""},
        {"its own save, a copy of its bytes copied over it by another", true, Own::Write, Other::SameBytesCopiedOver,
         Own::Nothing, ""},
        {"its own save, given another mode by another", true, Own::Write, Other::Chmod, Own::Nothing, ""},
        {"its own save, hard-linked beside by another", true, Own::Write, Other::HardLink, Own::Nothing, ""},
        {"never read, touched by another", true, Own::Nothing, Other::Touch, Own::Nothing, ""},
        {"never read, hard-linked beside by another", true, Own::Nothing, Other::HardLink, Own::Nothing, ""},
        // Bytes of the same number, with the old times put back: a change all the same.
        {"read, other bytes of its size written in place with its old times", true, Own::Read,
         Other::OtherBytesOldTimes, Own::Nothing, "changed by another program after Kestrav read it"},
        {"its own save, other bytes of its size written in place with its old times", true, Own::Write,
         Other::OtherBytesOldTimes, Own::Nothing, "changed by another program after Kestrav saved it"},
        {"never read, other bytes of its size written in place with its old times", true, Own::Nothing,
         Other::OtherBytesOldTimes, Own::Nothing, "changed by another program after Kestrav started without its lock"},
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

// A file found at the start that is too large to be digested then (the start reads no large files) is judged by
// its size and the time of its last write: a new mode or a hard link leave both, a touch does not. Once the
// program has read it, its content tells, as for any file.
TEST(SaveGate, ALargeFileFoundAtTheStartIsJudgedByItsSizeAndWriteTime)
{
    struct Row {
        const char* What;
        Own Before;
        Other Act;
        const char* Refused;
    };
    const Row rows[] = {
        {"never read, given another mode", Own::Nothing, Other::Chmod, ""},
        {"never read, hard-linked beside", Own::Nothing, Other::HardLink, ""},
        {"never read, touched", Own::Nothing, Other::Touch,
         "changed by another program after Kestrav started without its lock"},
        {"read, touched", Own::Read, Other::Touch, ""},
        {"read, other bytes of its size with its old times", Own::Read, Other::OtherBytesOldTimes,
         "changed by another program after Kestrav read it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TempHome home;
        const fs::path file = home.WriteFile("app/TAPES/long.tap", std::string((std::size_t{1} << 20) + 1, 'x'));
        const SaveGate gate(
            home.Path() / "app", [] { return Status(); }, "Kestrav");
        ActAsThisProgram(row.Before, file);
        ActAsAnother(row.Act, file);
        const Status may = MayWriteFile(file);
        if (*row.Refused == '\0') {
            EXPECT_TRUE(may.Ok()) << may.Error();
        } else {
            EXPECT_EQ(may.Error(), "Kestrav ran without its lock and saves nothing over what another program saved: "
                                   "the file was " +
                                       std::string(row.Refused));
        }
    }
}

// A subfolder of the program folder that is a symbolic link to a folder elsewhere ("Theaters") is the program's
// folder as the program names it: a gate of a program without its lock holds the files reached through it,
// records them when it is installed (entering the link, and each folder once however links loop back) and when
// the program reads or saves them, under one name however they are reached. A file there that another program
// changed, made or removed is refused; one that the program itself saved, removed, or that another only touched,
// is saved.
TEST(SaveGate, FilesReachedThroughALinkedSubfolderAreHeldAndRecorded)
{
    struct Row {
        const char* What;
        // Below the folder elsewhere.
        const char* File;
        Own Before;
        Other Act;
        // How the save names the file, below the program folder.
        const char* SavedAs;
        const char* Refused;
    };
    const Row rows[] = {
        {"read, changed by another", "Korea.ini", Own::Read, Other::Rewrite, "Theaters/Korea.ini",
         "changed by another program after Kestrav read it"},
        {"read, replaced by another, saved by a name through a loop of links", "Korea.ini", Own::Load, Other::Replace,
         "Theaters/Back/Theaters/Korea.ini", "changed by another program after Kestrav read it"},
        {"never read, changed by another", "Balkans.ini", Own::Nothing, Other::Replace, "Theaters/Balkans.ini",
         "changed by another program after Kestrav started without its lock"},
        {"never read, below the linked folder, removed by another", "Deep/Korea_Areas.dat", Own::Nothing, Other::Remove,
         "Theaters/Deep/Korea_Areas.dat", "removed by another program after Kestrav started without its lock"},
        {"never there, made by another", "New.ini", Own::Nothing, Other::Make, "Theaters/New.ini",
         "made or changed by another program after Kestrav started without its lock"},
        {"read, touched by another", "Korea.ini", Own::Read, Other::Touch, "Theaters/Korea.ini", ""},
        {"its own save, saved again", "Korea.ini", Own::Write, Other::Nothing, "Theaters/Korea.ini", ""},
        {"its own removal, made anew by itself", "Balkans.ini", Own::Remove, Other::Nothing, "Theaters/Balkans.ini",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TempHome home;
        const fs::path app = home.Path() / "app";
        const fs::path elsewhere = home.Path() / "elsewhere";
        home.WriteFile("app/Kestrav.ini", "settings");
        home.WriteFile("elsewhere/Korea.ini", "old!");
        home.WriteFile("elsewhere/Balkans.ini", "old!");
        home.WriteFile("elsewhere/Deep/Korea_Areas.dat", "old!");
        fs::create_symlink(elsewhere, app / "Theaters");
        // Links that loop: back to the program folder from the folder elsewhere, and the program folder in itself.
        fs::create_symlink(app, elsewhere / "Back");
        fs::create_symlink(".", app / "Self");
        const SaveGate gate(
            app, [] { return Status(); }, "Kestrav");
        const fs::path file = app / "Theaters" / row.File;
        EXPECT_TRUE(gate.Holds(file));
        ActAsThisProgram(row.Before, file);
        ActAsAnother(row.Act, elsewhere / row.File);
        const fs::path saved = app / row.SavedAs;
        const std::string before = WhatIsAt(saved);

        const Status save = WriteFileAtomic(saved, "mine");
        if (*row.Refused == '\0') {
            EXPECT_TRUE(save.Ok()) << save.Error();
            EXPECT_EQ(WhatIsAt(elsewhere / row.File), "mine");
            continue;
        }
        EXPECT_EQ(save.Error(), "Could not write \"" + FromFsPath(saved) +
                                    "\": Kestrav ran without its lock and saves nothing over what another program "
                                    "saved: the file was " +
                                    row.Refused);
        EXPECT_EQ(WhatIsAt(saved), before) << "the other's file stays";
    }
}
