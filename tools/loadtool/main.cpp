// dunmarle_loadtool: puts the relay server under a steady load and measures it.
//
//   dunmarle_loadtool [--server PATH] [--displays N] [--aircraft N] [--rate HZ] [--seconds S]
//
// Starts the server (by default the "dunmarle" next to this program) in a temporary program folder on
// free loopback ports, connects N display clients on both sides plus one display client that never
// reads, and one memory reader that sends a batch of records every 1/rate seconds. Each batch carries its
// number in the first aircraft's name, so every display can tell how long the batch took from the
// reader's send to its own receipt. Prints the latency percentiles over all displays and the server's
// resident memory over the run (its peak from the kernel's high-water mark).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string Server;
    int Displays = 100;
    int Aircraft = 200;
    double RateHz = 10.0;
    double Seconds = 30.0;
};

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

int Connect(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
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

// A record of 60 characters whose name carries text.
std::string Record(const std::string& name, int tick)
{
    char range[32];
    std::snprintf(range, sizeof range, "%03d/%03dn\n", tick % 360, tick % 300);
    const std::string body = "x*" + name + "\n" + range + "Alt 123\n";
    return std::string(60 - body.size() - 1, '#') + "\n" + body;
}

long ServerMemoryKb(int pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return -1;
}

// User plus system CPU time of a process in seconds.
double ProcessCpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    // Fields after the command name: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::atof(field.c_str());
        } else if (i == 15) {
            stime = std::atof(field.c_str());
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double>& values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    o.Server = (std::filesystem::path(argv[0]).parent_path() / "dunmarle").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--server") {
            o.Server = value;
        } else if (key == "--displays") {
            o.Displays = std::atoi(value);
        } else if (key == "--aircraft") {
            o.Aircraft = std::max(1, std::atoi(value));
        } else if (key == "--rate") {
            o.RateHz = std::atof(value);
        } else if (key == "--seconds") {
            o.Seconds = std::atof(value);
        }
    }

    // A program folder of its own, with free ports and the keepalive at one second.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("dunmarle-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "run");
    const int awacsPort = FreePort();
    const int molvyPort = FreePort();
    {
        std::ofstream ini(home / "Dunmarle.ini", std::ios::binary);
        ini << "[OPTIONS]\r\nKestrav_PORT=" << awacsPort << "\r\nMolvy_PORT=" << molvyPort
            << "\r\nVALIDATOR_PORT=" << FreePort() << "\r\nSIMULATOR_PORT=" << FreePort()
            << "\r\nTIMER_INTERVAL=1000\r\n";
        std::ofstream common(home / "common.ini", std::ios::binary);
        common << "[GENERAL]\r\nAUTOUPDATE=0\r\n";
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("HALVERN_HOME=" + home.string());
    env.push_back("HALVERN_RUNTIME_DIR=" + (home / "run").string());
    env.push_back("HALVERN_PROMPTER=log:" + (home / "prompts.log").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string program = o.Server;
    char* args[] = {program.data(), nullptr};
    pid_t server = -1;
    if (::posix_spawn(&server, program.c_str(), nullptr, nullptr, args, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }

    int reader = -1;
    for (int i = 0; i < 500 && reader < 0; ++i) {
        reader = Connect(molvyPort);
        if (reader < 0) {
            ::usleep(20000);
        }
    }
    if (reader < 0) {
        std::fprintf(stderr, "the server did not start\n");
        ::kill(server, SIGKILL);
        return 1;
    }
    SendAll(reader, std::string("AINEWC0") + '\0');
    std::vector<int> displays;
    std::vector<std::string> pending(static_cast<std::size_t>(o.Displays));
    for (int i = 0; i < o.Displays; ++i) {
        const int fd = Connect(awacsPort);
        const char side = static_cast<char>('0' + i % 3);
        SendAll(fd, std::string("NAWACS") + side + '\0');
        displays.push_back(fd);
    }
    const int silent = Connect(awacsPort, 4096);
    SendAll(silent, std::string("NAWACS0") + '\0');

    std::map<int, Clock::time_point> sent;
    std::vector<double> latenciesMs;
    std::vector<long> rssKb;
    const double cpuBefore = ProcessCpuSeconds(server);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(o.Seconds);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.RateHz));
    auto nextBatch = start;
    auto nextSample = start;
    int batch = 0;
    std::vector<pollfd> fds;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        if (now >= nextBatch) {
            char name[16];
            std::snprintf(name, sizeof name, "L%07d", batch);
            std::string message = "AIUPDT0" + Record(name, batch);
            for (int a = 2; a <= o.Aircraft; ++a) {
                message += Record("AC" + std::to_string(a), batch);
            }
            message.push_back('\0');
            sent[batch] = Clock::now();
            SendAll(reader, message);
            ++batch;
            nextBatch += period;
        }
        if (now >= nextSample) {
            rssKb.push_back(ServerMemoryKb(server, "VmRSS"));
            nextSample += std::chrono::seconds(1);
        }
        fds.clear();
        for (int fd : displays) {
            fds.push_back({fd, POLLIN, 0});
        }
        fds.push_back({reader, POLLIN, 0});
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextBatch - Clock::now()).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait))) <= 0) {
            continue;
        }
        char buffer[65536];
        for (std::size_t i = 0; i < displays.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = ::recv(displays[i], buffer, sizeof buffer, 0);
            if (n <= 0) {
                continue;
            }
            const auto arrived = Clock::now();
            std::string& p = pending[i];
            p.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nul; (nul = p.find('\0')) != std::string::npos;) {
                if (p.compare(0, 7, "AILOCAL") == 0) {
                    const int number = std::atoi(p.c_str() + 7);
                    const auto it = sent.find(number);
                    if (it != sent.end()) {
                        latenciesMs.push_back(std::chrono::duration<double, std::milli>(arrived - it->second).count());
                    }
                }
                p.erase(0, nul + 1);
            }
        }
        if ((fds.back().revents & POLLIN) != 0) {
            ::recv(reader, buffer, sizeof buffer, 0); // keepalives
        }
    }

    const long peakKb = ServerMemoryKb(server, "VmHWM");
    const double cpuUsed = ProcessCpuSeconds(server) - cpuBefore;
    // Whether the server dropped the display that never read.
    char probe;
    const ssize_t r = ::recv(silent, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
    std::filesystem::remove_all(home);

    const std::size_t expected = static_cast<std::size_t>(batch) * displays.size();
    std::printf("batches: %d of %d aircraft to %zu displays; latencies measured: %zu of %zu\n", batch, o.Aircraft,
                displays.size(), latenciesMs.size(), expected);
    std::printf("relay latency ms: p50 %.3f  p90 %.3f  p99 %.3f  max %.3f  (target p99 < 5)\n",
                Percentile(latenciesMs, 50), Percentile(latenciesMs, 90), Percentile(latenciesMs, 99),
                Percentile(latenciesMs, 100));
    // The server's own work, which the load of the machine does not inflate the way it does wall-clock time.
    std::printf("server CPU: %.3f ms per batch (%.1f%% of one core)\n", batch > 0 ? cpuUsed * 1000.0 / batch : 0.0,
                100.0 * cpuUsed / o.Seconds);
    if (!rssKb.empty()) {
        std::printf("server memory KiB: first %ld  last %ld  min %ld  max %ld  peak (high-water) %ld\n", rssKb.front(),
                    rssKb.back(), *std::min_element(rssKb.begin(), rssKb.end()),
                    *std::max_element(rssKb.begin(), rssKb.end()), peakKb);
    }
    std::printf("non-reading display: %s\n", r == 0 || (r < 0 && errno == ECONNRESET) ? "dropped" : "still connected");
    return 0;
}
