// The fixtures that tests running at once share through the machine: the ports drawn for servers, the
// silent displays, and the environment every test gets (no session bus).
#include "tests/harness/ChildProcess.h"
#include "tests/support/FreePorts.h"
#include "tests/support/UnservedDisplay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether another process could take the port's lock now (a fresh open of its lock file, flock without waiting).
bool LockFree(int port)
{
    const std::string path = (PortLockFolderInUse() / std::to_string(port)).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// What another test program draws meanwhile: many single ports and a few runs of four.
std::vector<int> DrawMany()
{
    std::vector<int> drawn = FreePorts(200);
    for (int i = 0; i < 20; ++i) {
        const int first = FreeConsecutivePorts(4);
        for (int port = first; port < first + 4 && first != 0; ++port) {
            drawn.push_back(port);
        }
    }
    return drawn;
}

} // namespace

// Ports drawn here are free on every address, all different, and held: another process finds each one's lock
// taken, and whatever it draws meanwhile (single ports, runs of consecutive ports) is none of them.
TEST(FreePorts, APortDrawnIsHeldFromEveryOtherProcessWhileItsTestRuns)
{
    std::vector<int> mine = FreePorts(40);
    const int first = FreeConsecutivePorts(4);
    ASSERT_NE(first, 0) << "no four consecutive ports";
    for (int port = first; port < first + 4; ++port) {
        mine.push_back(port);
    }
    const int apart = FreeConsecutivePorts(4, first);
    ASSERT_NE(apart, 0);
    EXPECT_TRUE(apart <= first - 4 || apart >= first + 4) << apart << " is within four of " << first;
    EXPECT_EQ(std::set<int>(mine.begin(), mine.end()).size(), mine.size()) << "a port was drawn twice";

    for (const int port : mine) {
        EXPECT_FALSE(LockFree(port)) << "port " << port << " is not held";
        // Free on every address now: a socket of this test binds it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << port;
        ::close(fd);
    }

    // The same in a fresh process: nothing of this one's draws is shared with it but the lock files.
    const ChildRun theirs = InAnotherProcess(DrawMany);
    ASSERT_TRUE(theirs.Succeeded) << theirs.Why;
    ASSERT_EQ(theirs.Numbers.size(), 280U) << "the other process drew too few ports";
    for (const int port : theirs.Numbers) {
        EXPECT_EQ(std::find(mine.begin(), mine.end(), port), mine.end()) << "port " << port << " was drawn twice";
    }
}

// A silent display is chosen by binding its socket: where another test has bound the number this one found free
// (between its look and its bind), it takes the next one rather than going without; several made at once all
// differ, none takes a number another holds, and each takes connections.
TEST(SilentDisplay, ANumberTakenMeanwhileIsPassedOverAndEachOneMadeAtOnceDiffers)
{
    // Another test got there first: the number that looks free is bound now.
    const std::string looksFree = UnservedDisplay(1100, 1200);
    ASSERT_FALSE(looksFree.empty()) << "no display number is free on this machine";
    const std::string path = "/tmp/.X11-unix/X" + looksFree.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    const int other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), length), 0) << std::strerror(errno);

    // Found free by both, bound by the other first.
    const std::string next = UnservedDisplay(std::stoi(looksFree.substr(1)) + 1, 1200);
    ASSERT_FALSE(next.empty());
    const SilentDisplay second({std::stoi(looksFree.substr(1)), std::stoi(next.substr(1))});
    EXPECT_EQ(second.Name(), next) << "the number bound meanwhile was not passed over";

    std::vector<std::unique_ptr<SilentDisplay>> displays;
    std::set<std::string> names;
    for (int i = 0; i < 4; ++i) {
        displays.push_back(std::make_unique<SilentDisplay>());
        const std::string& name = displays.back()->Name();
        ASSERT_FALSE(name.empty()) << "display " << i << " went without its socket";
        EXPECT_NE(name, looksFree) << "a number another holds";
        EXPECT_TRUE(names.insert(name).second) << name << " was chosen twice";

        const std::string socketPath = "/tmp/.X11-unix/X" + name.substr(1);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::memcpy(to.sun_path + 1, socketPath.data(), socketPath.size());
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to),
                            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketPath.size())),
                  0)
            << name << " takes no connection";
        ::close(client);
    }
    ::close(other);
}

// Every test runs without a session bus, the same on every machine: the address is set (so libdbus starts none
// for an X display) and nothing can listen there.
TEST(TestEnvironment, NamesASessionBusThatNobodyServes)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr) << "no address: libdbus starts a bus of its own where dbus-x11 is installed";
    const std::string address = bus;
    const std::string prefix = "unix:path=";
    ASSERT_EQ(address.rfind(prefix, 0), 0U) << address;
    const std::string path = address.substr(prefix.size());
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof to.sun_path);
    std::memcpy(to.sun_path, path.data(), path.size());
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int connected = ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int error = errno;
    EXPECT_NE(connected, 0) << path << " is served";
    // Below a file that is no folder: nobody can make the socket.
    EXPECT_EQ(error, ENOTDIR) << path << ": " << std::strerror(error);
    ::close(client);
}
