// make_demo_data FOLDER [BASEPORT]: writes the demo program folder (theater picture, settings, phonebook, friendly
// names, server settings) into FOLDER.
// make_demo_data --server-ports FOLDER: prints the four ports that the server started on FOLDER listens on, as
// its settings file gives them (memory readers, validator players, display programs, SIM clients), so that the
// demo can tell a folder made for other ports before it starts the server.
#include "server/relay/ServerSettings.h"
#include "tools/demo/DemoFolder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--server-ports") == 0) {
        const ServerSettings s = LoadServerOptions(std::filesystem::path(argv[2]) / "Dunmarle.ini");
        std::printf("%d %d %d %d\n", s.MolvyPort, s.ValidatorPort, s.AwacsPort, s.SimulatorPort);
        return 0;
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
