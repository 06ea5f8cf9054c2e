// dunmarle_loadtool: puts the relay server under the load of a full session and measures it, side by side
// with a reference relay measured in the same run.
//
//   dunmarle_loadtool [--server PATH | --relay AWACS:MOLVY[:VALIDATOR][@PID]] [--baseline AWACS:MOLVY[@PID]]
//                     [--displays N[,N...]] [--aircraft N] [--rate HZ] [--seconds S]
//                     [--players N] [--burst-displays N] [--debug-log 0|1]
//                     [--hostile toolat,callsign,flood|all] [--hostile-seconds S]
//
// The relay measured is either the server started here (by default the "dunmarle" next to this program, in a
// temporary program folder on free loopback ports with its default settings, once per round) or a relay
// that already runs at the given ports. --baseline names another relay that already runs (the minimal reference relay);
// every round is then run against it too, right after the server, and the figures are printed side by side. The process
// of a running relay is found by its listening port unless @PID names it.
//
// One round per display count: N display clients on the three sides plus one display that never reads,
// and one memory reader that sends a batch of records on side 0 every 1/rate seconds. Each batch carries
// its number in the first aircraft's name, so every display can tell how long the batch took from the
// reader's send to its own socket (the kernel's receive time stamp, so that this tool's own reading order
// does not count). Measured: latency percentiles over all displays, the relay's processor time per
// delivered message, its memory and whether it dropped the display that never reads.
//
// With --players, one more round: that many validator players register at once (one VALIDR each, all
// sent together) while --burst-displays displays receive the AI batches. Measured: registrations answered
// (VALCID), the time to the last answer, and the largest delay of an AI batch sent during the burst.
//
// --debug-log 1 starts the server with its debug log on ([OPTIONS] DEBUG); after each round the server is
// ended in order and its log counted: the lines, the arrivals of the players' registrations, and the
// lines of the registration notices sent to the players (PLSNEW, VALCID) against the notices the players
// received.
//
// --hostile CASES (a comma list of toolat, callsign, flood, or all) adds one round per case of hostile
// validator players while --burst-displays displays receive the AI batches, each against a server started
// here with its real message boxes:
//   toolat    200 connections, half of them registered, send one TOOLAT each, all at once;
//   callsign  one VALIDR whose callsign is 900 KiB long, then a TOOLAT (the box that names the player);
//   flood     one connection that never reads sends GETLST as fast as the server takes it (reconnecting
//             when it is dropped), with the debug log on.
// Measured over --hostile-seconds (default 3; the flood 10): the AI delay of the batches sent meanwhile
// (p99 and largest, a batch that a display never received counting with its age at the end), what the display of both
// sides received besides the AI batches, the message boxes open (most at any sample, every 50 ms, and at the end;
// counted on the X server when DISPLAY is set, where the server then shows its boxes, else not counted) and the total
// size of the server's log files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- options ----

struct Endpoint {
    int Awacs = 0;
    int Molvy = 0;
    int Validator = 0; // 0: the relay has no validator listener
    int Pid = 0;       // 0: found by the listening port
};

struct Options {
    std::string Server;
    std::optional<Endpoint> Relay;
    std::optional<Endpoint> Baseline;
    std::vector<int> Displays{100};
    int Aircraft = 200;
    double RateHz = 10.0;
    double Seconds = 20.0;
    int Players = 0;
    int BurstDisplays = 100;
    bool DebugLog = false;
    std::vector<std::string> Hostile;
    double HostileSeconds = 0; // 0: the case's own
};

// "A:M[:V][@PID]".
std::optional<Endpoint> ParseEndpoint(const std::string& text)
{
    Endpoint e;
    std::string ports = text;
    const std::size_t at = text.find('@');
    if (at != std::string::npos) {
        e.Pid = std::atoi(text.c_str() + at + 1);
        ports = text.substr(0, at);
    }
    std::vector<int> numbers;
    std::stringstream in(ports);
    for (std::string part; std::getline(in, part, ':');) {
        numbers.push_back(std::atoi(part.c_str()));
    }
    if (numbers.size() < 2 || numbers[0] <= 0 || numbers[1] <= 0) {
        return std::nullopt;
    }
    e.Awacs = numbers[0];
    e.Molvy = numbers[1];
    e.Validator = numbers.size() > 2 ? numbers[2] : 0;
    return e;
}

std::vector<int> ParseList(const std::string& text)
{
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const int v = std::atoi(part.c_str());
        if (v > 0) {
            values.push_back(std::min(v, 3000));
        }
    }
    return values;
}

// ---- sockets ----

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
    if (fd < 0) {
        return -1;
    }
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
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Wall-clock time in nanoseconds, the clock of the kernel's receive time stamps.
std::int64_t RealNowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Raises this process's open-file limit to at least wanted where the system allows it.
void RaiseOwnFileLimit(rlim_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) {
        return;
    }
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    raised.rlim_max = std::max(limit.rlim_max, wanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised.rlim_cur = std::min(wanted, limit.rlim_max);
        raised.rlim_max = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        std::fprintf(stderr, "warning: the open-file limit is %llu, %llu are needed\n",
                     static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(wanted));
    }
}

// ---- the measured process ----

long ProcessMemoryKb(int pid, const char* field)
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

// User plus system processor time of a process in seconds.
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

