// fake_simclient: a SIM client for trying the server by hand or from scripts.
//
//   fake_simclient [--port N] [--name TEXT] [--aircraft N] [--rate HZ] [--clock F] [--seconds S]
//                  [--north FT] [--east FT]
//
// Connects to 127.0.0.1, sends SIMNEW (name, RS, slot count), ADDAIR for every slot, then every 1/rate
// seconds a SIMLOC per slot with a 36-character position (north, east and altitude in feet, 12 characters
// each). Prints what the server sends (SYNCRO, DISCON). It ends on DISCON, when the server closes, or after
// S seconds when --seconds is given (0, the default: no end), then with DELAIR for every slot and SIMEND.
//
// Each slot's aircraft flies a racetrack of two 30 NM legs east and west joined by turns of 5 NM radius, at
// 330 knots: slot 1 centred on --north/--east, every further slot 60 NM south of the one before (so that
// their labels never meet), at 20000 feet and 4000 feet higher per slot. --clock F lets their time run F
// times faster than the real one (a report still stands for 1/rate seconds of their time).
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
constexpr double Pi = 3.14159265358979;
constexpr double FeetPerNm = 6076.12;

struct Options {
    int Port = 5557;
    std::string Name = "SIM";
    int Aircraft = 2;
    double RateHz = 1.0;
    double Clock = 1.0;
    double Seconds = 0.0;
    double NorthFt = 1.0e6;
    double EastFt = 1.2e6;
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
        } else if (key == "--clock") {
            o.Clock = std::atof(value);
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value);
        } else if (key == "--north") {
            o.NorthFt = std::atof(value);
        } else if (key == "--east") {
            o.EastFt = std::atof(value);
        }
    }
    if (o.RateHz <= 0) {
        o.RateHz = 1.0;
    }
    if (o.Clock <= 0) {
        o.Clock = 1.0;
    }
    return o;
}

struct Position {
    double NorthFt;
    double EastFt;
    double AltitudeFt;
};

// Where slot's aircraft is after seconds on its racetrack: the northern leg flown eastwards, the turn at
// the east end, the southern leg westwards, the turn at the west end.
Position Racetrack(const Options& o, int slot, double seconds)
{
    constexpr double LegNm = 30.0;
    constexpr double RadiusNm = 5.0;
    constexpr double Knots = 330.0;
    const double lap = 2 * LegNm + 2 * Pi * RadiusNm;
    double along = std::fmod(Knots * seconds / 3600.0 + 7.0 * (slot - 1), lap);
    double east = 0;
    double north = 0;
    if (along < LegNm) {
        east = -LegNm / 2 + along;
        north = RadiusNm;
    } else if ((along -= LegNm) < Pi * RadiusNm) {
        const double a = along / RadiusNm;
        east = LegNm / 2 + RadiusNm * std::sin(a);
        north = RadiusNm * std::cos(a);
    } else if ((along -= Pi * RadiusNm) < LegNm) {
        east = LegNm / 2 - along;
        north = -RadiusNm;
    } else {
        const double a = (along - LegNm) / RadiusNm;
        east = -LegNm / 2 - RadiusNm * std::sin(a);
        north = -RadiusNm * std::cos(a);
    }
    const double southNm = 60.0 * (slot - 1);
    return {o.NorthFt + (north - southNm) * FeetPerNm, o.EastFt + east * FeetPerNm, 20000.0 + 4000.0 * (slot - 1)};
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
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.Seconds));
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (o.RateHz * o.Clock)));
    auto next = start;
    std::string pending;
    bool serverGone = false;
    long tick = 0;
    while ((o.Seconds <= 0 || Clock::now() < end) && !serverGone) {
        if (Clock::now() >= next) {
            const double t = static_cast<double>(tick) / o.RateHz;
            std::string batch;
            for (int slot = 1; slot <= o.Aircraft; ++slot) {
                const Position p = Racetrack(o, slot, t);
                batch += Message("SIMLOC", std::to_string(slot) + RecordSeparator + Field(p.NorthFt) + Field(p.EastFt) +
                                               Field(p.AltitudeFt));
            }
            if (!SendAll(fd, batch)) {
                break;
            }
            ++tick;
            next += period;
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
                std::fflush(stdout);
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
