/*
 * Checks how the relay cuts a byte stream into messages, along with the small number, field and
 * socket-list helpers beside it. Chunks go into a FrameSplitter, which appends each NUL-terminated
 * message to the caller's list as a command and its data, and keeps the unfinished tail for the
 * next call. The remaining tests call the helpers directly. Each test builds its own objects, so
 * none depends on another having run.
 */
#include "server/relay/RelayProtocol.h"
#include "server/relay/SocketLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Copies the one-based list into a plain vector, so that it can be compared whole with a braced
// list.
std::vector<MessageItem> Items(const OneBasedList<MessageItem>& list)
{
    return {list.begin(), list.end()};
}

struct SplitCase {
    const char* name;
    // One Feed call per element. Texts with an inner NUL need the s suffix, since a plain literal
    // would end at the first NUL.
    std::vector<std::string> arrivals;
    std::vector<MessageItem> expected;
    std::string leftOver;
};

class FrameSplitterCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FrameSplitterCases, CutsMessagesAndKeepsTheTail)
{
    const SplitCase& c = GetParam();
    FrameSplitter splitter;
    OneBasedList<MessageItem> out;
    for (const std::string& a : c.arrivals) {
        ASSERT_TRUE(splitter.Feed(a, out));
    }
    EXPECT_EQ(Items(out), c.expected);
    EXPECT_EQ(splitter.Buffer(), c.leftOver);
}