// The process that listens on a TCP port, from the kernel's socket table and the processes' descriptors.
int PidListeningOn(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    std::string inode;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
        const std::size_t colon = local.find(':');
        if (state == "0A" && colon != std::string::npos &&
            std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) {
            inode = node;
            break;
        }
    }
    if (inode.empty()) {
        return 0;
    }
    const std::string wanted = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError).string() == wanted) {
                return std::atoi(name.c_str());
            }
        }
    }
    return 0;
}

// The server started for one round in a program folder of its own.
class StartedServer {
public:
    // realBoxes: the server shows its real message boxes (on the X server of DISPLAY when there is one)
    // instead of writing them to a prompt log.
    StartedServer(const std::string& program, bool debugLog, bool realBoxes = false)
        : program_(program), debugLog_(debugLog), realBoxes_(realBoxes)
    {
    }
    ~StartedServer() { Stop(); }

    std::optional<Endpoint> Start()
    {
        home_ = std::filesystem::temp_directory_path() /
                ("dunmarle-load-" + std::to_string(::getpid()) + "-" + std::to_string(++starts_));
        std::filesystem::create_directories(home_ / "run");
        Endpoint e;
        e.Awacs = FreePort();
        e.Molvy = FreePort();
        e.Validator = FreePort();
        {
            std::ofstream ini(home_ / "Dunmarle.ini", std::ios::binary);
            ini << "[OPTIONS]\r\nKestrav_PORT=" << e.Awacs << "\r\nMolvy_PORT=" << e.Molvy
                << "\r\nVALIDATOR_PORT=" << e.Validator << "\r\nSIMULATOR_PORT=" << FreePort() << "\r\n"
                << (debugLog_ ? "DEBUG=-1\r\n" : "");
            std::ofstream common(home_ / "common.ini", std::ios::binary);
            common << "[GENERAL]\r\nAUTOUPDATE=0\r\n";
        }
        std::vector<std::string> env;
        for (char** v = environ; *v != nullptr; ++v) {
            const std::string_view setting(*v);
            if (!setting.starts_with("HALVERN_PROMPTER=") && !setting.starts_with("QT_QPA_PLATFORM=")) {
                env.emplace_back(*v);
            }
        }
        env.push_back("HALVERN_HOME=" + home_.string());
        env.push_back("HALVERN_RUNTIME_DIR=" + (home_ / "run").string());
        if (!realBoxes_) {
            env.push_back("HALVERN_PROMPTER=log:" + (home_ / "prompts.log").string());
        }
        const char* display = std::getenv("DISPLAY");
        env.push_back(realBoxes_ && display != nullptr && *display != '\0' ? "QT_QPA_PLATFORM=xcb"
                                                                           : "QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& v : env) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::string program = program_;
        char* args[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (home_ / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            pid_ = -1;
            return std::nullopt;
        }
        e.Pid = pid_;
        // Listening on the display port means started.
        for (int i = 0; i < 1000; ++i) {
            const int probe = Connect(e.Awacs);
            if (probe >= 0) {
                ::close(probe);
                return e;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        std::fprintf(stderr, "the server did not listen\n");
        return std::nullopt;
    }

    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(milliseconds(20));
            }
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (!home_.empty()) {
            if (debugLog_) {
                CountLog();
            }
            logBytes_ = 0;
            std::error_code listed;
            for (const auto& entry : std::filesystem::directory_iterator(home_, listed)) {
                std::error_code sized;
                const std::uintmax_t size = entry.file_size(sized);
                if (entry.path().filename().string().starts_with("ValidatorSrv") && !sized) {
                    logBytes_ += size;
                }
            }
            std::error_code ec;
            std::filesystem::remove_all(home_, ec);
            home_.clear();
        }
    }

    // The debug log of the last round, counted when the server ended.
    struct LogCount {
        std::size_t Lines = 0;
        std::size_t PlayerArrivals = 0;
        std::size_t SentToPlayers = 0; // registration notices (PLSNEW, VALCID)
        bool Whole = true;             // every line ends with CR LF
    };
    const LogCount& Log() const { return log_; }
    // The total size of the server's log files when it ended.
    std::uint64_t LogBytes() const { return logBytes_; }

private:
    void CountLog()
    {
        log_ = {};
        std::ifstream in(home_ / "ValidatorSrvLog.txt", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            ++log_.Lines;
            if (line.empty() || line.back() != '\r') {
                log_.Whole = false;
            }
            if (line.find(" : Command arrived from Player #") != std::string::npos) {
                ++log_.PlayerArrivals;
            } else if (line.find(" : Command sent to Player #") != std::string::npos &&
                       (line.find(": (PLSNEW)") != std::string::npos || line.find(": (VALCID)") != std::string::npos)) {
                ++log_.SentToPlayers;
            }
        }
    }

    std::string program_;
    bool debugLog_ = false;
    bool realBoxes_ = false;
    std::filesystem::path home_;
    pid_t pid_ = -1;
    int starts_ = 0;
    LogCount log_;
    std::uint64_t logBytes_ = 0;
};

// The message boxes titled "Dunmarle" that show on the X server of DISPLAY: viewable windows among the
// root's children and, under a window manager, among its frames' children.
class BoxCounter {
public:
    BoxCounter()
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            return;
        }
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) != 0) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        netWmName_ = Atom("_NET_WM_NAME");
    }
    ~BoxCounter()
    {
        if (conn_ != nullptr) {
            xcb_disconnect(conn_);
        }
    }
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;

    bool Works() const { return conn_ != nullptr; }
    int Count() { return conn_ != nullptr ? CountIn(root_, 2) : -1; }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    std::string Title(xcb_window_t window)
    {
        for (const xcb_atom_t property : {netWmName_, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
            std::string title;
            if (reply != nullptr) {
                title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                std::free(reply);
            }
            if (!title.empty()) {
                return title;
            }
        }
        return {};
    }

    int CountIn(xcb_window_t parent, int depth)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr);
        if (tree == nullptr) {
            return 0;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        int count = 0;
        for (int i = 0; i < n; ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) {
                continue;
            }
            if (Title(children[i]) == "Dunmarle") {
                ++count;
            } else if (depth > 1) {
                count += CountIn(children[i], depth - 1);
            }
        }
        std::free(tree);
        return count;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
};

