#include "tests/support/FreePorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// The ports are drawn from Lowest up to below Above (or the kernel's own range, where that starts lower).
// Above 20000 the demo's load bench draws its own ports, and the kernel hands out its own from its range
// (32768 by default): neither takes part in the locks.
constexpr int Lowest = 10000;
constexpr int Above = 20000;

// The lowest port of the kernel's range for ports it hands out by itself, or 0 where the range cannot be read.
int FirstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low ? low : 0;
}

// One past the highest port drawn.
int DrawnBelow()
{
    const int ephemeral = FirstEphemeralPort();
    return ephemeral > Lowest ? std::min(ephemeral, Above) : Above;
}

// Whether a socket binds to the port on every address, as a server listens.
bool Bindable(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The owner and mode of what stands at a path, for a message.
std::string OwnerAndMode(const struct stat& info)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "user " + std::to_string(info.st_uid) + "'s, with mode " + mode;
}

// Why what stands at path (info, from lstat) is no folder this user can keep lock files in; empty where it is one.
std::string UnusableFolder(const std::filesystem::path& path, const struct stat& info)
{
    if (S_ISLNK(info.st_mode)) {
        return path.string() + " is a symbolic link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return path.string() + " is not a folder";
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return path.string() + " is " + OwnerAndMode(info) + ", and this user cannot make files in it";
    }
    return {};
}

// Why the shared folder cannot be used; empty where it can. It is made where it is missing, open to all with the
// sticky bit (nobody removes another's lock file); one of this user's that a run under a narrower umask made is
// opened to all again.
std::string SharedFolderProblem(const std::filesystem::path& path)
{
    if (::mkdir(path.c_str(), 01777) == 0) {
        ::chmod(path.c_str(), 01777); // the process's umask took bits off
    } else if (errno != EEXIST) {
        return path.string() + " cannot be made: " + std::strerror(errno);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return path.string() + ": " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 01777 &&
        ::chmod(path.c_str(), 01777) == 0) {
        info.st_mode = (info.st_mode & ~07777) | 01777;
    }
    return UnusableFolder(path, info);
}

// Why this user's own folder cannot be used; empty where it can. It is made where it is missing, and must be a
// folder of this user's.
std::string UserFolderProblem(const std::filesystem::path& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return path.string() + " cannot be made: " + std::strerror(errno);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return path.string() + ": " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode) && info.st_uid != ::geteuid()) {
        return path.string() + " is " + OwnerAndMode(info);
    }
    return UnusableFolder(path, info);
}

// The folder this process's lock files are in, chosen once; a folder of the process's own is removed at its end.
class LockFolderInUse {
public:
    static const LockFolderInUse& Instance()
    {
        static const LockFolderInUse folder;
        return folder;
    }

    const std::filesystem::path& Path() const { return choice_.Folder; }

    ~LockFolderInUse()
    {
        if (choice_.OwnFolder) {
            std::error_code ignored;
            std::filesystem::remove_all(choice_.Folder, ignored);
        }
    }
    LockFolderInUse(const LockFolderInUse&) = delete;
    LockFolderInUse& operator=(const LockFolderInUse&) = delete;

private:
    LockFolderInUse() : choice_(ChoosePortLockFolder(PortLockFolder()))
    {
        if (!choice_.Why.empty()) {
            std::fprintf(stderr, "FreePorts: %s, so the ports are locked in %s, which %s\n", choice_.Why.c_str(),
                         choice_.Folder.c_str(),
                         choice_.OwnFolder ? "no other process shares" : "only this user's tests share");
        }
    }

    PortLockFolderChoice choice_;
};

