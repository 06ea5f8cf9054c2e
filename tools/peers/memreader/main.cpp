// fake_memreader: a memory-reading client for trying the server by hand or from scripts.
//
//   fake_memreader [--port N] [--side D] [--aircraft N] [--hostile M] [--rate HZ] [--clock F] [--seconds S]
//
// Connects to 127.0.0.1, sends AINEWC with the side digit, then every 1/rate seconds an AIUPDT batch of
// one 60-character record per aircraft (a cut first line, "*" and the name, the bearing and range line,
// a value line with the flight level). Prints what the server sends back (SYNCRO, CLOSE1) and ends on
// CLOSE1, when the server closes, or after S seconds when --seconds is given (0, the default: no end).
//
// The aircraft fly orbits round points 45 to 105 NM from the bullseye, never farther than 120 NM from it,
// at flight levels between 130 and 320 that change slowly: the first N - M ("BANDIT01" ...) north of the
// bullseye, the last M ("MIG29 01" ...) south of it. --clock F lets their time run F times faster than the
// real one (a batch still stands for 1/rate seconds of their time), so that hours pass in minutes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double Pi = 3.14159265358979;

struct Options {
    int Port = 5554;
    char Side = '1';
    int Aircraft = 4;
    int Hostile = 0;
    double RateHz = 1.0;
    double Clock = 1.0;
    double Seconds = 0.0;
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
        } else if (key == "--hostile") {
            o.Hostile = std::atoi(value);
        } else if (key == "--rate") {
            o.RateHz = std::atof(value);
        } else if (key == "--clock") {
            o.Clock = std::atof(value);
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value);
        }
    }
    o.Hostile = o.Hostile < 0 ? 0 : (o.Hostile > o.Aircraft ? o.Aircraft : o.Hostile);
    if (o.RateHz <= 0) {
        o.RateHz = 1.0;
    }
    if (o.Clock <= 0) {
        o.Clock = 1.0;
    }
    return o;
}

// Where one aircraft is at a time of its flight: bearing (degrees) and range (NM) from the bullseye, and
// its flight level.
struct Fix {
    int Bearing;
    int Range;
    int FlightLevel;
};

// Aircraft k (from 0) of count in its group orbits a point spread over the group's 120-degree sector,
// north of the bullseye (sector from 300 degrees) or south of it (from 120 degrees).
Fix Track(int k, int count, bool south, double seconds)
{
    const double sector = (south ? 120.0 : 300.0) + 120.0 * (k + 0.5) / count;
    const double centreNm = 45.0 + 30.0 * (k % 3);
    const double radiusNm = 10.0 + 5.0 * (k % 2);
    const double knots = 300.0 + 30.0 * (k % 4);
    const double turn = (k % 2 == 0 ? 1.0 : -1.0) * knots * seconds / 3600.0 / radiusNm;
    const double angle = 0.9 * k + turn;
    const double s = sector * Pi / 180.0;
    const double east = centreNm * std::sin(s) + radiusNm * std::sin(angle);
    const double north = centreNm * std::cos(s) + radiusNm * std::cos(angle);
    double bearing = std::atan2(east, north) * 180.0 / Pi;
    if (bearing < 0) {
        bearing += 360.0;
    }
    Fix fix;
    fix.Bearing = static_cast<int>(std::lround(bearing)) % 360;
    fix.Range = static_cast<int>(std::lround(std::hypot(east, north)));
    fix.FlightLevel =
        static_cast<int>(std::lround(150.0 + 30.0 * (k % 6) + 20.0 * std::sin(2.0 * Pi * seconds / 900.0 + k)));
    return fix;
}

// One record of 60 characters ending with the line feed of its value line.
std::string Record(const std::string& name, const Fix& fix)
{
    char range[32];
    std::snprintf(range, sizeof range, "%03d/%03dn\n", fix.Bearing, fix.Range);
    char value[32];
    std::snprintf(value, sizeof value, "Alt %03d\n", fix.FlightLevel);
    const std::string body = "x*" + name + "\n" + range + value;
    return std::string(60 - body.size() - 1, '#') + "\n" + body;
}

std::string Name(int aircraft, int friendly)
{
    char name[16];
    if (aircraft <= friendly) {
        std::snprintf(name, sizeof name, "BANDIT%02d", aircraft % 100);
    } else {
        std::snprintf(name, sizeof name, "MIG29 %02d", (aircraft - friendly) % 100);
    }
    return name;
}

std::string Batch(const Options& o, double seconds)
{
    const int friendly = o.Aircraft - o.Hostile;
    std::string batch = std::string("AIUPDT") + o.Side;
    for (int a = 1; a <= o.Aircraft; ++a) {
        const bool south = a > friendly;
        const int k = south ? a - friendly - 1 : a - 1;
        batch += Record(Name(a, friendly), Track(k, south ? o.Hostile : friendly, south, seconds));
    }
    batch.push_back('\0');
    return batch;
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
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.Seconds));
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (o.RateHz * o.Clock)));
    auto next = start;
    std::string pending;
    long tick = 0;
    while (o.Seconds <= 0 || Clock::now() < end) {
        if (Clock::now() >= next) {
            if (!SendAll(fd, Batch(o, static_cast<double>(tick) / o.RateHz))) {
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
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nul; (nul = pending.find('\0')) != std::string::npos;) {
                const std::string message = pending.substr(0, nul);
                pending.erase(0, nul + 1);
                std::printf("received %s\n", message.c_str());
                std::fflush(stdout);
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
