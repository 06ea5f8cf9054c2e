#include "platform/Pinger.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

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
        pinger.Ping(a, 5000, [&results, a](const PingResult& r) { results[a] = r; });
    }
    EXPECT_TRUE(results.empty()) << "answers come later, on the event loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == addresses.size(); }, 10000));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == bad.size(); }, 10000));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 2; }, 10000));
    EXPECT_EQ(statuses, (std::vector<int>{IpSuccess, IpReqTimedOut}));
    EXPECT_EQ(pinger.Requests(), (std::vector<std::string>{"127.0.0.1", "10.1.2.3"}));
}

} // namespace
