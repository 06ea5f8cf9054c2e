// make_demo_data FOLDER [BASEPORT]: writes the demo program folder (theater picture, settings, phonebook, friendly
// names, server settings) into FOLDER.
#include "tools/demo/DemoFolder.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo_data FOLDER [BASEPORT]\n");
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
