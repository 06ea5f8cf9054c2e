// Replays hostile and odd validator input, then deterministic random bytes, through the relay's framing
// and the validator channel, with display clients listening. Under the sanitizers it finds memory
// faults; its own checks are the invariants that must hold whatever arrives.
#include "ChannelHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The s suffix keeps each string's embedded and closing NULs; built from a plain literal, a string
// would stop at the first one. "VALIDR1\0"s holds 8 bytes. The last entry, 7000 bytes long, has no
// NUL at all, so whatever is fed next on that connection follows it directly.
const std::vector<std::string>& Corpus()
{
    // Some entries are split after \x1e because a hex escape takes every hex digit that follows:
    // "\x1e2" would be read as one escape, not as the separator and a 2.
    static const std::vector<std::string> corpus = {
        "VALIDR\0"s,
        "VALIDR1\0"s,
        "VALIDR1Viper\0"s,
        "VALIDR9\x1e\x1e\x1e\0"s,
        "VALIDR\xff\xfe\0"s,
        "VALIDR0" + std::string(3000, 'N') + '\0',
        "GETLST\0"s,
        "GETLST-1\0"s,
        "GETLST99999999999999\0"s,
        "GETVLA\0"s,
        "GETVLO\0"s,
        "GETVLO1\0"s,
        "GETVLO2.5\0"s,
        "GETVLO-32769\0"s,
        "GETVLO99999999999999999999\0"s,
        "VERFOK\0"s,
        "VERNOK\0"s,
        "F4LOCA\0"s,
        "F4LOCA1\0"s,
        "F4LOCA9 1 2 3\0"s,
        "F4LOCAx\x1e\x1e\0"s,
        "VLERRO\0"s,
        "ERRRDM\0"s,
        "ERRRDM-1\0"s,
        "ERRRDM3\0"s,
        "ERRRDM32768\0"s,
        "ERRRDM99999999999\0"s,
        "ERRADD\0"s,
        "ERRADD1\0"s,
        "ERRADD\x1e\0"s,
        "ERRADD1\x1e"
        "2\0"s,
        "ERRADD3\x1e-40000\0"s,
        "ERRADD-1\x1e"
        "1\0"s,
        "ERRDON\0"s,
        "ERRGET\0"s,
        "ERRGET1\0"s,
        "ERRGET-5\0"s,
        "ERRGET99999999999\0"s,
        "TOOLAT\0"s,
        "VALEND\0"s,
        "\0\0\0"s,
        "GETLS\0"s,
        std::string(7000, 'V'),
    };
    return corpus;
}

// EXPECT rather than ASSERT lets one call report every broken rule.
void CheckInvariants(const ChannelHarness& h)
{
    std::set<int> sockets;
    for (const PlayerRecord& p : h.channel.PlayerRecords()) {
        EXPECT_TRUE(h.core.InUse(Channel::Validator, p.Socket)) << p.Socket;
        EXPECT_TRUE(sockets.insert(p.Socket).second) << "two records for " << p.Socket;
        for (char c : p.Name) {
            // Plain char may be signed, so without the cast a byte such as 0xff would compare as
            // -1 and fail; only control characters below 32 are refused.
            EXPECT_GE(static_cast<unsigned char>(c), 32);
        }
        EXPECT_LE(static_cast<std::int64_t>(p.Errors.Count()), MaxErrorSlots);
    }
    EXPECT_EQ(h.channel.Players().Count(), h.channel.PlayerRecords().Count());
    // Comparing with an empty list, rather than testing for emptiness, prints the unexpected
    // errors when this fails.
    EXPECT_EQ(h.host.errors, std::vector<std::string>{});
}

// Spreads the inputs over a changing set of connections. Every choice is drawn from rng, so adding
// or moving a draw changes all that follow.
void Replay(ChannelHarness& h, const std::vector<std::string>& inputs, std::mt19937& rng)
{
    std::vector<int> open;
    for (const std::string& input : inputs) {
        if (open.empty() || rng() % 4 == 0) {
            if (const int index = h.Player(); index != 0) {
                open.push_back(index);
            }
        }
        if (rng() % 16 == 0) {
            h.Display(static_cast<char>('0' + rng() % 3));
        }
        const int index = open[rng() % open.size()];
        // The cut lies between 0 and size - 1, so the second piece of a non-empty input is never
        // empty. With 8 bytes and a cut of 5, "VALIDR1\0" arrives as "VALID", then "R1\0".
        const std::size_t cut = input.empty() ? 0 : rng() % input.size();
        h.Feed(index, input.substr(0, cut));
        h.Feed(index, input.substr(cut));
        if (rng() % 8 == 0) {
            h.core.ConnectionClosed(Channel::Validator, open.back());
            open.pop_back();
        }
        // Feeding may have made the relay close connections itself; their indexes must go before
        // the next round picks from the list.
        std::erase_if(open, [&h](int i) { return !h.core.InUse(Channel::Validator, i); });
        CheckInvariants(h);
    }
}

// Runs twenty seeded shuffles on one harness, so state left by one round meets the next.
TEST(ValidatorReplay, CorpusInEveryOrder)
{
    ChannelHarness h;
    SetupInfo setup;
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    setup.Name = 'S';
    setup.Enabled = true;
    setup.Lines.Add(SetupLine{"CURSET\x1e"
                              "4"});
    setup.Lines.Add(SetupLine{"CHKSUM"});
    h.services.setups.Add(setup);
    std::mt19937 rng(20261214);
    for (int round = 0; round < 20; ++round) {
        // A copy, because the shuffle reorders in place and the corpus is shared and const.
        std::vector<std::string> inputs = Corpus();
        std::shuffle(inputs.begin(), inputs.end(), rng);
        Replay(h, inputs, rng);
    }
}

TEST(ValidatorReplay, RandomBytesAroundRealWords)
{
    ChannelHarness h;
    std::mt19937 rng(7);
    static const char* const words[] = {"VALIDR", "GETLST", "GETVLO", "ERRRDM", "ERRADD",
                                        "ERRGET", "VERNOK", "F4LOCA", "VALEND", "TOOLAT"};
    std::vector<std::string> inputs;
    for (int i = 0; i < 3000; ++i) {
        std::string text = words[rng() % 10];
        const std::size_t length = rng() % 24;
        for (std::size_t j = 0; j < length; ++j) {
            const int pick = static_cast<int>(rng() % 8);
            // About one byte in eight is a separator and one in eight a NUL, so one input can hold
            // several terminated messages.
            text.push_back(pick == 0 ? '\x1e' : pick == 1 ? '\0' : static_cast<char>(rng() % 256));
        }
        text.push_back('\0');
        inputs.push_back(text);
    }
    // The same generator goes on into the replay, so the one seed fixes both the inputs and how
    // they are delivered.
    Replay(h, inputs, rng);
}

} // namespace
