// fake_memreader: a memory-reading client for trying the server by hand or from scripts.
//
//   fake_memreader [--port N] [--side D] [--aircraft N] [--rate HZ] [--seconds S]
//
// Connects to 127.0.0.1, sends AINEWC with the side digit, then every 1/rate seconds an AIUPDT batch of
// one 60-character record per aircraft (a cut first line, "*" and the name, the bearing and range line,
// a value line). Prints what the server sends back (SYNCRO, CLOSE1) and ends on CLOSE1, after the given
// time, or when the server closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    int Port = 5554;
    char Side = '1';
    int Aircraft = 4;
    double RateHz = 1.0;
    double Seconds = 10.0;
};

Options ParseArgs(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--port") {
            o.Port = std::atoi(value);
        } else if (key == "--side") {
            o.Side = value[0];
        } else if (key == "--aircraft") {
            o.Aircraft = std::atoi(value);
        } else if (key == "--rate") {
            o.RateHz = std::atof(value);
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value);
        }
    }
    return o;
}

// One record of 60 characters ending with the line feed of its value line.
std::string Record(int aircraft, int tick)
{
    char name[32];
    std::snprintf(name, sizeof name, "x*BANDIT%02d\n", aircraft % 100);
    char range[32];
    std::snprintf(range, sizeof range, "%03d/%03dn\n", (aircraft * 37 + tick) % 360, (aircraft * 13 + tick) % 300);
    char value[32];
    std::snprintf(value, sizeof value, "Alt %03d\n", (aircraft * 7 + tick) % 450);
    const std::string body = std::string(name) + range + value;
    return std::string(60 - body.size() - 1, '#') + "\n" + body;
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = ParseArgs(argc, argv);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(o.Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    SendAll(fd, std::string("AINEWC") + o.Side + '\0');

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(o.Seconds);
    const auto period = std::chrono::duration<double>(1.0 / (o.RateHz > 0 ? o.RateHz : 1.0));
    auto next = Clock::now();
    std::string pending;
    int tick = 0;
    while (Clock::now() < end) {
        if (Clock::now() >= next) {
            std::string batch = std::string("AIUPDT") + o.Side;
            for (int a = 1; a <= o.Aircraft; ++a) {
                batch += Record(a, tick);
            }
            batch.push_back('\0');
            if (!SendAll(fd, batch)) {
                break;
            }
            ++tick;
            next += std::chrono::duration_cast<Clock::duration>(period);
        }
        pollfd p{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (::poll(&p, 1, static_cast<int>(wait > 0 ? wait : 0)) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::printf("server closed the connection\n");
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nul; (nul = pending.find('\0')) != std::string::npos;) {
                const std::string message = pending.substr(0, nul);
                pending.erase(0, nul + 1);
                std::printf("received %s\n", message.c_str());
                if (message == "CLOSE1") {
                    ::close(fd);
                    return 0;
                }
            }
        }
    }
    ::close(fd);
    return 0;
}
