#include "common/SaveGate.h"
#include "common/AtomicFile.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"

#include <algorithm>
#include <filesystem>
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
                    const std::string named =
                        writer == Writer::Aside
                            ? std::string("\"") + FromFsPath(target.filename()) + "\" could not be copied"
                            : "Could not write \"" + FromFsPath(target) + "\"";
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