// The first six characters are the command and the rest is data: NAWACS1 gives NAWACS and 1, while
// the shorter P is a command by itself. Literals are broken after \x1e where a hex digit follows,
// because the escape would otherwise swallow it.
INSTANTIATE_TEST_SUITE_P(
    Framing, FrameSplitterCases,
    ::testing::Values(SplitCase{"two_in_one", {"NAWACS1\0AWAEND\0"s}, {{"NAWACS", "1"}, {"AWAEND", ""}}, ""},
                      SplitCase{"split_across_arrivals", {"NAW", "ACS1\0"s}, {{"NAWACS", "1"}}, ""},
                      SplitCase{"tail_stays", {"AWAEND\0NAW"s}, {{"AWAEND", ""}}, "NAW"},
                      SplitCase{"six_characters_give_empty_data", {"SYNCRO\0"s}, {{"SYNCRO", ""}}, ""},
                      SplitCase{"one_letter_command", {"P\0"s}, {{"P", ""}}, ""},
                      SplitCase{"empty_message", {"\0\0"s}, {{"", ""}, {"", ""}}, ""},
                      SplitCase{"record_separator_stays_in_data",
                                {"SIMNEWab\x1e"
                                 "4\0"s},
                                {{"SIMNEW", "ab\x1e"
                                            "4"}},
                                ""},
                      SplitCase{"no_nul_yet", {"AIUPDT1abc"}, {}, "AIUPDT1abc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FrameSplitter, ByteByByteGivesTheSameMessagesAsOneArrival)
{
    // Five messages, the fourth of them empty, and then the tail AI, which has no NUL.
    const std::string stream = "NAWACS2\0P\0SIMLOC1\x1e"
                               "abc\0\0AWAEND\0AI"s;
    FrameSplitter whole;
    OneBasedList<MessageItem> expected;
    ASSERT_TRUE(whole.Feed(stream, expected));

    FrameSplitter bytewise;
    OneBasedList<MessageItem> got;
    for (char c : stream) {
        ASSERT_TRUE(bytewise.Feed(std::string(1, c), got));
    }
    EXPECT_EQ(Items(got), Items(expected));
    EXPECT_EQ(got.Count(), 5u);
    EXPECT_EQ(bytewise.Buffer(), "AI");
}

TEST(FrameSplitter, ATailPastTheCapOverflowsAndIsDropped)
{
    FrameSplitter splitter;
    OneBasedList<MessageItem> out;
    // P leaves as a complete message, so only the x characters count against the cap.
    ASSERT_TRUE(splitter.Feed("P\0"s + std::string(MaxPeerBuffer, 'x'), out)); // exactly the cap
    EXPECT_EQ(out.Count(), 1u);
    EXPECT_FALSE(splitter.Feed("x", out)); // one more byte without NUL
    EXPECT_EQ(splitter.Pending(), 0u);
}

TEST(FrameSplitter, CompleteMessagesAboveTheCapAreFine)
{
    // The cap bounds text waiting for its NUL, not the size of a stream of complete messages.
    FrameSplitter splitter;
    OneBasedList<MessageItem> out;
    // Each text is 92 bytes short of the cap, so the two together pass it; the NUL at the end of
    // each empties the buffer in between.
    std::string big = "AIUPDT1" + std::string(MaxPeerBuffer - 100, 'y') + '\0';
    ASSERT_TRUE(splitter.Feed(big, out));
    ASSERT_TRUE(splitter.Feed(big, out));
    EXPECT_EQ(out.Count(), 2u);
}

TEST(FrameMessage, IsCommandDataNul)
{
    EXPECT_EQ(FrameMessage("NEWCLT", "5\x1eSIMA5"), "NEWCLT5\x1eSIMA5\0"s);
    EXPECT_EQ(FrameMessage("P", ""), "P\0"s);
}

// Exact halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), a comma works as a decimal
// point, and values beyond 32 bits are clamped yet still count as read.
TEST(LeadingWholeNumber, Table)
{
    struct Case {
        const char* text;
        std::int64_t value;
        bool ok;
    };
    const Case cases[] = {
        {"4", 4, true},
        {"  12abc", 12, true},
        {"2.5", 2, true},
        {"3.5", 4, true},
        {"2.51", 3, true},
        {"1,5", 2, true},
        {"-1.5", -2, true},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {".7", 1, true},
        {"99999999999", 2147483647, true},
        {"-99999999999", -2147483648LL, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves ok unset fails the
        // check.
        bool ok = !c.ok;
        EXPECT_EQ(LeadingWholeNumber(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(SplitFields, SplitsAtRecordSeparator)
{
    const auto fields = SplitFields("a\x1e\x1e"
                                    "b");
    ASSERT_EQ(fields.Count(), 3u);
    EXPECT_EQ(fields[1], "a");
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[3], "b");
}

// Element 0 holds a permanent zero that Count leaves out. Removing 4 from 4, 7, 4 takes both
// copies and moves 7 to index 1; removing 0 leaves the leading element in place.
TEST(SocketLists, RemoveKeepsTheLeadingZero)
{
    SocketIndexList list;
    for (int v : {4, 7, 4}) {
        AppendToArray(list, v);
    }
    SocketIndexList unchanged = list;
    EXPECT_TRUE(RemoveFromArray(unchanged, 9));
    EXPECT_EQ(unchanged, list);
    EXPECT_TRUE(RemoveFromArray(list, 4));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 7);
    EXPECT_TRUE(ArrayContains(list, 0));
    EXPECT_TRUE(ArrayContains(list, 7));
    EXPECT_FALSE(ArrayContains(list, 4));
    EXPECT_TRUE(RemoveFromArray(list, 0));
    EXPECT_EQ(list[0], 0);
}

TEST(SocketSlots, LowestFreeIndexFirstAndRefusedWhenFull)
{
    SocketSlots slots(3);
    EXPECT_EQ(slots.Take(), 1);
    EXPECT_EQ(slots.Take(), 2);
    EXPECT_EQ(slots.Take(), 3);
    // Zero means that no index is free, which is also why Release refuses 0.
    EXPECT_EQ(slots.Take(), 0);
    EXPECT_TRUE(slots.Release(2));
    EXPECT_FALSE(slots.Release(2));
    EXPECT_FALSE(slots.Release(0));
    EXPECT_EQ(slots.Take(), 2);
    // The list keeps the order of acceptance.
    ASSERT_EQ(slots.List().Count(), 3u);
    EXPECT_EQ(slots.List()[1], 1);
    EXPECT_EQ(slots.List()[2], 3);
    EXPECT_EQ(slots.List()[3], 2);
}

} // namespace
