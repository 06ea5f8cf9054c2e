// The real server program, started as a process on a settings file and a setup folder that do not read
// cleanly: what the user is told, which setups it offers, and what the folder holds after the orderly end
// that SIGTERM makes. Every file of the folder is compared before and after.
#include "PlainPeer.h"
#include "ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr char Rs = '\x1e';
constexpr int IntervalMs = 60000;
const ServerPorts DefaultPorts{5555, 5556, 5557, 5554};

// Everything below the program folder: a file by its bytes, a folder or a pipe by its kind. What the
// harness itself writes there (the prompt log, the standard error, the runtime folder) and the
// single-instance lock of the running program are left out.
Files FolderContents(const TempHome& home)
{
    Files items;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home.Path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), home.Path()).generic_string();
        if (relative == "prompts.log" || relative == "stderr.txt" || relative == "Dunmarle.lock" || relative == "run" ||
            relative.starts_with("run/")) {
            continue;
        }
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) {
            items[relative] = "<folder>";
        } else if (fs::is_fifo(status)) {
            items[relative] = "<pipe>";
        } else if (fs::is_regular_file(status)) {
            items[relative] = home.ReadFile(relative);
        } else {
            items[relative] = "<other>";
        }
    }
    return items;
}

std::string Options(const ServerPorts& p, int intervalMs = IntervalMs)
{
    return "[OPTIONS]\r\nDEBUG=0\r\nMolvy_PORT=" + std::to_string(p.Molvy) +
           "\r\nKestrav_PORT=" + std::to_string(p.Awacs) + "\r\nSIMULATOR_PORT=" + std::to_string(p.Sim) +
           "\r\nVALIDATOR_PORT=" + std::to_string(p.Validator) + "\r\nTIMER_INTERVAL=" + std::to_string(intervalMs) +
           "\r\n";
}

struct Entry {
    std::string FileName;
    bool Enabled;
};

std::string List(const std::vector<Entry>& entries)
{
    std::string text = "[SETUPLIST]\r\nNUM=" + std::to_string(entries.size()) + "\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += "[SETUPLIST" + std::to_string(i + 1) + "]\r\nFNAME=" + entries[i].FileName +
                "\r\nENABLED=" + (entries[i].Enabled ? "-1" : "0") + "\r\n";
    }
    return text;
}

// The settings file as the server writes it: its keys in upper case.
std::string Saved(const ServerPorts& p, const std::vector<Entry>& entries, int intervalMs = IntervalMs)
{
    return "[OPTIONS]\r\nDEBUG=0\r\nMOLVY_PORT=" + std::to_string(p.Molvy) +
           "\r\nKESTRAV_PORT=" + std::to_string(p.Awacs) + "\r\nSIMULATOR_PORT=" + std::to_string(p.Sim) +
           "\r\nVALIDATOR_PORT=" + std::to_string(p.Validator) + "\r\nTIMER_INTERVAL=" + std::to_string(intervalMs) +
           "\r\n" + List(entries);
}

std::string SetupFile(const std::string& name)
{
    return name + "\r\nCURSET" + Rs + "4\r\n";
}

const std::vector<Entry> ThreeSetups = {{"Alpha.stp", true}, {"Beta.stp", true}, {"Gamma.stp", false}};

// The answer to GETVLA: the count of setups, then the enabled ones by number and name.
std::vector<std::string> Offers(std::size_t count, const std::vector<std::pair<int, std::string>>& enabled)
{
    std::vector<std::string> messages = {"SLRDIM" + std::to_string(count)};
    for (const auto& [number, name] : enabled) {
        messages.push_back("SLSADD" + std::to_string(number) + Rs + name + Rs + "4");
    }
    messages.emplace_back("SLDONE");
    return messages;
}

