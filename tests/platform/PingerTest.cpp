#include "platform/Pinger.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Real echo requests go to loopback addresses only. Where the system forbids both unprivileged and raw ICMP the
// real tests are skipped with the reason; the fake covers what the server relies on.
class IcmpPingerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (IcmpPingAccess() == PingAccess::None) {
            GTEST_SKIP() << IcmpPingAccessText(PingAccess::None);
        }
        std::cout << IcmpPingAccessText(IcmpPingAccess()) << "\n";
    }
};

TEST_F(IcmpPingerTest, LoopbackAddressesAnswer)
{
    IcmpPinger pinger;
    std::map<std::string, PingResult> results;
    const std::vector<std::string> addresses{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    // All at once: each answer must reach its own request.
    for (const auto& a : addresses) {
        pinger.Ping(a, HangMs(), [&results, a](const PingResult& r) { results[a] = r; });
    }
    EXPECT_TRUE(results.empty()) << "answers come later, on the event loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == addresses.size(); }, HangMs()));
    for (const auto& a : addresses) {
        EXPECT_EQ(results[a].Status, IpSuccess) << a;
        EXPECT_GE(results[a].RoundTripMs, 0);
    }
}

TEST_F(IcmpPingerTest, AReplyAfterTheTimeoutCountsAsTimedOut)
{
    IcmpPinger pinger;
    std::optional<PingResult> result;
    pinger.Ping("127.0.0.1", 1, [&](const PingResult& r) { result = r; });
    // The reply is in long before the loop runs again, but the timeout has passed by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, HangMs()));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Status, IpReqTimedOut);
}

TEST(PingerTest, TextsThatAreNoAddressAreNotSent)
{
    IcmpPinger pinger;
    const std::vector<std::string> bad{"", "abc", "0.0.0.0", "255.255.255.255", "1.2.3.4.5", "300.1.1.1"};
    std::vector<PingResult> results;
    for (const auto& a : bad) {
        pinger.Ping(a, 5000, [&](const PingResult& r) { results.push_back(r); });
    }
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == bad.size(); }, HangMs()));
    for (const auto& r : results) {
        EXPECT_EQ(r.Status, PingNotSent);
        EXPECT_FALSE(r.Error.empty());
    }
}

TEST(PingerTest, DestroyingThePingerDropsWaitingRequests)
{
    int calls = 0;
    {
        IcmpPinger pinger;
        pinger.Ping("127.0.0.1", 5000, [&](const PingResult&) { ++calls; });
        pinger.Ping("nonsense", 5000, [&](const PingResult&) { ++calls; });
    }
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
}

TEST(PingerTest, FakeAnswersAndTimesOutTheRest)
{
    FakePinger pinger;
    pinger.SetAnswer("127.0.0.1", {IpSuccess, 3, {}});
    std::vector<int> statuses;
    pinger.Ping("127.0.0.1", 5000, [&](const PingResult& r) { statuses.push_back(r.Status); });
    pinger.Ping("10.1.2.3", 5000, [&](const PingResult& r) { statuses.push_back(r.Status); });
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 2; }, HangMs()));
    EXPECT_EQ(statuses, (std::vector<int>{IpSuccess, IpReqTimedOut}));
    EXPECT_EQ(pinger.Requests(), (std::vector<std::string>{"127.0.0.1", "10.1.2.3"}));
}

// Inside a private network namespace (a loopback interface and nothing else, so nothing can leave the machine)
// the test may set that namespace's own ping settings: this runs the unprivileged datagram socket even where the
// machine forbids it, and a real timeout from a loopback address that does not answer.
bool InPingNamespace()
{
    return std::getenv("HALVERN_PING_NETNS") != nullptr;
}

bool WriteProcSys(const char* name, const char* value)
{
    std::ofstream out(std::string("/proc/sys/") + name);
    out << value;
    return static_cast<bool>(out.flush());
}

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

PingResult PingAndWait(Pinger& pinger, const std::string& address, int timeoutMs)
{
    std::optional<PingResult> result;
    pinger.Ping(address, timeoutMs, [&](const PingResult& r) { result = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, HangMs()));
    return result.value_or(PingResult{});
}

TEST(PingNamespaceTest, DatagramSocketAndARealTimeout)
{
    if (!InPingNamespace()) {
        GTEST_SKIP() << "runs inside the namespace that RunsInAPrivateNetworkNamespace starts";
    }
    ASSERT_TRUE(BringLoopbackUp());
    ASSERT_TRUE(WriteProcSys("net/ipv4/ping_group_range", "0 2147483647"));
    ASSERT_EQ(IcmpPingAccess(), PingAccess::Datagram);
    IcmpPinger pinger;
    EXPECT_EQ(PingAndWait(pinger, "127.0.0.1", HangMs()).Status, IpSuccess);

    ASSERT_TRUE(WriteProcSys("net/ipv4/icmp_echo_ignore_all", "1"));
    EXPECT_EQ(PingAndWait(pinger, "127.0.0.1", 300).Status, IpReqTimedOut);
    // The raw socket waits for its own answer just the same.
    ASSERT_TRUE(WriteProcSys("net/ipv4/ping_group_range", "1 0"));
    ASSERT_EQ(IcmpPingAccess(), PingAccess::Raw);
    IcmpPinger raw;
    EXPECT_EQ(PingAndWait(raw, "127.0.0.1", 300).Status, IpReqTimedOut);
}

TEST(PingNamespaceTest, RunsInAPrivateNetworkNamespace)
{
    if (InPingNamespace()) {
        GTEST_SKIP();
    }
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (::geteuid() != 0 || unshare.isEmpty()) {
        GTEST_SKIP() << "a private network namespace needs root and unshare";
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_PING_NETNS", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, {"-n", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=PingNamespaceTest.DatagramSocketAndARealTimeout"});
    ASSERT_TRUE(child.waitForFinished(HangMs()));
    const std::string output = child.readAll().toStdString();
    if (output.find("unshare failed") != std::string::npos) {
        GTEST_SKIP() << "no network namespace here: " << output;
    }
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

} // namespace
