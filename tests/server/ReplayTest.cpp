// Replays a fixed corpus of hostile and odd inputs, then deterministic random bytes, through the framing
// and every channel's dispatcher. Run under the sanitizers, it finds memory faults; its own checks are
// the invariants that must hold whatever arrives.
#include "FakeRelayHost.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Hands out one shared list that is built on the first call. The s suffix makes strings that keep
// their NUL; a plain literal turned into a string would stop at it and no frame would be finished.
// The last entry has no NUL, so it leaves 5000 characters of an unfinished message behind.
const std::vector<std::string>& Corpus()
{
    // One literal is written in two halves after \x1e because a hex escape takes in the hex digits
    // that follow it: "\x1e99999999" would be a single escape.
    static const std::vector<std::string> corpus = {
        "NAWACS1\0"s,
        "NAWACS\0"s,
        "NAWACS-1\0"s,
        "NAWACS99999999999999\0"s,
        "NAWACS1.5\0"s,
        "AWAEND\0"s,
        "P\0"s,
        "\0\0\0"s,
        "AINEWC\0"s,
        "AINEWC7\0"s,
        "AIUPDT\0"s,
        "AIUPDT1\0"s,
        "AIUPDT1" + std::string(600, '\n') + '\0',
        "AIUPDT1" + std::string(600, '*') + '\0',
        "AIUPDT2\r\n\r\nTyp\nTyp\n*\n" + std::string(50, 'T') + '\0',
        "SIMNEW\0"s,
        "SIMNEWA\0"s,
        "SIMNEWA\x1e-5\0"s,
        "SIMNEWA\x1e"
        "99999999\0"s,
        "SIMNEWA\x1e\x1e\x1e\0"s,
        "ADDAIR\0"s,
        "ADDAIR1\0"s,
        "ADDAIR99999999999\0"s,
        "ADDAIR-3\0"s,
        "SIMLOC\0"s,
        "SIMLOC1\0"s,
        "SIMLOC1\x1e\0"s,
        "SIMLOC\x1e\x1e\0"s,
        "DELAIR\0"s,
        "DELAIR1\0"s,
        "DELAIR0\0"s,
        "SIMEND\0"s,
        "VALIDR1x\0"s,
        "F4LOCA1xyz\0"s,
        "\xff\xfe\x80\x1e\0"s,
        std::string(5000, 'A'),
    };
    return corpus;
}

// Feeds each input to a connection picked at random. The list of open connections lives for one
// call, while the core keeps the connections of earlier calls. A closed connection is not taken
// out of the list, so later chunks, or a second close, may reach an index that has already ended.
void ReplayAll(RelayCore& core, const std::vector<std::string>& inputs, std::mt19937& rng)
{
    const Channel channels[] = {Channel::Validator, Channel::Awacs, Channel::Sim, Channel::Molvy};
    std::vector<std::pair<Channel, int>> open;
    for (const std::string& input : inputs) {
        const Channel channel = channels[rng() % 4];
        if (open.empty() || rng() % 4 == 0) {
            const int index = core.Accept(channel);
            // An index of 0 means that no connection was given, so there is nothing to send to
            // later.
            if (index != 0) {
                open.emplace_back(channel, index);
            }
        }
        // With an empty list the modulo below would divide by zero.
        if (open.empty()) {
            continue;
        }
        const auto& [c, index] = open[rng() % open.size()];
        // Arbitrary cut points: the same text in up to three chunks.
        const std::size_t cut1 = input.empty() ? 0 : rng() % input.size();
        // Both cuts lie below the size of a non-empty input, so the last chunk holds at least one
        // character. With 8 characters and cut1 = 3, cut2 is 3 to 7. For an empty input both stay
        // 0, the modulo by zero is avoided and three empty chunks go in.
        const std::size_t cut2 = cut1 + (input.size() == cut1 ? 0 : rng() % (input.size() - cut1));
        core.DataArrived(c, index, std::string_view(input).substr(0, cut1));
        core.DataArrived(c, index, std::string_view(input).substr(cut1, cut2 - cut1));
        core.DataArrived(c, index, std::string_view(input).substr(cut2));
        if (rng() % 8 == 0) {
            core.ConnectionClosed(c, index);
        }
        if (rng() % 16 == 0) {
            core.Keepalive();
        }
    }
}

