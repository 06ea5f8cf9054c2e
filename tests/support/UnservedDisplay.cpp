#include "tests/support/UnservedDisplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Whether something takes a TCP connection on 127.0.0.1:port.
bool Listened(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::string UnservedDisplay(int from, int to)
{
    std::ostringstream sockets;
    sockets << std::ifstream("/proc/net/unix").rdbuf();
    const std::string listed = sockets.str();
    for (int number = from; number < to; ++number) {
        // Joined by appending: g++ -O3 warns about the copies of a joining by "+" here.
        const std::string digits = std::to_string(number);
        std::string socket = "/tmp/.X11-unix/X";
        socket.append(digits);
        std::string line = socket;
        line.push_back('\n');
        std::error_code ec;
        if (std::filesystem::exists(socket, ec) || listed.find(line) != std::string::npos || Listened(6000 + number)) {
            continue;
        }
        std::string display = ":";
        display.append(digits);
        return display;
    }
    return {};
}

SilentDisplay::SilentDisplay()
{
    const std::string display = UnservedDisplay(1100, 1200);
    if (display.empty()) {
        return;
    }
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte; its length is the address's.
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd_, 64) == 0) {
        name_ = display;
    }
}

SilentDisplay::~SilentDisplay()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