// One damaged input. The folder holds "common.ini" and the setup files Alpha, Beta and Gamma (each
// named as itself); Ini gives the settings file for the test's ports, Prepare anything else.
struct DamagedCase {
    const char* Name{};
    std::function<std::string(const ServerPorts&)> Ini{};
    std::function<void(const TempHome&)> Prepare{};
    // The settings file is made unreadable by its mode (a user other than root cannot read it).
    bool Mode000 = false;
    // The server reads the test's ports from the settings file; else it runs on its default ones, which
    // another program may hold, so its setup list is not asked for.
    bool OwnPorts = false;
    // Done while the server runs, before its end.
    std::function<void(const TempHome&)> WhileRunning{};
    // The one box that names the settings file, as the prompt log writes it ("%H" stands for the program
    // folder); empty: no box names it.
    std::string Told{};
    // The settings file after the end, for the test's ports; no function: as it was.
    std::function<std::string(const ServerPorts&)> IniAfter{};
    // The copy that keeps the settings file's bytes, when one is made.
    std::string Copy{};
    // Cut saves' leftovers that go, and setup files that are renamed.
    std::vector<std::string> Removed{};
    std::vector<std::pair<std::string, std::string>> Renamed{};
    // What a validator player is offered (OwnPorts only).
    std::vector<std::string> Offered{};
    // The exit code of the end that SIGTERM makes.
    int ExitCode = 0;
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.Name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::size_t LinesWith(const std::string& log, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        if (log.substr(start, end - start).find(text) != std::string::npos) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

// The start is over once its box is in the prompt log.
bool WaitForBox(ServerProcess& server, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    while (server.PromptLog().find(text) == std::string::npos) {
        if (!server.Running() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The start is over once the display port answers a round trip.
bool WaitServing(ServerProcess& server, int port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    for (;;) {
        if (std::optional<PlainPeer> probe = PlainPeer::Connect(port)) {
            probe->Send("P\0"s);
            return probe->Next() == std::optional<std::string>("P");
        }
        if (!server.Running() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Cut(const std::string& text, const std::string& after)
{
    return text.substr(0, text.find(after) + after.size());
}

const std::string Damaged = "message\tDunmarle\tThe settings file \"%H/Dunmarle.ini\" is damaged: ";
const std::string KeptAs = ".\\nThe server uses what could be read of it; the file as it was is kept as "
                           "\"%H/Dunmarle.ini.damaged\".\n";
const std::string CannotBeRead = "message\tDunmarle\tThe settings file \"%H/Dunmarle.ini\" cannot be read: ";
const std::string NotWrittenOver = ".\\nThe server runs on the default ports without setups. The file is not "
                                   "written over, so changes to the options and to the setup list are not saved.\n";

std::vector<DamagedCase> Cases()
{
    const auto threeSaved = [](const ServerPorts& p) { return Saved(p, ThreeSetups); };
    const auto twoSaved = [](const ServerPorts& p) { return Saved(p, {{"Alpha.stp", true}, {"Beta.stp", true}}); };
    const auto nothingSaved = [](const ServerPorts&) { return Saved(DefaultPorts, {}, 10000); };
    const auto whole = [](const ServerPorts& p) { return Options(p) + List(ThreeSetups); };
    const std::vector<std::string> alphaAndBeta = Offers(2, {{1, "Alpha"}, {2, "Beta"}});
    const std::vector<std::string> threeOffered = Offers(3, {{1, "Alpha"}, {2, "Beta"}});
    std::vector<DamagedCase> cases;
    cases.push_back({.Name = "garbage_with_nul_bytes",
                     .Ini = [](const ServerPorts&) { return "\x7f"s + "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0"s; },
                     .Told = Damaged + "line 1 holds a character that is not text" + KeptAs,
                     .IniAfter = nothingSaved,
                     .Copy = "Dunmarle.ini.damaged"});
    cases.push_back({.Name = "garbage_text",
                     .Ini = [](const ServerPorts&) { return "Not a settings file.\r\nNUM=3\r\n"s; },
                     .Told = Damaged + "line 1 is neither a section nor a key" + KeptAs,
                     .IniAfter = nothingSaved,
                     .Copy = "Dunmarle.ini.damaged"});
    cases.push_back({.Name = "truncated_in_a_key",
                     .Ini = [whole](const ServerPorts& p) { return Cut(whole(p), "[SETUPLIST3]\r\nFNA"); },
                     .OwnPorts = true,
                     .Told = Damaged + "line 17 is neither a section nor a key" + KeptAs,
                     .IniAfter = twoSaved,
                     .Copy = "Dunmarle.ini.damaged",
                     .Offered = alphaAndBeta});
    cases.push_back({.Name = "truncated_in_a_value",
                     .Ini = [whole](const ServerPorts& p) { return Cut(whole(p), "[SETUPLIST3]\r\nFNAME=Gam"); },
                     .OwnPorts = true,
                     .Told = Damaged + "setup entry 3 has no ENABLED value" + KeptAs,
                     .IniAfter = twoSaved,
                     .Copy = "Dunmarle.ini.damaged",
                     .Offered = alphaAndBeta});
    cases.push_back({.Name = "list_cut_short",
                     .Ini =
                         [whole](const ServerPorts& p) {
                             return Cut(whole(p), "[SETUPLIST2]\r\nFNAME=Beta.stp\r\n"
                                                  "ENABLED=-1\r\n");
                         },
                     .OwnPorts = true,
                     .Told = Damaged + "its list counts 3 setups but holds 2" + KeptAs,
                     .IniAfter = twoSaved,
                     .Copy = "Dunmarle.ini.damaged",
                     .Offered = alphaAndBeta});
    cases.push_back({.Name = "empty",
                     .Ini = [](const ServerPorts&) { return ""s; },
                     .Told = "message\tDunmarle\tThe settings file \"%H/Dunmarle.ini\" is empty.\\nThe server runs on "
                             "the default ports without setups.\n",
                     .IniAfter = nothingSaved});
    // Root reads a file of any mode: a pipe in its place is what no user can read as a file.
    cases.push_back({.Name = "unreadable_pipe",
                     .Prepare = [](const TempHome& home) { ::mkfifo((home.Path() / "Dunmarle.ini").c_str(), 0644); },
                     .Told = CannotBeRead + "it is not a plain file" + NotWrittenOver});
    cases.push_back({.Name = "unreadable_mode_000",
                     .Ini = whole,
                     .Mode000 = true,
                     .Told = CannotBeRead + "Could not open \"%H/Dunmarle.ini\"" + NotWrittenOver});
    cases.push_back({.Name = "folder_in_the_way",
                     .Prepare = [](const TempHome& home) { home.WriteFile("Dunmarle.ini/readme.txt", "x"); },
                     .Told = CannotBeRead + "a folder of that name is in the way" + NotWrittenOver});
    cases.push_back({.Name = "folder_in_the_way_of_the_save",
                     .Ini = whole,
                     .OwnPorts = true,
                     .WhileRunning =
                         [](const TempHome& home) {
                             fs::remove(home.Path() / "Dunmarle.ini");
                             fs::create_directory(home.Path() / "Dunmarle.ini");
                         },
                     // Told in the box of the end; an end that another program asked for (this signal) may
                     // record it as not shown, as nobody may be there to answer.
                     .Told = "\tDunmarle\tThe settings could not be saved.\\nCould not write "
                             "\"%H/Dunmarle.ini\": a folder of that name is in the way.\n",
                     .Offered = threeOffered,
                     .ExitCode = 2});
    cases.push_back({.Name = "names_in_another_letter_case",
                     .Ini =
                         [](const ServerPorts& p) {
                             return Options(p) + List({{"ALPHA.STP", true}, {"beta.Stp", true}, {"Gamma.stp", false}});
                         },
                     .OwnPorts = true,
                     .IniAfter = threeSaved,
                     .Offered = threeOffered});
    cases.push_back({.Name = "blanks_around_a_name",
                     .Ini =
                         [](const ServerPorts& p) {
                             return Options(p) + List({{" Alpha.stp", true}, {"Beta.stp", true}, {"Gamma.stp", false}});
                         },
                     .Prepare =
                         [](const TempHome& home) {
                             fs::rename(home.Path() / "SetupStore/Alpha.stp", home.Path() / "SetupStore/ Alpha.stp");
                         },
                     .OwnPorts = true,
                     .IniAfter = threeSaved,
                     .Renamed = {{"SetupStore/ Alpha.stp", "SetupStore/Alpha.stp"}},
                     .Offered = threeOffered});
    const std::vector<Entry> twoOfAName = {{"Alpha.stp", true}, {" Alpha.stp", true}, {"Beta.stp", true}};
    cases.push_back(
        {.Name = "blanks_around_a_name_that_is_taken",
         .Ini = [twoOfAName](const ServerPorts& p) { return Options(p) + List(twoOfAName); },
         .Prepare = [](const TempHome& home) { home.WriteFile("SetupStore/ Alpha.stp", SetupFile("Old Alpha")); },
         .OwnPorts = true,
         .IniAfter = [twoOfAName](const ServerPorts& p) { return Saved(p, twoOfAName); },
         .Offered = Offers(3, {{1, "Alpha"}, {2, "Old Alpha"}, {3, "Beta"}})});
    cases.push_back({.Name = "cut_saves_leftovers",
                     .Ini = whole,
                     .Prepare =
                         [](const TempHome& home) {
                             home.WriteFile("Dunmarle.ini.tmp84467-0-0", "[OPTIONS]\r\nDEBUG=0\r\nMOLV");
                             home.WriteFile("SetupStore/Beta.stp.tmp84467-1-0", "Be");
                             // Not the server's: the display's file in the shared program folder, a name of
                             // another form, and a file in a folder the server does not save in.
                             home.WriteFile("Kestrav.ini.tmp5-6-7", "[MAIN]");
                             home.WriteFile("SetupStore/notes.tmp", "notes");
                             home.WriteFile("SetupStore/Old/Gamma.stp.tmp1-2-3", "Gam");
                         },
                     .OwnPorts = true,
                     .IniAfter = threeSaved,
                     .Removed = {"Dunmarle.ini.tmp84467-0-0", "SetupStore/Beta.stp.tmp84467-1-0"},
                     .Offered = threeOffered});
    return cases;
}

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, IsToldAndKeptAndNothingElseChanges)
{
    const DamagedCase& c = GetParam();
    if (c.Mode000 && ::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000; the pipe and the folder cases make the file unreadable";
    }
    TempHome home;
    home.WriteFile("common.ini", "[GENERAL]\r\nAUTOUPDATE=0\r\n");
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        home.WriteFile("SetupStore/"s + name + ".stp", SetupFile(name));
    }
    const ServerPorts ports = FreeServerPorts();
    if (c.Ini) {
        home.WriteFile("Dunmarle.ini", c.Ini(ports));
    }
    if (c.Prepare) {
        c.Prepare(home);
    }
    Files before = FolderContents(home);
    const fs::path ini = home.Path() / "Dunmarle.ini";
    if (c.Mode000) {
        fs::permissions(ini, fs::perms::none);
    }

    ServerProcess server(home);
    ASSERT_TRUE(server.Spawn());
    const std::string told = Replace(c.Told, "%H", home.Path().string());
    if (c.OwnPorts) {
        ASSERT_TRUE(WaitServing(server, ports.Awacs)) << server.PromptLog();
        std::optional<PlainPeer> player = PlainPeer::Connect(ports.Validator);
        ASSERT_TRUE(player.has_value());
        player->Send("GETVLA\0"s);
        EXPECT_EQ(player->Until("SLDONE"), c.Offered);
    } else {
        ASSERT_TRUE(WaitForBox(server, told)) << server.PromptLog();
    }
    if (c.WhileRunning) {
        c.WhileRunning(home);
        before = FolderContents(home);
    }
    EXPECT_EQ(server.Terminate(), c.ExitCode);
    if (c.Mode000) {
        fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    }

    const std::string log = server.PromptLog();
    if (told.empty()) {
        EXPECT_EQ(LinesWith(log, "Dunmarle.ini"), 0u) << log;
    } else {
        EXPECT_NE(log.find(told), std::string::npos) << log;
        EXPECT_EQ(LinesWith(log, "Dunmarle.ini"), 1u) << log;
    }

    Files expected = before;
    if (!c.Copy.empty()) {
        expected[c.Copy] = before.at("Dunmarle.ini");
    }
    if (c.IniAfter) {
        expected["Dunmarle.ini"] = c.IniAfter(c.OwnPorts ? ports : DefaultPorts);
    }
    for (const std::string& gone : c.Removed) {
        EXPECT_EQ(expected.erase(gone), 1u) << gone;
    }
    for (const auto& [from, to] : c.Renamed) {
        expected[to] = before.at(from);
        expected.erase(from);
    }
    EXPECT_EQ(FolderContents(home), expected);
}

INSTANTIATE_TEST_SUITE_P(ServerFiles, DamagedInput, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.Name); });

} // namespace
