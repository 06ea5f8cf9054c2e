#include "tests/support/UnservedDisplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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

namespace {

// The display numbers from..to-1 that look unserved: no socket in /tmp/.X11-unix, none listed (an abstract one),
// nothing listening on the TCP port.
std::vector<int> UnservedNumbers(int from, int to)
{
    std::ostringstream sockets;
    sockets << std::ifstream("/proc/net/unix").rdbuf();
    const std::string listed = sockets.str();
    std::vector<int> numbers;
    for (int number = from; number < to; ++number) {
        // Joined by appending: g++ -O3 warns about the copies of a joining by "+" here.
        std::string socket = "/tmp/.X11-unix/X";
        socket.append(std::to_string(number));
        std::string line = socket;
        line.push_back('\n');
        std::error_code ec;
        if (std::filesystem::exists(socket, ec) || listed.find(line) != std::string::npos || Listened(6000 + number)) {
            continue;
        }
        numbers.push_back(number);
    }
    return numbers;
}

} // namespace

std::string UnservedDisplay(int from, int to)
{
    const std::vector<int> numbers = UnservedNumbers(from, to);
    if (numbers.empty()) {
        return {};
    }
    std::string display = ":";
    display.append(std::to_string(numbers.front()));
    return display;
}

SilentDisplay::SilentDisplay() : SilentDisplay(UnservedNumbers(1100, 1200)) {}

SilentDisplay::SilentDisplay(const std::vector<int>& numbers)
{
    // The choice is the bind itself: two tests that find the same number free at once cannot both bind its
    // abstract socket, and the one that comes second takes the next number.
    for (const int number : numbers) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte; its length is the address's.
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 64) == 0) {
            fd_ = fd;
            // A character, not a one-character literal: g++ 12 at -O3 warns falsely (-Wrestrict) about that one.
            name_ = ':' + std::to_string(number);
            return;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) {
            return;
        }
    }
}

SilentDisplay::~SilentDisplay()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
