// scantarget TITLE COUNT
//
// Keeps COUNT label records in one heap buffer, each the 60 bytes that end with a line feed in front of a
// "Spd" line, registers a top-level window titled TITLE in the window directory of HALVERN_RUNTIME_DIR and
// prints "ready <pid>". Then it answers each line on standard input:
//   "marked"  -> "marked <n>": how many of its records now have a capital P in their marker
//   "quit"    -> ends (as does the end of standard input)
// Record k (counted from 0) reads "...Rec<k>*Name<k>\r\n<k> <k>\n" padded in front with dots to 60 bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t RecordBytes = 60;
// A record and the three characters of the line after it.
constexpr std::size_t SlotBytes = RecordBytes + 3 + 13;

std::string Escape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "=";
    for (unsigned char c : text) {
        if (c < 0x21 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Fill(char* slot, int k)
{
    const std::string tail = "Rec" + std::to_string(k) + "*Name" + std::to_string(k) + "\r\n" + std::to_string(k) +
                             " " + std::to_string(k) + "\n";
    std::memset(slot, '.', SlotBytes);
    std::memcpy(slot + RecordBytes - tail.size(), tail.data(), tail.size());
    // The marker's letters are set one by one so that no other copy of them exists in the process.
    slot[RecordBytes] = 'S';
    slot[RecordBytes + 1] = 'p';
    slot[RecordBytes + 2] = 'd';
}

int Fail(const std::string& message)
{
    std::cerr << "scantarget: " << message << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        return Fail("usage: scantarget TITLE COUNT");
    }
    const std::string title = argv[1];
    const int count = std::atoi(argv[2]);
    const char* runtime = std::getenv("HALVERN_RUNTIME_DIR");
    if (runtime == nullptr || count < 0 || count > 100000) {
        return Fail("HALVERN_RUNTIME_DIR must be set and COUNT sane");
    }

    std::vector<char>* heap = new std::vector<char>(SlotBytes * static_cast<std::size_t>(count) + 16, '#');
    for (int k = 0; k < count; ++k) {
        Fill(heap->data() + SlotBytes * static_cast<std::size_t>(k), k);
    }

    const std::filesystem::path windows = std::filesystem::path(runtime) / "windows";
    std::error_code ec;
    std::filesystem::create_directories(windows, ec);
    const std::string name = std::to_string(::getpid()) + "-1";
    const std::string socketPath = (windows / (name + ".sock")).string();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socketPath.size() >= sizeof address.sun_path) {
        return Fail("cannot make the window socket");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Fail(std::string("cannot bind the window socket: ") + std::strerror(errno));
    }
    const std::filesystem::path registration = windows / (name + ".win");
    const std::filesystem::path temporary = windows / (name + ".win.tmp");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << "HWIN 1\ntitle " << Escape(title) << "\nclass " << Escape("ScanTargetWindow") << "\npid " << ::getpid()
            << "\n";
        if (!out) {
            return Fail("cannot write the registration");
        }
    }
    std::filesystem::rename(temporary, registration, ec);
    if (ec) {
        return Fail("cannot place the registration");
    }

    std::cout << "ready " << ::getpid() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "marked") {
            int marked = 0;
            for (int k = 0; k < count; ++k) {
                const char* slot = heap->data() + SlotBytes * static_cast<std::size_t>(k);
                if (slot[RecordBytes - 1] == '\n' && slot[RecordBytes] == 'S' && slot[RecordBytes + 1] == 'P' &&
                    slot[RecordBytes + 2] == 'd') {
                    ++marked;
                }
            }
            std::cout << "marked " << marked << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
    std::filesystem::remove(registration, ec);
    std::filesystem::remove(socketPath, ec);
    ::close(fd);
    delete heap;
    return 0;
}
