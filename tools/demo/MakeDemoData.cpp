// make_demo_data FOLDER [BASEPORT]: writes the demo program folder (theater picture, settings, phonebook, friendly
// names, server settings) into FOLDER.
// make_demo_data --server-ports FOLDER: prints the four ports that the server started on FOLDER listens on, as
// its settings file gives them (memory readers, validator players, display programs, SIM clients), so that the
// demo can tell a folder made for other ports before it starts the server. Where the file does not give all four
// (the server would take a default port for each it does not give), it prints nothing, says why on the standard
// error output in one line and ends with ExitUnreadable (the file cannot be read: no access, not there, not a
// plain file) or ExitNoPorts (it is damaged, empty, or lacks a port).
#include "server/relay/ServerSettings.h"
#include "tools/demo/DemoFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ExitUnreadable = 3;
constexpr int ExitNoPorts = 4;

// Why the settings file cannot be read: in the system's words where it is a file that cannot be opened, else what
// the reading said.
std::string WhyUnreadable(const std::filesystem::path& file, const std::string& problem)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        return "there is no such file";
    }
    if (std::filesystem::is_regular_file(status)) {
        errno = 0;
        if (std::FILE* opened = std::fopen(file.string().c_str(), "rb"); opened != nullptr) {
            std::fclose(opened);
        } else if (errno != 0) {
            return std::strerror(errno);
        }
    }
    return problem;
}

// What the file lacks of the four ports, where it reads cleanly; empty where it gives all four.
std::string MissingPorts(const SettingsFileRead& read)
{
    if (read.What == SettingsFileRead::Outcome::Empty) {
        return "it is empty";
    }
    std::vector<std::string> missing;
    std::string invalid;
    for (const auto& [key, text] : read.DefaultedPorts) {
        if (text.empty()) {
            missing.push_back(key);
        } else {
            invalid += "; its " + key + ", \"" + text + "\", is no port from 1 to 65535";
        }
    }
    std::string why;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        why += (i == 0 ? "it has no " : i + 1 == missing.size() ? " or " : ", ") + missing[i];
    }
    return why.empty() && !invalid.empty() ? invalid.substr(2) : why + invalid;
}

int PrintServerPorts(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "Dunmarle.ini";
    SettingsFileRead read;
    const ServerSettings s = LoadServerOptions(file, &read);
    std::error_code ec;
    if (read.What == SettingsFileRead::Outcome::Unreadable || !std::filesystem::exists(file, ec)) {
        std::fprintf(stderr, "make_demo_data: %s cannot be read (%s).\n", file.string().c_str(),
                     WhyUnreadable(file, read.Problem).c_str());
        return ExitUnreadable;
    }
    if (read.What == SettingsFileRead::Outcome::Damaged) {
        std::fprintf(stderr, "make_demo_data: %s is damaged (%s).\n", file.string().c_str(), read.Problem.c_str());
        return ExitNoPorts;
    }
    if (const std::string missing = MissingPorts(read); !missing.empty()) {
        std::fprintf(stderr, "make_demo_data: %s does not give the server's ports (%s).\n", file.string().c_str(),
                     missing.c_str());
        return ExitNoPorts;
    }
    std::printf("%d %d %d %d\n", s.MolvyPort, s.ValidatorPort, s.AwacsPort, s.SimulatorPort);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--server-ports") == 0) {
        return PrintServerPorts(argv[2]);
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo_data FOLDER [BASEPORT]\n       make_demo_data --server-ports FOLDER\n");
        return 2;
    }
    const int basePort = argc == 3 ? std::atoi(argv[2]) : DemoBasePort;
    if (basePort < 1 || basePort > 65532) {
        std::fprintf(stderr, "make_demo_data: the base port must lie in 1..65532\n");
        return 2;
    }
    if (Status s = WriteDemoFolder(argv[1], basePort); !s) {
        std::fprintf(stderr, "make_demo_data: %s\n", s.Error().c_str());
        return 1;
    }
    return 0;
}