// ---- one round ----

// A record of 60 characters whose name carries text.
std::string Record(const std::string& name, int tick)
{
    char range[32];
    std::snprintf(range, sizeof range, "%03d/%03dn\n", tick % 360, tick % 300);
    const std::string body = "x*" + name + "\n" + range + "Alt 123\n";
    return std::string(60 - body.size() - 1, '#') + "\n" + body;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct RoundSetup {
    int Displays = 100;
    int Players = 0; // registration burst when not 0
    int Aircraft = 200;
    double RateHz = 10;
    double Seconds = 20;
    std::string Hostile; // a hostile case when not empty: "toolat", "callsign", "flood"
    double HostileSeconds = 3;
    BoxCounter* Boxes = nullptr;
};

// The hostile cases' sizes.
constexpr int TooLateConnections = 200;
constexpr std::size_t LongCallsignBytes = 900 * 1024;
constexpr std::size_t FloodChunkRequests = 8192;

struct Figures {
    bool Ok = false;
    int Batches = 0;
    std::size_t Delivered = 0;
    std::size_t Expected = 0;
    double P50 = 0, P90 = 0, P99 = 0, Max = 0;
    double CpuSeconds = 0;
    double Seconds = 0;
    long PeakRssKb = -1;
    long LastRssKb = -1;
    std::string NonReader = "-";
    // Registration burst.
    int Answered = 0;
    double LastAnswerMs = -1;
    double BurstCpuMs = 0;
    double MaxBurstDelayMs = 0;
    int BurstBatches = 0;
    std::size_t PlayerMessages = 0; // registration notices (PLSNEW, VALCID) the players received
    // The server's debug log, with --debug-log.
    std::size_t LogLines = 0;
    std::size_t LogPlayerArrivals = 0;
    std::size_t LogSentToPlayers = 0;
    bool LogWhole = true;
    // Hostile cases.
    int MostBoxes = -1;
    int BoxesAtEnd = -1;
    std::string DisplayGot = "-";
    std::uint64_t LogBytes = 0;
    std::uint64_t FloodBytes = 0;
    int FloodDrops = 0;
};

enum class PeerKind { Display, Reader, Player, Silent, Hostile, Flooder };

struct Peer {
    int Fd = -1;
    PeerKind Kind = PeerKind::Display;
    std::string Pending;
    bool Answered = false;
    int LastBatch = -1;
    // A display's messages other than the AI batches while measuring: how many of each word, the largest.
    std::map<std::string, int> Others;
    std::size_t LargestOther = 0;
};

class Round {
public:
    Round(const Endpoint& target, const RoundSetup& setup) : target_(target), setup_(setup) {}
    ~Round()
    {
        for (Peer& p : peers_) {
            if (p.Fd >= 0) {
                ::close(p.Fd);
            }
        }
        if (epoll_ >= 0) {
            ::close(epoll_);
        }
    }

    Figures Run()
    {
        Figures f;
        epoll_ = ::epoll_create1(0);
        const int pid = target_.Pid != 0 ? target_.Pid : PidListeningOn(target_.Awacs);
        reader_ = Add(Connect(target_.Molvy), PeerKind::Reader);
        if (reader_ < 0) {
            std::fprintf(stderr, "cannot connect to the memory-reader port %d\n", target_.Molvy);
            return f;
        }
        SendAll(peers_[static_cast<std::size_t>(reader_)].Fd, std::string("AINEWC0") + '\0');
        for (int i = 0; i < setup_.Displays; ++i) {
            const int fd = Connect(target_.Awacs);
            if (fd < 0) {
                std::fprintf(stderr, "display %d could not connect\n", i + 1);
                return f;
            }
            SendAll(fd, std::string("NAWACS") + static_cast<char>('0' + i % 3) + '\0');
            Add(fd, PeerKind::Display);
        }
        silent_ = Connect(target_.Awacs, 4096);
        if (silent_ >= 0) {
            SendAll(silent_, std::string("NAWACS0") + '\0');
        }
        for (int i = 0; i < setup_.Players; ++i) {
            const int fd = Connect(target_.Validator);
            if (fd < 0) {
                std::fprintf(stderr, "player %d could not connect\n", i + 1);
                return f;
            }
            Add(fd, PeerKind::Player);
        }
        if (setup_.Hostile == "toolat") {
            // Every other connection registers (on the three sides in turn), long before the burst.
            for (int i = 0; i < TooLateConnections; ++i) {
                const int fd = Connect(target_.Validator);
                if (fd < 0) {
                    std::fprintf(stderr, "hostile connection %d could not connect\n", i + 1);
                    return f;
                }
                if (i % 2 == 0) {
                    char callsign[32];
                    std::snprintf(callsign, sizeof callsign, "VALIDR%dH%03d", i / 2 % 3, i / 2 + 1);
                    SendAll(fd, std::string(callsign) + '\0');
                }
                Add(fd, PeerKind::Hostile);
            }
        }

        // Warm-up: batches until every display has had one (all registered), then three more seconds.
        const auto warmLimit = Clock::now() + std::chrono::seconds(60);
        while (!AllDisplaysServed() && Clock::now() < warmLimit) {
            Pump(Clock::now() + milliseconds(5));
        }
        if (!AllDisplaysServed()) {
            std::fprintf(stderr, "not every display received a batch within 60 s\n");
        }
        Pump(Clock::now() + std::chrono::seconds(3));

        measuring_ = true;
        firstMeasured_ = batch_;
        const double cpuBefore = pid > 0 ? ProcessCpuSeconds(pid) : 0;
        const auto start = Clock::now();
        std::vector<long> rss;
        auto nextSample = start;
        if (!setup_.Hostile.empty()) {
            // Steady traffic first; then the hostile peers act, and the batches sent from then on are measured.
            Pump(start + std::chrono::seconds(1));
            firstMeasured_ = batch_;
            burstFirstBatch_ = batch_;
            latenciesMs_.clear();
            delivered_ = 0;
            worstByBatch_.clear();
            arrivalsByBatch_.clear();
            watching_ = true;
            attacking_ = true;
            Attack();
            const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(setup_.HostileSeconds));
            while (Clock::now() < end) {
                Pump(std::min(end, Clock::now() + milliseconds(50)));
            }
            EndAttack();
            burstLastBatch_ = batch_;
            measureEnd_ = batch_;
            Pump(Clock::now() + std::chrono::seconds(2));
            if (setup_.Boxes != nullptr) {
                boxesAtEnd_ = setup_.Boxes->Count();
                mostBoxes_ = std::max(mostBoxes_, boxesAtEnd_);
            }
        } else if (setup_.Players > 0) {
            // Steady traffic first, then every player registers at once.
            Pump(start + std::chrono::seconds(1));
            const double burstCpuBefore = pid > 0 ? ProcessCpuSeconds(pid) : 0;
            burstStartNs_ = RealNowNs();
            burstFirstBatch_ = batch_;
            const int sideCount = 3;
            for (std::size_t i = 0, n = 0; i < peers_.size(); ++i) {
                if (peers_[i].Kind == PeerKind::Player) {
                    char callsign[32];
                    std::snprintf(callsign, sizeof callsign, "VALIDR%dP%04zu", static_cast<int>(n % sideCount), n + 1);
                    SendAll(peers_[i].Fd, std::string(callsign) + '\0');
                    ++n;
                }
            }
            const auto burstLimit = Clock::now() + std::chrono::seconds(120);
            while (answered_ < setup_.Players && Clock::now() < burstLimit) {
                Pump(Clock::now() + milliseconds(5));
                if (Clock::now() >= nextSample && pid > 0) {
                    rss.push_back(ProcessMemoryKb(pid, "VmRSS"));
                    nextSample += std::chrono::seconds(1);
                }
            }
            // The batches sent while the answers went out must have arrived too.
            burstLastBatch_ = batch_;
            f.BurstCpuMs = pid > 0 ? (ProcessCpuSeconds(pid) - burstCpuBefore) * 1000.0 : 0;
            measureEnd_ = batch_;
            Pump(Clock::now() + std::chrono::seconds(2));
        } else {
            const auto end =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(setup_.Seconds));
            while (Clock::now() < end) {
                Pump(std::min(end, Clock::now() + milliseconds(50)));
                if (Clock::now() >= nextSample && pid > 0) {
                    rss.push_back(ProcessMemoryKb(pid, "VmRSS"));
                    nextSample += std::chrono::seconds(1);
                }
            }
            lastMeasured_ = batch_;
            measureEnd_ = batch_;
            // The last batches still on their way.
            Pump(Clock::now() + milliseconds(500));
        }
        f.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
        f.CpuSeconds = pid > 0 ? ProcessCpuSeconds(pid) - cpuBefore : 0;
        if (pid > 0) {
            f.PeakRssKb = ProcessMemoryKb(pid, "VmHWM");
            f.LastRssKb = rss.empty() ? ProcessMemoryKb(pid, "VmRSS") : rss.back();
        }
        if (silent_ >= 0) {
            char probe;
            const ssize_t r = ::recv(silent_, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
            f.NonReader = r == 0 || (r < 0 && errno == ECONNRESET) ? "dropped" : "connected";
            ::close(silent_);
        }

        f.Ok = true;
        f.Delivered = delivered_;
        f.P50 = Percentile(latenciesMs_, 50);
        f.P90 = Percentile(latenciesMs_, 90);
        f.P99 = Percentile(latenciesMs_, 99);
        f.Max = Percentile(latenciesMs_, 100);
        if (!setup_.Hostile.empty()) {
            f.Batches = burstLastBatch_ - burstFirstBatch_;
            f.Expected = static_cast<std::size_t>(f.Batches) * static_cast<std::size_t>(setup_.Displays);
            // A batch that a display never received counts with its age at the end of the round.
            std::vector<double> delays = latenciesMs_;
            const std::int64_t now = RealNowNs();
            for (int b = burstFirstBatch_; b < burstLastBatch_; ++b) {
                const auto arrivals = arrivalsByBatch_.find(b);
                const int missing = setup_.Displays - (arrivals != arrivalsByBatch_.end() ? arrivals->second : 0);
                delays.insert(delays.end(), static_cast<std::size_t>(std::max(0, missing)),
                              static_cast<double>(now - sentNs_.at(b)) / 1e6);
            }
            f.P99 = Percentile(delays, 99);
            f.BurstBatches = f.Batches;
            f.MaxBurstDelayMs = BurstDelay();
            f.MostBoxes = mostBoxes_;
            f.BoxesAtEnd = boxesAtEnd_;
            f.DisplayGot = DisplayGot();
            f.FloodBytes = floodBytes_;
            f.FloodDrops = floodDrops_;
        } else if (setup_.Players > 0) {
            f.Batches = burstLastBatch_ - burstFirstBatch_;
            f.Expected = static_cast<std::size_t>(f.Batches) * static_cast<std::size_t>(setup_.Displays);
            f.Answered = answered_;
            f.PlayerMessages = playerMessages_;
            f.LastAnswerMs = lastAnswerMs_;
            f.BurstBatches = f.Batches;
            f.MaxBurstDelayMs = BurstDelay();
        } else {
            f.Batches = lastMeasured_ - firstMeasured_;
            f.Expected = static_cast<std::size_t>(f.Batches) * static_cast<std::size_t>(setup_.Displays);
        }
        return f;
    }

private:
    int Add(int fd, PeerKind kind)
    {
        if (fd < 0) {
            return -1;
        }
        SetNonBlocking(fd);
        if (kind == PeerKind::Display) {
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        }
        Peer p;
        p.Fd = fd;
        p.Kind = kind;
        peers_.push_back(std::move(p));
        epoll_event e{};
        e.events = kind == PeerKind::Flooder ? EPOLLOUT : EPOLLIN;
        e.data.u64 = peers_.size() - 1;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
        return static_cast<int>(peers_.size() - 1);
    }

    void Attack()
    {
        if (setup_.Hostile == "toolat") {
            for (Peer& p : peers_) {
                if (p.Kind == PeerKind::Hostile) {
                    SendAll(p.Fd, std::string("TOOLAT") + '\0');
                }
            }
        } else if (setup_.Hostile == "callsign") {
            const int fd = Connect(target_.Validator);
            SendAll(fd, "VALIDR1" + std::string(LongCallsignBytes, 'A') + '\0' + "TOOLAT" + '\0');
            Add(fd, PeerKind::Hostile);
        } else if (setup_.Hostile == "flood") {
            for (std::size_t i = 0; i < FloodChunkRequests; ++i) {
                floodChunk_ += std::string("GETLST1") + '\0';
            }
            flooding_ = true;
            Add(Connect(target_.Validator, 4096), PeerKind::Flooder);
        }
    }

    // The hostile peers leave.
    void EndAttack()
    {
        flooding_ = false;
        attacking_ = false;
        for (Peer& p : peers_) {
            if ((p.Kind == PeerKind::Hostile || p.Kind == PeerKind::Flooder) && p.Fd >= 0) {
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, p.Fd, nullptr);
                ::close(p.Fd);
                p.Fd = -1;
            }
        }
    }

    // Sends as many requests as the system takes now; a connection the server dropped is made again.
    void Flood(std::size_t index)
    {
        Peer& peer = peers_[index];
        if (!flooding_ || peer.Fd < 0) {
            return;
        }
        const ssize_t n = ::send(peer.Fd, floodChunk_.data() + floodOffset_, floodChunk_.size() - floodOffset_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            floodBytes_ += static_cast<std::uint64_t>(n);
            floodOffset_ = (floodOffset_ + static_cast<std::size_t>(n)) % floodChunk_.size();
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, peer.Fd, nullptr);
        ::close(peer.Fd);
        ++floodDrops_;
        floodOffset_ = 0;
        peer.Fd = Connect(target_.Validator, 4096);
        if (peer.Fd >= 0) {
            SetNonBlocking(peer.Fd);
            epoll_event e{};
            e.events = EPOLLOUT;
            e.data.u64 = index;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, peer.Fd, &e);
        }
    }

    // What the first display (of both sides) received besides the AI batches while the hostile peers acted
    // (before they leave).
    std::string DisplayGot() const
    {
        for (const Peer& p : peers_) {
            if (p.Kind != PeerKind::Display) {
                continue;
            }
            if (p.Others.empty()) {
                return "nothing";
            }
            std::string text;
            for (const auto& [word, count] : p.Others) {
                text += (text.empty() ? "" : " ") + word + " x" + std::to_string(count);
            }
            return text + ", largest " + std::to_string(p.LargestOther) + " B";
        }
        return "-";
    }

    bool AllDisplaysServed() const
    {
        return std::all_of(peers_.begin(), peers_.end(),
                           [](const Peer& p) { return p.Kind != PeerKind::Display || p.LastBatch >= 0; });
    }

    void SendBatch()
    {
        char name[16];
        std::snprintf(name, sizeof name, "L%07d", batch_);
        std::string message = "AIUPDT0" + Record(name, batch_);
        for (int a = 2; a <= setup_.Aircraft; ++a) {
            message += Record("AC" + std::to_string(a), batch_);
        }
        message.push_back('\0');
        sentNs_[batch_] = RealNowNs();
        SendAll(peers_[static_cast<std::size_t>(reader_)].Fd, message);
        ++batch_;
    }

    // Sends the batches that are due and reads whatever arrives, until the deadline.
    void Pump(Clock::time_point until)
    {
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / setup_.RateHz));
        if (nextBatch_ == Clock::time_point{}) {
            nextBatch_ = Clock::now();
        }
        epoll_event events[512];
        for (;;) {
            const auto now = Clock::now();
            if (now >= nextBatch_) {
                SendBatch();
                nextBatch_ += period;
                // A tool that fell behind does not send a burst of catch-up batches.
                if (nextBatch_ < now) {
                    nextBatch_ = now + period;
                }
            }
            if (now >= until) {
                return;
            }
            auto wake = std::min(until, nextBatch_);
            if (setup_.Boxes != nullptr && watching_) {
                wake = std::min(wake, nextBoxSample_);
            }
            const auto waitMs = std::chrono::duration_cast<milliseconds>(wake - now).count();
            const int n = ::epoll_wait(epoll_, events, 512, static_cast<int>(std::max<long long>(0, waitMs)));
            for (int i = 0; i < n; ++i) {
                const std::size_t index = events[i].data.u64;
                if (peers_[index].Kind == PeerKind::Flooder) {
                    Flood(index);
                } else {
                    Read(peers_[index]);
                }
            }
            if (setup_.Boxes != nullptr && watching_ && Clock::now() >= nextBoxSample_) {
                mostBoxes_ = std::max(mostBoxes_, setup_.Boxes->Count());
                nextBoxSample_ = Clock::now() + milliseconds(50);
            }
        }
    }

    void Read(Peer& peer)
    {
        char buffer[65536];
        char control[256];
        iovec io{buffer, sizeof buffer};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(peer.Fd, &m, 0);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, peer.Fd, nullptr);
            }
            return;
        }
        std::int64_t arrivedNs = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                arrivedNs = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
            }
        }
        if (arrivedNs == 0) {
            arrivedNs = RealNowNs();
        }
        if (peer.Kind == PeerKind::Reader || peer.Kind == PeerKind::Hostile) {
            return; // keepalives, and whatever the hostile peers are told
        }
        peer.Pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nul; (nul = peer.Pending.find('\0', start)) != std::string::npos; start = nul + 1) {
            const char* message = peer.Pending.data() + start;
            const std::size_t length = nul - start;
            if (peer.Kind == PeerKind::Display && attacking_ &&
                (length < 6 || std::memcmp(message, "AILOCA", 6) != 0)) {
                ++peer.Others[std::string(message, std::min<std::size_t>(6, length))];
                peer.LargestOther = std::max(peer.LargestOther, length + 1);
            }
            if (peer.Kind == PeerKind::Display && length >= 7 && std::memcmp(message, "AILOCAL", 7) == 0) {
                const int number = std::atoi(message + 7);
                peer.LastBatch = number;
                const auto it = sentNs_.find(number);
                if (measuring_ && it != sentNs_.end() && number >= firstMeasured_ && number < measureEnd_) {
                    const double ms = static_cast<double>(arrivedNs - it->second) / 1e6;
                    latenciesMs_.push_back(ms);
                    ++delivered_;
                    double& worst = worstByBatch_[number];
                    worst = std::max(worst, ms);
                    ++arrivalsByBatch_[number];
                }
            } else if (peer.Kind == PeerKind::Player && length >= 6 &&
                       (std::memcmp(message, "PLSNEW", 6) == 0 || std::memcmp(message, "VALCID", 6) == 0)) {
                ++playerMessages_;
            }
            if (peer.Kind == PeerKind::Player && !peer.Answered && length >= 6 &&
                std::memcmp(message, "VALCID", 6) == 0) {
                peer.Answered = true;
                ++answered_;
                lastAnswerMs_ = static_cast<double>(RealNowNs() - burstStartNs_) / 1e6;
            }
        }
        peer.Pending.erase(0, start);
    }

    // The largest delay of a batch sent during the burst: its slowest display, or, for a batch that some
    // display never received, the time from its send to the end of the round.
    double BurstDelay() const
    {
        const std::int64_t now = RealNowNs();
        double worst = 0;
        for (int b = burstFirstBatch_; b < burstLastBatch_; ++b) {
            const auto arrivals = arrivalsByBatch_.find(b);
            const auto slowest = worstByBatch_.find(b);
            if (arrivals == arrivalsByBatch_.end() || arrivals->second < setup_.Displays) {
                worst = std::max(worst, static_cast<double>(now - sentNs_.at(b)) / 1e6);
            } else {
                worst = std::max(worst, slowest->second);
            }
        }
        return worst;
    }

    Endpoint target_;
    RoundSetup setup_;
    int epoll_ = -1;
    std::vector<Peer> peers_;
    int reader_ = -1;
    int silent_ = -1;
    int batch_ = 0;
    Clock::time_point nextBatch_{};
    std::map<int, std::int64_t> sentNs_;
    bool measuring_ = false;
    int firstMeasured_ = 0;
    int lastMeasured_ = 0;
    int measureEnd_ = std::numeric_limits<int>::max();
    std::vector<double> latenciesMs_;
    std::size_t delivered_ = 0;
    std::map<int, double> worstByBatch_;
    std::map<int, int> arrivalsByBatch_;
    int answered_ = 0;
    std::size_t playerMessages_ = 0;
    double lastAnswerMs_ = -1;
    std::int64_t burstStartNs_ = 0;
    int burstFirstBatch_ = 0;
    int burstLastBatch_ = 0;
    // Hostile cases.
    bool watching_ = false;  // the boxes are sampled
    bool attacking_ = false; // the displays' messages are counted
    Clock::time_point nextBoxSample_{};
    int mostBoxes_ = -1;
    int boxesAtEnd_ = -1;
    bool flooding_ = false;
    std::string floodChunk_;
    std::size_t floodOffset_ = 0;
    std::uint64_t floodBytes_ = 0;
    int floodDrops_ = 0;
};

