// Child process for the process memory tests: holds a marked buffer on its heap and registers a window with
// the title given on its command line. A click makes it print the marked text as it now is; a close ends it.
#include "platform/sys/WindowDirectory.h"

#include <cstring>
#include <iostream>
#include <memory>

#include <poll.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: platform_memory_target TITLE\n";
        return 2;
    }
    auto buffer = std::make_unique<char[]>(65536);
    std::memset(buffer.get(), 0, 65536);
    std::strcpy(buffer.get() + 3000, "HALVERN-MARK:original-text");

    auto folder = RuntimeFolder();
    if (!folder) {
        std::cerr << folder.Error() << "\n";
        return 1;
    }
    auto reg = WindowRegistration::Create(*folder, argv[1], "MemoryTarget");
    if (!reg) {
        std::cerr << reg.Error() << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (;;) {
        pollfd p{(*reg)->SocketFd(), POLLIN, 0};
        ::poll(&p, 1, -1);
        for (const auto& m : (*reg)->ReceiveMessages()) {
            if (m.Kind == WindowMessageKind::Click) {
                std::cout << (buffer.get() + 3000) << std::endl;
            } else if (m.Kind == WindowMessageKind::Close) {
                return 0;
            }
        }
    }
}
