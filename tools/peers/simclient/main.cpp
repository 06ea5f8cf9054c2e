// fake_simclient: a SIM client for trying the server by hand or from scripts.
//
//   fake_simclient [--port N] [--name TEXT] [--aircraft N] [--rate HZ] [--seconds S]
//
// Connects to 127.0.0.1, sends SIMNEW (name, RS, slot count), ADDAIR for every slot, then every 1/rate
// seconds a SIMLOC per slot with a 36-character position (north, east and altitude in feet, 12 characters
// each); at the end DELAIR for every slot and SIMEND. Prints what the server sends (SYNCRO, DISCON).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char RecordSeparator = '\x1e';

struct Options {
    int Port = 5557;
    std::string Name = "SIM";
    int Aircraft = 2;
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
        } else if (key == "--name") {
            o.Name = value;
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

std::string Field(double feet)
{
    char text[32];
    std::snprintf(text, sizeof text, "%12.1f", feet);
    return std::string(text).substr(0, 12);
}

std::string Message(const std::string& cmd, const std::string& data)
{
    return cmd + data + '\0';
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
    std::string hello = Message("SIMNEW", o.Name + RecordSeparator + std::to_string(o.Aircraft));
    for (int slot = 1; slot <= o.Aircraft; ++slot) {
        hello += Message("ADDAIR", std::to_string(slot));
    }
    SendAll(fd, hello);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(o.Seconds);
    const auto period = std::chrono::duration<double>(1.0 / (o.RateHz > 0 ? o.RateHz : 1.0));
    auto next = start;
    std::string pending;
    bool serverGone = false;
    while (Clock::now() < end && !serverGone) {
        if (Clock::now() >= next) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            std::string batch;
            for (int slot = 1; slot <= o.Aircraft; ++slot) {
                const double north = 1.0e6 + 20000.0 * slot + 800.0 * t;
                const double east = 1.2e6 + 5000.0 * std::sin(t / 10.0 + slot);
                batch += Message("SIMLOC", std::to_string(slot) + RecordSeparator + Field(north) + Field(east) +
                                               Field(-15000.0 - 500.0 * slot));
            }
            if (!SendAll(fd, batch)) {
                break;
            }
            next += std::chrono::duration_cast<Clock::duration>(period);
        }
        pollfd p{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (::poll(&p, 1, static_cast<int>(wait > 0 ? wait : 0)) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::printf("server closed the connection\n");
                serverGone = true;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nul; (nul = pending.find('\0')) != std::string::npos;) {
                const std::string message = pending.substr(0, nul);
                pending.erase(0, nul + 1);
                std::printf("received %s\n", message.c_str());
                serverGone = serverGone || message == "DISCON";
            }
        }
    }
    if (!serverGone) {
        std::string bye;
        for (int slot = 1; slot <= o.Aircraft; ++slot) {
            bye += Message("DELAIR", std::to_string(slot));
        }
        SendAll(fd, bye + Message("SIMEND", ""));
    }
    ::close(fd);
    return 0;
}