// Runs one round against the server (started for it, or already running) or a running relay.
Figures Measure(const Options& o, const std::optional<Endpoint>& running, const RoundSetup& setup)
{
    if (running) {
        Figures f = Round(*running, setup).Run();
        // Let the relay see every connection of the round go before the next one.
        std::this_thread::sleep_for(milliseconds(1000));
        return f;
    }
    StartedServer server(o.Server, o.DebugLog);
    const std::optional<Endpoint> e = server.Start();
    if (!e) {
        return {};
    }
    Figures f = Round(*e, setup).Run();
    server.Stop();
    f.LogLines = server.Log().Lines;
    f.LogPlayerArrivals = server.Log().PlayerArrivals;
    f.LogSentToPlayers = server.Log().SentToPlayers;
    f.LogWhole = server.Log().Whole;
    return f;
}

// One hostile case against a server started for it with its real message boxes.
Figures MeasureHostile(const Options& o, const RoundSetup& setup)
{
    StartedServer server(o.Server, o.DebugLog || setup.Hostile == "flood", true);
    const std::optional<Endpoint> e = server.Start();
    if (!e) {
        return {};
    }
    Figures f = Round(*e, setup).Run();
    server.Stop();
    f.LogBytes = server.LogBytes();
    return f;
}

std::string Bytes(std::uint64_t bytes)
{
    char text[32];
    if (bytes >= (std::uint64_t{1} << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    }
    return text;
}

std::string LoadAverage()
{
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

double MicrosPerMessage(const Figures& f)
{
    return f.Delivered > 0 ? f.CpuSeconds * 1e6 / static_cast<double>(f.Delivered) : 0;
}

void PrintRow(const char* name, int displays, const Figures& f)
{
    if (!f.Ok) {
        std::printf("%8d  %-9s  (failed)\n", displays, name);
        return;
    }
    std::printf("%8d  %-9s %8.2f %8.2f %8.2f %8.2f  %9.2f %7.1f  %8zu/%-8zu %9.1f  %s\n", displays, name, f.P50, f.P90,
                f.P99, f.Max, MicrosPerMessage(f), f.Seconds > 0 ? 100.0 * f.CpuSeconds / f.Seconds : 0.0, f.Delivered,
                f.Expected, f.PeakRssKb > 0 ? static_cast<double>(f.PeakRssKb) / 1024.0 : 0.0, f.NonReader.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    o.Server = (std::filesystem::path(argv[0]).parent_path() / "dunmarle").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--server") {
            o.Server = value;
        } else if (key == "--relay" || key == "--baseline") {
            const std::optional<Endpoint> e = ParseEndpoint(value);
            if (!e) {
                std::fprintf(stderr, "%s wants AWACS_PORT:MOLVY_PORT[:VALIDATOR_PORT][@PID]\n", key.c_str());
                return 2;
            }
            (key == "--relay" ? o.Relay : o.Baseline) = e;
        } else if (key == "--displays") {
            o.Displays = ParseList(value);
        } else if (key == "--aircraft") {
            o.Aircraft = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--rate") {
            o.RateHz = std::max(0.1, std::atof(value.c_str()));
        } else if (key == "--seconds") {
            o.Seconds = std::max(1.0, std::atof(value.c_str()));
        } else if (key == "--players") {
            o.Players = std::clamp(std::atoi(value.c_str()), 0, 3000);
        } else if (key == "--burst-displays") {
            o.BurstDisplays = std::clamp(std::atoi(value.c_str()), 1, 3000);
        } else if (key == "--debug-log") {
            o.DebugLog = std::atoi(value.c_str()) != 0;
        } else if (key == "--hostile") {
            std::stringstream in(value == "all" ? std::string("toolat,callsign,flood") : value);
            for (std::string part; std::getline(in, part, ',');) {
                if (part != "toolat" && part != "callsign" && part != "flood") {
                    std::fprintf(stderr, "--hostile takes toolat, callsign, flood or all\n");
                    return 2;
                }
                o.Hostile.push_back(part);
            }
        } else if (key == "--hostile-seconds") {
            o.HostileSeconds = std::max(1.0, std::atof(value.c_str()));
        } else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (o.Relay && !o.Hostile.empty()) {
        std::fprintf(stderr, "--hostile needs the server started here (not --relay)\n");
        return 2;
    }
    if (o.Relay && o.Players > 0 && o.Relay->Validator == 0) {
        std::fprintf(stderr, "--players needs the validator port of the relay (AWACS:MOLVY:VALIDATOR)\n");
        return 2;
    }
    int most = o.Players + o.BurstDisplays + TooLateConnections;
    for (int d : o.Displays) {
        most = std::max(most, d);
    }
    RaiseOwnFileLimit(static_cast<rlim_t>(most) + 256);
    ::signal(SIGPIPE, SIG_IGN);

    std::printf("relay load: %d AI at %.1f Hz, %.0f s per round%s; machine load (1, 5, 15 min): %s\n", o.Aircraft,
                o.RateHz, o.Seconds, o.DebugLog ? ", the server's debug log on" : "", LoadAverage().c_str());
    std::printf("%8s  %-9s %8s %8s %8s %8s  %9s %7s  %17s %9s  %s\n", "displays", "relay", "p50 ms", "p90 ms", "p99 ms",
                "max ms", "CPU us/msg", "CPU %", "delivered", "peak MiB", "non-reader");
    struct Row {
        int Displays;
        Figures Server;
        Figures Baseline;
    };
    std::vector<Row> rows;
    for (int displays : o.Displays) {
        RoundSetup setup;
        setup.Displays = displays;
        setup.Aircraft = o.Aircraft;
        setup.RateHz = o.RateHz;
        setup.Seconds = o.Seconds;
        Row row{displays, Measure(o, o.Relay, setup), {}};
        PrintRow("dunmarle", displays, row.Server);
        if (o.Baseline) {
            row.Baseline = Measure(o, o.Baseline, setup);
            PrintRow("baseline", displays, row.Baseline);
            if (row.Baseline.Ok && row.Baseline.P99 > 0) {
                std::printf("%8s  p99 dunmarle / baseline: %.2f (target 1.2 at most)\n", "",
                            row.Server.P99 / row.Baseline.P99);
            }
        }
        std::fflush(stdout);
        rows.push_back(row);
    }
    if (rows.size() >= 2) {
        const Row& first = rows.front();
        const Row& last = rows.back();
        const auto flat = [](const Figures& a, const Figures& b) {
            return MicrosPerMessage(a) > 0 ? MicrosPerMessage(b) / MicrosPerMessage(a) : 0.0;
        };
        std::printf("CPU per delivered message, %d displays against %d: dunmarle %.2fx", last.Displays, first.Displays,
                    flat(first.Server, last.Server));
        if (o.Baseline) {
            std::printf(", baseline %.2fx", flat(first.Baseline, last.Baseline));
        }
        std::printf(" (target 1.5x at most)\n");
    }

    if (o.Players > 0) {
        RoundSetup setup;
        setup.Displays = o.BurstDisplays;
        setup.Players = o.Players;
        setup.Aircraft = o.Aircraft;
        setup.RateHz = o.RateHz;
        std::printf("\nregistration burst: %d validator players at once, %d displays receiving the AI; machine load: "
                    "%s\n",
                    o.Players, o.BurstDisplays, LoadAverage().c_str());
        const Figures f = Measure(o, o.Relay, setup);
        if (f.Ok) {
            std::printf("dunmarle: answered %d of %d, last answer after %.1f ms (server CPU %.0f ms); AI batches "
                        "during the burst: %d, largest delay %.1f ms (target 100 at most), p99 %.2f ms\n",
                        f.Answered, o.Players, f.LastAnswerMs, f.BurstCpuMs, f.BurstBatches, f.MaxBurstDelayMs, f.P99);
            if (o.DebugLog && !o.Relay) {
                std::printf("debug log: %zu lines%s; arrivals from players %zu (registrations %d); lines of "
                            "registration notices sent to players %zu, notices the players received %zu\n",
                            f.LogLines, f.LogWhole ? "" : " (a line without its end)", f.LogPlayerArrivals, o.Players,
                            f.LogSentToPlayers, f.PlayerMessages);
            }
        } else {
            std::printf("dunmarle: (failed)\n");
        }
        if (o.Baseline) {
            // The reference relay has no validator listener: the same AI load, for comparison, without players.
            RoundSetup plain = setup;
            plain.Players = 0;
            plain.Seconds = std::max(3.0, f.LastAnswerMs / 1000.0 + 2.0);
            const Figures b = Measure(o, o.Baseline, plain);
            if (b.Ok) {
                std::printf("baseline: no validator listener; the same AI load for %.0f s: largest delay %.1f ms, p99 "
                            "%.2f ms\n",
                            plain.Seconds, b.Max, b.P99);
            }
        }
    }
    if (!o.Hostile.empty()) {
        BoxCounter boxes;
        std::printf("\nhostile validator players, %d displays receiving the AI; message boxes %s; machine load: %s\n",
                    o.BurstDisplays, boxes.Works() ? "counted on the X server" : "not counted (no DISPLAY)",
                    LoadAverage().c_str());
        std::printf("%-9s %13s %10s %10s %10s  %-14s %s\n", "case", "boxes most/end", "AI p99 ms", "AI max ms",
                    "log files", "flood", "a display got besides the AI");
        for (const std::string& hostile : o.Hostile) {
            RoundSetup setup;
            setup.Displays = o.BurstDisplays;
            setup.Aircraft = o.Aircraft;
            setup.RateHz = o.RateHz;
            setup.Hostile = hostile;
            setup.HostileSeconds = o.HostileSeconds > 0 ? o.HostileSeconds : (hostile == "flood" ? 10.0 : 3.0);
            setup.Boxes = boxes.Works() ? &boxes : nullptr;
            const Figures f = MeasureHostile(o, setup);
            if (!f.Ok) {
                std::printf("%-9s (failed)\n", hostile.c_str());
                continue;
            }
            char boxText[32];
            std::snprintf(boxText, sizeof boxText, "%d / %d", f.MostBoxes, f.BoxesAtEnd);
            const std::string flood =
                hostile == "flood" ? Bytes(f.FloodBytes) + ", " + std::to_string(f.FloodDrops) + " drops" : "-";
            std::printf("%-9s %13s %10.2f %10.1f %10s  %-14s %s\n", hostile.c_str(), boxes.Works() ? boxText : "n/a",
                        f.P99, f.MaxBurstDelayMs, Bytes(f.LogBytes).c_str(), flood.c_str(), f.DisplayGot.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("machine load at the end (1, 5, 15 min): %s\n", LoadAverage().c_str());
    return 0;
}
