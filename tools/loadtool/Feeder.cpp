// dunmarle_feeder: feeds a relay server that already runs with the traffic of a session, so that what its
// displays make of it can be measured.
//
//   dunmarle_feeder --validator PORT --molvy PORT [--players N] [--aircraft M] [--rate HZ] [--seconds S]
//                   [--side D] [--report FILE]
//
// N validator players register (VALIDR) and, once the server has answered them all (VALCID), each reports
// its position (F4LOCA) every 1/rate seconds, the players' reports spread evenly over the period; one memory
// reader sends a batch of M records (AIUPDT) every 1/rate seconds. Every report carries the time it left
// (FeedStamps.h): a player in its north position, a batch in the name of its first aircraft. When the time is
// up it prints what it sent and when it stopped (the monotonic clock in milliseconds), also into FILE, then
// leaves (the players' connections close with it).
#include "tools/loadtool/FeedStamps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int ValidatorPort = 0;
    int MolvyPort = 0;
    int Players = 100;
    int Aircraft = 500;
    double RateHz = 10;
    double Seconds = 20;
    char Side = '1';
    std::string Report;
};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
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

std::string Message(const std::string& word, const std::string& data)
{
    std::string bytes = word + data;
    bytes.push_back('\0');
    return bytes;
}

// The position report of player p at time ms: its row and column of a grid over the theater's middle.
std::string Position(char side, int p, long long ms)
{
    const int row = 3 + p % 10;
    const int column = p / 10;
    const double north = FeedNorthFeet(row, ms);
    const double east = 600000 + column * 90000.0 + (p % 10) * 9000.0;
    // Three numbers right-aligned in 12 characters each: feet north, feet east, altitude.
    char text[64];
    std::snprintf(text, sizeof text, "%c%12.2f%12.2f%12.2f", side, north, east, 15000 + p * 100.0);
    return text;
}

// A memory-reader record of 60 characters: filler, "*" and the name, the bearing and range line, a value.
std::string Record(const std::string& name, int bearing, int range, int value)
{
    char lines[64];
    std::snprintf(lines, sizeof lines, "x*%s\n%03d/%03dn\nAlt %03d\n", name.c_str(), bearing % 360, range % 1000,
                  value % 1000);
    const std::string body = lines;
    return std::string(60 - body.size() - 1, '#') + "\n" + body;
}

std::string Batch(char side, int aircraft, long long ms, int tick)
{
    std::string data(1, side);
    data += Record(FeedAircraftName(ms), tick, 50, 250);
    for (int a = 2; a <= aircraft; ++a) {
        // A fifth of them carry names of the demo's friendly list.
        const std::string name = (a % 5 == 0 ? "BANDIT0" : "MIG") + std::to_string(a);
        data += Record(name.substr(0, 10), a * 37 + tick, 20 + (a * 13) % 250, a * 7 + tick);
    }
    return Message("AIUPDT", data);
}

