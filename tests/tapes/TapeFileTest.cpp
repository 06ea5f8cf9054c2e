/*
 * Checks the tape format from both ends: what the recorder and the encoder write is compared with
 * bytes that TapeWriter builds, and the decoder has to give the same plots back. A tape is a
 * magic, the header fields, then frames up to the end of the bytes. Reading therefore follows a
 * fixed order on one ByteReader, which keeps its position between calls: skip the magic, decode
 * the header once, then frame after frame. Damaged bytes must make a decode return false. The last
 * test covers the day numbers in which tapes store time.
 */
#include "display/link/TapeFile.h"
#include "appkit/Clock.h"
#include "common/ByteReader.h"
#include "display/link/TapeRecorder.h"
#include "display/link/TapeTime.h"
#include "tests/support/TempHome.h"
#include "tests/tapes/TapeFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the size check of the caller catches.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class NullRecorderHost : public TapeRecorderHost {};

// A recorder fed known plots writes the documented bytes, and the reader gives the plots back.
TEST(TapeFile, RecorderWritesTheDocumentedBytesAndTheReaderReturnsThem)
{
    TempHome home;
    ManualClock clock;
    clock.SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 45, 0)));
    NullRecorderHost host;
    TapeRecorder recorder(host, clock);
    ASSERT_TRUE(recorder.RecordingStart(home.Path(), 1000, 250.5, -12.25));
    EXPECT_EQ(recorder.TapePath().filename(), "13-12-26_094500.tap");

    LinkData link;
    // Differs from the 1000 given to RecordingStart; the finished header must hold this value from
    // the recorded data.
    link.CycleMs = 1500;
    recorder.ComputeRecData(link); // no AI report and no client yet
    // Puts the second frame at 9:45:01.5.
    clock.Advance(1500);
    link.AIPlots = tapefix::KnownAI();
    link.Clients = tapefix::KnownClients();
    recorder.ComputeRecData(link);
    recorder.RecordingEnd(true);

    const double start = TapeDate(2026, 12, 13, 9, 45, 0);
    const double second = TapeDate(2026, 12, 13, 9, 45, 1.5);
    const std::string emptyFrame = TapeWriter::Frame(TapeWriterFrame{start, {}, {}});
    // Time, the AI list of one empty slot, the client list of one empty slot.
    EXPECT_EQ(emptyFrame.size(), 8u + (10 + 29) + (10 + 54));
    const std::string expected = TapeWriter::Header(2, 1500, start, 250.5, -12.25) + emptyFrame +
                                 TapeWriter::Frame(tapefix::KnownWriterFrame(second));
    const std::string bytes = ReadAll(recorder.TapePath());
    // The sizes are compared first, and the contents as a plain truth value, so a difference does
    // not print the binary text.
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);

    ASSERT_TRUE(HasTapeMagic(bytes));
    ByteReader in(bytes);
    in.Skip(TapeMagic.size());
    TapeHeader header;
    ASSERT_TRUE(DecodeTapeHeaderFields(in, header));
    EXPECT_EQ(header, (TapeHeader{2, 1500, start, 250.5, -12.25}));
    TapeFrame first;
    TapeFrame full;
    ASSERT_TRUE(DecodeTapeFrame(in, first));
    ASSERT_TRUE(DecodeTapeFrame(in, full)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    // The one empty slot in the bytes is slot zero, which the count leaves out.
    EXPECT_EQ(first.AI.Count(), 0u);
    EXPECT_EQ(first.Clients.Count(), 0u);
    EXPECT_EQ(full.Time, second);
    EXPECT_EQ(full.AI, tapefix::KnownAI());
    EXPECT_EQ(full.Clients, tapefix::KnownClients());
}

// The lists count from 1, yet the tape holds slot zero as well. Leftovers there must not reach the
// file.
TEST(TapeFile, SlotZeroIsWrittenEmptyWhateverItHolds)
{
    OneBasedList<AIPlot> ai;
    ai.At(0).Name = "junk";
    ai.At(0).Range = 3;
    OneBasedList<ClientPlot> clients;
    clients.At(0).DisplayName = "First_Time";
    clients.At(0).History.Add(HistoryPoint{1, 1});
    ByteWriter out;
    EncodeTapeFrame(out, 1.0, ai, clients);
    EXPECT_TRUE(out.Text() == TapeWriter::Frame(TapeWriterFrame{1.0, {}, {}}));
}

