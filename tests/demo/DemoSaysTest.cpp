// scripts/demo says what it finds, as a user meets it. A demo folder whose server's settings
// file cannot be read or gives no ports (damaged, cut, empty, a port that is none) is named with the file and why,
// with no line built from the server's default ports, and left exactly as it is; the demo does not say that it goes
// on with the folder. Each demo builds in a stand-in build folder of the test's own (this build's programs), so these
// tests run beside the others.
#include "tests/demo/DemoProcesses.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "tools/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DemoSays : StandInDemo {};

// The server's settings file of a demo folder as a user may find it, and what the demo then says of it.
struct SettingsCase {
    const char* What;
    // Changes the whole settings file that the demo wrote (its bytes given) into what the user finds.
    std::function<void(const fs::path& file, const std::string& whole)> Make;
    // What the demo says of the file after its path.
    std::string Says;
    // The script runs without the rights that let root read any file (as every other user does).
    bool AsAUser = false;
    // Before the advice: "readable" (it cannot be read) or "Mend" (it gives no ports).
    std::string Advice;
    // The line that names the file's owner, where it is not the user's own.
    std::string Owner;
};

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A demo folder whose server's settings file cannot be read or gives no ports: the demo names the file and why, says
// that it does not start and what the user can do, offers no line built from the server's default ports, starts
// nothing and leaves the folder exactly as it was (no lock file made there either). It does not say that it goes on
// with the folder. Root reads any file: the script then runs without the rights to (as every other user does) where
// the file's mode is what keeps it from being read.
TEST_F(DemoSays, ADemoFolderWhoseServerSettingsGiveNoPortsIsNamedWithWhyAndLeftAsItIs)
{
    const passwd* nobody = ::getpwnam("nobody");
    const std::string nobodyId = nobody != nullptr ? std::to_string(nobody->pw_uid) : "";
    const std::vector<SettingsCase> cases = {
        {"its mode 000", [](const fs::path& file, const std::string&) { fs::permissions(file, fs::perms::none); },
         " cannot be read (Permission denied).", true, "Make that file readable", ""},
        {"another user's, mode 600 (a demo once started with sudo)",
         [nobody](const fs::path& file, const std::string&) {
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
             if (nobody != nullptr) {
                 EXPECT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
             }
         },
         " cannot be read (Permission denied).", true, "Make that file readable",
         "That file belongs to nobody (user id " + nobodyId + "), not to "},
        {"cut at the end of its first port's line",
         [](const fs::path& file, const std::string& whole) {
             Write(file, whole.substr(0, whole.find('\n', whole.find("_PORT=")) + 1));
         },
         " does not give the server's ports (it has no VALIDATOR_PORT, KESTRAV_PORT or SIMULATOR_PORT).", false,
         "Mend that file", ""},
        {"cut in a key",
         [](const fs::path& file, const std::string& whole) { Write(file, whole.substr(0, whole.find("_PORT=") + 3)); },
         " is damaged (line 3 is neither a section nor a key).", false, "Mend that file", ""},
        {"other bytes after it",
         [](const fs::path& file, const std::string& whole) {
             Write(file, whole + std::string("\x00\x01\x02 PK\x03\x04", 8));
         },
         " is damaged (line 8 holds a character that is not text).", false, "Mend that file", ""},
        {"empty", [](const fs::path& file, const std::string&) { Write(file, ""); },
         " does not give the server's ports (it is empty).", false, "Mend that file", ""},
        {"a port that is none",
         [](const fs::path& file, const std::string& whole) {
             std::string bytes = whole;
             const std::size_t at = bytes.find("VALIDATOR_PORT=") + 15;
             bytes.replace(at, bytes.find('\r', at) - at, "fifty");
             Write(file, bytes);
         },
         " does not give the server's ports (its VALIDATOR_PORT, \"fifty\", is no port from 1 to 65535).", false,
         "Mend that file", ""},
    };
    const fs::path settings = home / "Dunmarle.ini";
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Owner.empty() && (::geteuid() != 0 || nobody == nullptr)) {
            // Only root gives a file to another user here.
            continue;
        }
        ASSERT_TRUE(WriteDemoFolder(home, base));
        c.Make(settings, FileText(settings));
        const std::set<std::string> before = FolderEntries(home);
        struct stat was {};
        ASSERT_EQ(::lstat(settings.c_str(), &was), 0);
        QStringList wrapper;
        if (c.AsAUser && ::geteuid() == 0) {
            wrapper = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                       "--bounding-set=-dac_override,-dac_read_search"};
        }
        DemoScript demo(home, base, Built(), wrapper);
        EXPECT_EQ(demo.Ended(DemoBoundMs), 1) << demo.Output();
        const std::string said = demo.Output();
        const std::size_t at = said.find("scripts/demo: the demo cannot use its folder " + home.string() + ": " +
                                         settings.string() + c.Says);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find(c.Owner, at), std::string::npos) << said;
        EXPECT_NE(said.find("The demo does not start and leaves the folder as it is. " + c.Advice +
                                ", or name another DEMO_HOME\n(for a fresh demo folder, remove that one).",
                            at),
                  std::string::npos)
            << said;
        // Nothing built from default values, nothing of going on.
        for (const char* never : {"DEMO_BASE_PORT=", "was made for ports", "listens on ports",
                                  "goes on with its folder", "The demo runs in"}) {
            EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
        }
        EXPECT_EQ(FolderEntries(home), before) << said;
        struct stat is {};
        ASSERT_EQ(::lstat(settings.c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_uid, was.st_uid);
        EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        fs::remove_all(home);
    }
}

} // namespace