// Reads what waits on every socket (answers, player lists, keepalives) so that the server's queues stay
// empty; counts the VALCID answers.
int Drain(std::vector<pollfd>& fds, Clock::duration timeout)
{
    int answers = 0;
    const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (::ppoll(fds.data(), fds.size(), &wait, nullptr) <= 0) {
        return 0;
    }
    char buffer[65536];
    for (pollfd& f : fds) {
        if ((f.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::recv(f.fd, buffer, sizeof buffer, 0);
        for (ssize_t i = 0; i + 6 <= n; ++i) {
            if (std::string(buffer + i, 6) == "VALCID") {
                ++answers;
            }
        }
    }
    return answers;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--validator") {
            o.ValidatorPort = std::atoi(value);
        } else if (key == "--molvy") {
            o.MolvyPort = std::atoi(value);
        } else if (key == "--players") {
            o.Players = std::clamp(std::atoi(value), 0, 3000);
        } else if (key == "--aircraft") {
            o.Aircraft = std::clamp(std::atoi(value), 0, 5000);
        } else if (key == "--rate") {
            o.RateHz = std::atof(value);
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value);
        } else if (key == "--side") {
            o.Side = value[0];
        } else if (key == "--report") {
            o.Report = value;
        }
    }
    if (o.ValidatorPort <= 0 || o.MolvyPort <= 0 || !(o.RateHz > 0)) {
        std::fprintf(stderr, "usage: dunmarle_feeder --validator PORT --molvy PORT [--players N] [--aircraft M] "
                             "[--rate HZ] [--seconds S] [--side D] [--report FILE]\n");
        return 2;
    }

    std::vector<pollfd> fds;
    std::vector<int> players;
    for (int p = 0; p < o.Players; ++p) {
        const int fd = Connect(o.ValidatorPort);
        if (fd < 0) {
            std::fprintf(stderr, "dunmarle_feeder: player %d cannot connect\n", p + 1);
            return 1;
        }
        char registration[32];
        std::snprintf(registration, sizeof registration, "%cPlayer %03d", o.Side, p + 1);
        SendAll(fd, Message("VALIDR", registration));
        players.push_back(fd);
        fds.push_back({fd, POLLIN, 0});
    }
    const int reader = o.Aircraft > 0 ? Connect(o.MolvyPort) : -1;
    if (o.Aircraft > 0 && reader < 0) {
        std::fprintf(stderr, "dunmarle_feeder: the memory reader cannot connect\n");
        return 1;
    }
    if (reader >= 0) {
        SendAll(reader, Message("AINEWC", std::string(1, o.Side)));
        fds.push_back({reader, POLLIN, 0});
    }
    // The server announces a player to the displays when it registers: positions before that are lost.
    int answered = 0;
    const auto registrationEnd = Clock::now() + std::chrono::seconds(30);
    while (answered < o.Players && Clock::now() < registrationEnd) {
        answered += Drain(fds, std::chrono::milliseconds(100));
    }
    if (answered < o.Players) {
        std::fprintf(stderr, "dunmarle_feeder: %d of %d players registered\n", answered, o.Players);
        return 1;
    }

    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.RateHz));
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.Seconds));
    // One slot per player and one for the batch in each period, evenly spaced.
    const int slots = o.Players + (reader >= 0 ? 1 : 0);
    long long positions = 0;
    long long batches = 0;
    long long slot = 0;
    for (;;) {
        const auto due = start + period * slot / std::max(slots, 1);
        if (due >= end) {
            break;
        }
        if (Clock::now() < due) {
            Drain(fds, due - Clock::now());
            continue;
        }
        const int s = static_cast<int>(slot % std::max(slots, 1));
        const long long ms = NowMs();
        if (s < o.Players) {
            if (SendAll(players[static_cast<std::size_t>(s)], Message("F4LOCA", Position(o.Side, s, ms)))) {
                ++positions;
            }
        } else if (SendAll(reader, Batch(o.Side, o.Aircraft, ms, static_cast<int>(batches)))) {
            ++batches;
        }
        ++slot;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    char report[160];
    std::snprintf(report, sizeof report,
                  "sent %lld positions and %lld batches of %d aircraft in %.3f s, ended at %lld\n", positions, batches,
                  o.Aircraft, seconds, NowMs());
    std::fputs(report, stdout);
    std::fflush(stdout);
    if (!o.Report.empty()) {
        // Whole or not at all: the reader may look at any time.
        const std::string partial = o.Report + ".part";
        if (FILE* f = std::fopen(partial.c_str(), "wb")) {
            std::fputs(report, f);
            std::fclose(f);
            std::rename(partial.c_str(), o.Report.c_str());
        }
    }
    for (int fd : players) {
        SendAll(fd, Message("VALEND", ""));
        ::close(fd);
    }
    if (reader >= 0) {
        ::close(reader);
    }
    return 0;
}