// Compares the client lists with the connections in use, then looks at what was sent. A failed
// ASSERT leaves this function alone, not the test that called it, so the rounds go on. The host's
// errors are not cleared between rounds, so one of them fails the later checks too.
void CheckInvariants(const RelayCore& core, const FakeRelayHost& host)
{
    for (const AwacsClientInfo& c : core.AwacsClients()) {
        ASSERT_TRUE(core.InUse(Channel::Awacs, c.Socket));
    }
    for (const MolvyClientInfo& c : core.MolvyClients()) {
        ASSERT_TRUE(core.InUse(Channel::Molvy, c.Socket));
    }
    for (const SimClientInfo& s : core.SimClients()) {
        ASSERT_TRUE(core.InUse(Channel::Sim, s.Socket));
        ASSERT_LE(s.Slots.size(), static_cast<std::size_t>(MaxSimSlots) + 1);
        // Counting starts at 1, so slot 0 is not checked; that is also why the size may be one
        // above MaxSimSlots. A slot holds 0 or an id within the simulator range.
        for (std::size_t k = 1; k < s.Slots.size(); ++k) {
            ASSERT_TRUE(s.Slots[k] == 0 || (s.Slots[k] >= FirstSimAircraftId && s.Slots[k] <= LastSimAircraftId));
        }
    }
    for (const SentMessage& m : host.sent) {
        // Every AILOCA carries whole records; every message is framed by one NUL (no NUL inside).
        if (m.Cmd == "AILOCA") {
            // A record is 18 characters long: 36 characters pass as two records, 35 would show a
            // cut one.
            ASSERT_EQ(m.Data.size() % 18, 0u);
        }
        ASSERT_EQ(m.Data.find('\0'), std::string::npos);
    }
    // Malformed input never counts as a trapped error.
    ASSERT_TRUE(host.errors.empty());
}

TEST(Replay, CorpusInEveryChannelAndOrder)
{
    FakeRelayHost host;
    host.logEnabled = true;
    FixedPlayers players;
    RelayCore core(host, players);
    // The seed makes a failing run repeatable. The generator's numbers are set by the C++
    // standard, but the way std::shuffle uses them is not, so the order may differ with another
    // standard library.
    std::mt19937 rng(2026);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> inputs = Corpus();
        std::shuffle(inputs.begin(), inputs.end(), rng);
        ReplayAll(core, inputs, rng);
        CheckInvariants(core, host);
        host.sent.clear();
    }
}

TEST(Replay, DeterministicRandomBytes)
{
    FakeRelayHost host;
    FixedPlayers players;
    RelayCore core(host, players);
    std::mt19937 rng(4242);
    // Random text biased towards the protocol's own words and separators, so that handlers are reached.
    const std::vector<std::string> words = {"NAWACS", "AWAEND", "P",      "AINEWC", "AIUPDT", "SIMNEW", "ADDAIR",
                                            "SIMLOC", "DELAIR", "SIMEND", "\x1e",   "\n",     "\r",     "*",
                                            "Typ",    "1",      "2",      "0",      "9",      "-"};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> inputs;
        for (int n = 0; n < 30; ++n) {
            std::string text;
            // From 0 to 39 parts, so an empty input occurs as well. A NUL follows about one part
            // in ten, which makes several short messages in one input and often leaves an
            // unfinished tail for the next one to join.
            const int parts = static_cast<int>(rng() % 40);
            for (int i = 0; i < parts; ++i) {
                if (rng() % 3 == 0) {
                    text.push_back(static_cast<char>(rng() % 256));
                } else {
                    text += words[rng() % words.size()];
                }
                if (rng() % 10 == 0) {
                    text.push_back('\0');
                }
            }
            inputs.push_back(text);
        }
        ReplayAll(core, inputs, rng);
        CheckInvariants(core, host);
        host.sent.clear();
    }
    // Connections are still open here from the 200 rounds, so the empty list shows that the
    // shutdown removes the clients itself.
    core.Shutdown();
    EXPECT_EQ(core.AwacsClients().Count(), 0u);
}

} // namespace
