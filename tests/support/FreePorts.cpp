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

// The lock folder, made where it is missing: every user's tests share it, so it is open to all, with the
// sticky bit (nobody removes another's lock file). Throws where it cannot be used.
const std::filesystem::path& LockFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = PortLockFolder();
        if (::mkdir(path.c_str(), 01777) == 0) {
            ::chmod(path.c_str(), 01777); // the process's umask took bits off
        } else if (errno != EEXIST) {
            throw std::runtime_error("cannot make the port lock folder " + path.string() + ": " + std::strerror(errno));
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            throw std::runtime_error("the port lock folder " + path.string() + " is not a folder");
        }
        return path;
    }();
    return folder;
}

// The lock of the port, taken without waiting: its descriptor, or -1 where another process (or another
// draw of this one) holds it. A lock file is never removed: another process may have it open.
int LockPort(int port)
{
    const std::string path = (LockFolder() / std::to_string(port)).string();
    // Read-only: flock needs no more, so a lock file that another user made serves as well.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            throw std::runtime_error("cannot open the port lock file " + path + ": " + std::strerror(errno));
        }
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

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

// The port locked and free on every address: the lock's descriptor, or -1.
int Take(int port)
{
    const int lock = LockPort(port);
    if (lock < 0) {
        return -1;
    }
    if (!Bindable(port)) {
        ::close(lock);
        return -1;
    }
    return lock;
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

std::vector<int> FreePorts(std::size_t count)
{
    const int below = DrawnBelow();
    std::uniform_int_distribution<int> draw(Lowest, below - 1);
    std::vector<int> locks;
    std::vector<int> ports;
    // A port drawn twice is locked already by this draw, so it is not taken again.
    for (int tries = 0; ports.size() < count && tries < 5000; ++tries) {
        const int port = draw(Random());
        const int lock = Take(port);
        if (lock >= 0) {
            locks.push_back(lock);
            ports.push_back(port);
        }
    }
    if (ports.size() < count) {
        Close(locks);
        throw std::runtime_error("no free port between " + std::to_string(Lowest) + " and " +
                                 std::to_string(below - 1) + " that no other test holds");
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
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int first = draw(Random());
        if (apartFrom != 0 && first > apartFrom - n && first < apartFrom + n) {
            continue;
        }
        std::vector<int> locks;
        for (int port = first; port < first + n; ++port) {
            const int lock = Take(port);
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