// The locks this process holds: those drawn inside a test are given back at that test's end, those drawn
// outside one (a suite's set-up) at the end of the suite, any others with the process.
class HeldPorts : public ::testing::EmptyTestEventListener {
public:
    static HeldPorts& Instance()
    {
        // GoogleTest owns the listener once appended.
        static HeldPorts* const held = [] {
            auto* listener = new HeldPorts;
            ::testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return *held;
    }

    void Keep(int fd)
    {
        (::testing::UnitTest::GetInstance()->current_test_info() != nullptr ? test_ : suite_).push_back(fd);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { Release(test_); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { Release(suite_); }

private:
    static void Release(std::vector<int>& fds)
    {
        for (const int fd : fds) {
            ::close(fd);
        }
        fds.clear();
    }

    std::vector<int> test_;
    std::vector<int> suite_;
};

// What stood in the way of the ports passed over because their lock file could not be opened.
struct Unopened {
    int Count = 0;
    std::string Last;

    std::string Said() const
    {
        return Count == 0 ? std::string()
                          : "; " + std::to_string(Count) + " lock files could not be opened, the last: " + Last;
    }
};

// The port locked and free on every address: the lock's descriptor, or -1.
int Take(int port, Unopened& unopened)
{
    const PortLock lock = LockPortFile(LockFolderInUse::Instance().Path(), port);
    if (lock.Fd < 0) {
        if (!lock.Held) {
            ++unopened.Count;
            unopened.Last = lock.Why;
        }
        return -1;
    }
    if (!Bindable(port)) {
        ::close(lock.Fd);
        return -1;
    }
    return lock.Fd;
}

std::mt19937& Random()
{
    static std::mt19937 random(std::random_device{}());
    return random;
}

void Close(const std::vector<int>& fds)
{
    for (const int fd : fds) {
        ::close(fd);
    }
}

} // namespace

std::filesystem::path PortLockFolder()
{
    return "/tmp/halvern-test-ports";
}

PortLockFolderChoice ChoosePortLockFolder(const std::filesystem::path& shared)
{
    PortLockFolderChoice choice;
    choice.Why = SharedFolderProblem(shared);
    if (choice.Why.empty()) {
        choice.Folder = shared;
        return choice;
    }
    const std::filesystem::path mine = shared.string() + "-" + std::to_string(::geteuid());
    const std::string notMine = UserFolderProblem(mine);
    if (notMine.empty()) {
        choice.Folder = mine;
        return choice;
    }
    choice.Why += " and " + notMine;
    std::string own = shared.string() + "-XXXXXX";
    if (::mkdtemp(own.data()) == nullptr) {
        throw std::runtime_error("no folder for the port locks: " + choice.Why + ", and none can be made (" +
                                 std::strerror(errno) + ")");
    }
    choice.Folder = own;
    choice.OwnFolder = true;
    return choice;
}

std::filesystem::path PortLockFolderInUse()
{
    return LockFolderInUse::Instance().Path();
}

PortLock LockPortFile(const std::filesystem::path& folder, int port)
{
    const std::string path = (folder / std::to_string(port)).string();
    // Read-only, which is all flock needs; never through a link, and never waiting on a named pipe.
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    PortLock lock;
    int error = 0;
    // Opened without O_CREAT where it is: with O_CREAT, the file of another user in a sticky folder is refused
    // where fs.protected_regular is on. Made with O_EXCL where it is not; where another process made it
    // meanwhile, it is opened as it is.
    for (int attempt = 0; attempt < 3 && lock.Fd < 0; ++attempt) {
        lock.Fd = ::open(path.c_str(), Flags);
        error = errno;
        if (lock.Fd >= 0 || error != ENOENT) {
            break;
        }
        lock.Fd = ::open(path.c_str(), Flags | O_CREAT | O_EXCL, 0644);
        error = errno;
        if (lock.Fd >= 0) {
            ::fchmod(lock.Fd, 0644); // every user's tests read it, whatever this process's umask
        } else if (error != EEXIST) {
            break;
        }
    }
    if (lock.Fd < 0) {
        lock.Why = path + ": " + std::strerror(error);
        return lock;
    }
    struct stat info {};
    if (::fstat(lock.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(lock.Fd);
        lock.Fd = -1;
        lock.Why = path + " is no plain file";
        return lock;
    }
    if (::flock(lock.Fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(lock.Fd);
        lock.Fd = -1;
        lock.Held = error == EWOULDBLOCK;
        lock.Why = path + ": " + std::strerror(error);
    }
    return lock;
}

std::vector<int> FreePorts(std::size_t count)
{
    const int below = DrawnBelow();
    std::uniform_int_distribution<int> draw(Lowest, below - 1);
    std::vector<int> locks;
    std::vector<int> ports;
    Unopened unopened;
    // A port drawn twice is locked already by this draw, so it is not taken again.
    for (int tries = 0; ports.size() < count && tries < 5000; ++tries) {
        const int port = draw(Random());
        const int lock = Take(port, unopened);
        if (lock >= 0) {
            locks.push_back(lock);
            ports.push_back(port);
        }
    }
    if (ports.size() < count) {
        Close(locks);
        throw std::runtime_error("no free port between " + std::to_string(Lowest) + " and " +
                                 std::to_string(below - 1) + " that no other test holds (locks in " +
                                 PortLockFolderInUse().string() + unopened.Said() + ")");
    }
    for (const int lock : locks) {
        HeldPorts::Instance().Keep(lock);
    }
    return ports;
}

int FreePort()
{
    return FreePorts(1).front();
}

int FreeConsecutivePorts(std::size_t count, int apartFrom)
{
    const int n = static_cast<int>(count);
    const int below = DrawnBelow();
    std::uniform_int_distribution<int> draw(Lowest, below - n);
    Unopened unopened;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int first = draw(Random());
        if (apartFrom != 0 && first > apartFrom - n && first < apartFrom + n) {
            continue;
        }
        std::vector<int> locks;
        for (int port = first; port < first + n; ++port) {
            const int lock = Take(port, unopened);
            if (lock < 0) {
                break;
            }
            locks.push_back(lock);
        }
        if (locks.size() == count) {
            for (const int lock : locks) {
                HeldPorts::Instance().Keep(lock);
            }
            return first;
        }
        Close(locks);
    }
    return 0;
}