// Every damage to a valid frame is a clean failure: short buffers at every length, and list headers that
// claim what the bytes do not hold.
TEST(TapeFile, DamagedFramesFailCleanly)
{
    const std::string frame = TapeWriter::Frame(tapefix::KnownWriterFrame(46000.5));
    // Stops one byte short of the whole frame, the one length that is valid.
    for (std::size_t length = 0; length < frame.size(); ++length) {
        ByteReader in(std::string_view(frame).substr(0, length));
        TapeFrame f;
        EXPECT_FALSE(DecodeTapeFrame(in, f)) << "length " << length;
    }

    struct Case {
        const char* what;
        // Byte 8 holds the dimensions, 10 the slot count, 14 the first slot's number, and 18 the
        // length of the first text.
        std::size_t offset; // in the frame, from the AI list header at byte 8
        // Built with an explicit length, since a zero byte would otherwise end the text early.
        std::string bytes;
    };
    const Case cases[] = {
        {"two dimensions", 8, std::string("\x02\x00", 2)},
        {"first slot 1", 14, std::string("\x01\x00\x00\x00", 4)},
        {"no slot", 10, std::string("\x00\x00\x00\x00", 4)},
        {"more slots than bytes", 10, std::string("\xFF\xFF\x00\x00", 4)},
        {"huge slot count", 10, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"text past the end", 18, std::string("\xFF\xFF", 2)},
    };
    for (const Case& c : cases) {
        std::string damaged = frame;
        // As many bytes go in as come out, so the frame keeps its length and just the claim in it
        // is wrong.
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        ByteReader in(damaged);
        TapeFrame f;
        EXPECT_FALSE(DecodeTapeFrame(in, f)) << c.what;
        EXPECT_FALSE(in.Error().empty()) << c.what;
    }
}

// Arbitrary bytes from damaged tapes: the reader never reads out of bounds (the sanitizers watch), and
// whatever it accepts encodes and decodes to the same frame.
TEST(TapeFile, FuzzedTapesReadWithoutFault)
{
    std::vector<TapeWriterFrame> frames{tapefix::KnownWriterFrame(46000.25), TapeWriterFrame{46000.5, {}, {}},
                                        tapefix::KnownWriterFrame(46000.75)};
    const std::string tape = TapeWriter::Tape(frames, 1000, 46000.0, 1, 2);
    // The fixed seed gives the same damage in each run, so a failing round can be repeated.
    std::mt19937 random(20261213);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = tape;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 2:
                // Cutting stops at the header's size, so the bytes do not become empty and the
                // modulo above has a divisor.
                bytes.resize(std::max<std::size_t>(at, TapeHeaderSize));
                break;
            default:
                bytes.insert(at, 1, static_cast<char>(random()));
                break;
            }
        }
        ByteReader in(bytes);
        in.Skip(TapeMagic.size());
        TapeHeader header;
        if (!DecodeTapeHeaderFields(in, header)) {
            continue;
        }
        TapeFrame f;
        // A refused frame ends the round, as the position of the next one is then unknown.
        while (!in.AtEnd() && DecodeTapeFrame(in, f)) {
            ++accepted;
            const std::string again = EncodeTapeFrame(f);
            ByteReader replay(again);
            TapeFrame g;
            ASSERT_TRUE(DecodeTapeFrame(replay, g));
            EXPECT_TRUE(replay.AtEnd());
            // Encoded bytes are compared rather than frames: random bytes can form a NaN, which is
            // not equal to itself.
            EXPECT_EQ(EncodeTapeFrame(g), again);
        }
    }
    // Without an accepted frame the loop above would have proved nothing.
    EXPECT_GT(accepted, 0);
}

TEST(TapeTime, DatesAndGaps)
{
    const QDateTime t(QDate(2026, 12, 13), QTime(9, 45, 30, 250));
    const double days = ToTapeDate(t);
    EXPECT_DOUBLE_EQ(days, TapeDate(2026, 12, 13, 9, 45, 30.25));
    EXPECT_EQ(FromTapeDate(days), t);
    EXPECT_EQ(TapeDateText(days), "13/12/2026");
    EXPECT_EQ(TapeTimeText(days), "09:45:30");
    EXPECT_EQ(TapeFileStem(t), "13-12-26_094530");
    // From 30.25 s to 39.25 s are 9000 ms, and to 30.5 s 250 ms. A NaN or a date far out of range
    // gives no gap instead of a number.
    EXPECT_EQ(TapeGapMs(days, TapeDate(2026, 12, 13, 9, 45, 39.25)), 9000);
    EXPECT_EQ(TapeGapMs(days, TapeDate(2026, 12, 13, 9, 45, 30.5)), 250);
    EXPECT_FALSE(TapeGapMs(days, std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(TapeGapMs(1e300, days).has_value());
    EXPECT_FALSE(FromTapeDate(-1e9).isValid());
}

} // namespace
