#include "display/link/TapeRecorder.h"
#include "appkit/Clock.h"
#include "common/ByteReader.h"
#include "common/SaveGate.h"
#include "display/link/TapeFile.h"
#include "tests/support/TempHome.h"
#include "tests/tapes/TapeFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TapeHeader HeaderOf(const std::string& bytes)
{
    ByteReader in(bytes);
    in.Skip(TapeMagic.size());
    TapeHeader h;
    EXPECT_TRUE(DecodeTapeHeaderFields(in, h));
    return h;
}

// Frames that decode one after the other from the end of the header.
int DecodableFrames(const std::string& bytes)
{
    ByteReader in(bytes);
    in.Skip(TapeHeaderSize);
    int n = 0;
    TapeFrame f;
    while (!in.AtEnd() && DecodeTapeFrame(in, f)) {
        ++n;
    }
    return n;
}

struct RecordingHost : TapeRecorderHost {
    void SetLoadFileEnabled(bool enabled) override { loadEnabled = enabled; }
    void SetRecordMenus(bool start, bool stop) override
    {
        startEnabled = start;
        stopEnabled = stop;
    }
    void ShowRecordingLight(bool recording) override { light = recording; }
    void RecordingFailed(const std::string& message) override { failures.push_back(message); }
    bool loadEnabled = true;
    bool startEnabled = true;
    bool stopEnabled = false;
    bool light = false;
    std::vector<std::string> failures;
};

struct RecorderFixture : ::testing::Test {
    RecorderFixture() { clock.SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 45, 0))); }
    LinkData Link(std::int32_t cycle)
    {
        LinkData link;
        link.Connected = true;
        link.CycleMs = cycle;
        link.AIPlots = tapefix::KnownAI();
        link.Clients = tapefix::KnownClients();
        return link;
    }
    TempHome home;
    ManualClock clock;
    RecordingHost host;
};

TEST_F(RecorderFixture, RecordingsInTheSameSecondNeverOverwriteATape)
{
    const std::filesystem::path tapes = home.Path() / "TAPES";
    home.WriteFile("TAPES/13-12-26_094500.tap", "an older tape");

    TapeRecorder first(host, clock);
    ASSERT_TRUE(first.RecordingStart(home.Path(), 0, 0, 0));
    EXPECT_TRUE(host.light && host.stopEnabled && !host.startEnabled && !host.loadEnabled);
    first.RecordingEnd(true);
    EXPECT_TRUE(!host.light && !host.stopEnabled && host.startEnabled && host.loadEnabled);

    TapeRecorder second(host, clock);
    ASSERT_TRUE(second.RecordingStart(home.Path(), 0, 0, 0));
    second.RecordingEnd(false);
    EXPECT_FALSE(host.startEnabled);

    EXPECT_EQ(home.ReadFile("TAPES/13-12-26_094500.tap"), "an older tape");
    EXPECT_EQ(first.TapePath(), tapes / "13-12-26_094500_2.tap");
    EXPECT_EQ(second.TapePath(), tapes / "13-12-26_094500_3.tap");
    EXPECT_TRUE(host.failures.empty());
}

// The header counts every frame as soon as it is written, and the cycle survives a disconnect (which
// clears the link's value before the recording ends); a stop by the menu keeps the last measured cycle.
TEST_F(RecorderFixture, HeaderStaysCurrentAndKeepsTheCycle)
{
    struct Case {
        const char* how;
        bool disconnect;
        bool endCalled;
    };
    const Case cases[] = {{"stop", false, true}, {"disconnect", true, true}, {"program stopped", false, false}};
    for (const Case& c : cases) {
        clock.Advance(1000); // a new second, a new name
        auto recorder = std::make_unique<TapeRecorder>(host, clock);
        ASSERT_TRUE(recorder->RecordingStart(home.Path(), 700, 1, 2)) << c.how;
        const std::filesystem::path path = recorder->TapePath();
        for (int n = 1; n <= 3; ++n) {
            recorder->ComputeRecData(Link(1000 + n));
            const std::string bytes = ReadAll(path);
            EXPECT_EQ(HeaderOf(bytes).FrameCount, n) << c.how;
            EXPECT_EQ(DecodableFrames(bytes), n) << c.how;
        }
        if (c.endCalled) {
            recorder->RecordingEnd(!c.disconnect);
            EXPECT_EQ(host.startEnabled, !c.disconnect) << c.how;
        }
        recorder.reset();
        const std::string bytes = ReadAll(path);
        const TapeHeader h = HeaderOf(bytes);
        EXPECT_EQ(h.FrameCount, 3) << c.how;
        EXPECT_EQ(DecodableFrames(bytes), 3) << c.how;
        EXPECT_EQ(h.CycleMs, 1003) << c.how;
    }
}

// A sink that accepts a number of writes and then fails, standing in for a full disk.
class FailingSink : public TapeSink {
public:
    FailingSink(std::string& bytes, int writesLeft) : bytes_(bytes), left_(writesLeft) {}
    bool Append(std::string_view b) override
    {
        if (left_-- <= 0) {
            return false;
        }
        bytes_.append(b);
        return true;
    }
    bool WriteAt(std::uint64_t position, std::string_view b) override
    {
        if (left_-- <= 0) {
            return false;
        }
        bytes_.replace(position, b.size(), b);
        return true;
    }
    bool Flush() override { return true; }
    std::string Error() const override { return "No space left on device"; }

private:
    std::string& bytes_;
    int left_;
};

TEST_F(RecorderFixture, FailuresAreReportedAndNothingIsClaimed)
{
    // The folder cannot be made: a file stands where it should be.
    home.WriteFile("TAPES", "not a folder");
    TapeRecorder noFolder(host, clock);
    EXPECT_FALSE(noFolder.RecordingStart(home.Path(), 0, 0, 0));
    EXPECT_FALSE(noFolder.Recording());
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_NE(host.failures[0].find("TAPES"), std::string::npos);
    EXPECT_FALSE(host.light);
    std::filesystem::remove(home.Path() / "TAPES");

    struct Case {
        const char* what;
        int writesLeft; // header 1; each frame 2 (the frame, then the header counts)
        bool starts;
        int framesCounted;
    };
    const Case cases[] = {{"header", 0, false, 0}, {"first frame", 1, true, 0}, {"header counts", 4, true, 1}};
    for (const Case& c : cases) {
        host.failures.clear();
        std::string bytes;
        TapeRecorder recorder(host, clock, [&](const std::filesystem::path&) {
            TapeOpenResult r;
            r.Sink = std::make_unique<FailingSink>(bytes, c.writesLeft);
            return r;
        });
        EXPECT_EQ(recorder.RecordingStart(home.Path(), 0, 0, 0), c.starts) << c.what;
        for (int n = 0; n < 3; ++n) {
            recorder.ComputeRecData(Link(10));
        }
        EXPECT_FALSE(recorder.Recording()) << c.what;
        EXPECT_EQ(host.failures.size(), 1u) << c.what;
        EXPECT_FALSE(host.light) << c.what;
        EXPECT_TRUE(host.loadEnabled) << c.what;
        if (c.starts) {
            EXPECT_EQ(HeaderOf(bytes).FrameCount, c.framesCounted) << c.what;
        }
    }
}

// A display that has lost its lock to another makes no tape in the folder: the save gate's reason is told and
// nothing is made. A display that runs without its lock removes a tape whose header it could not write (a full
// disk) as its own removal: the folder is left as it was, and the next recording takes the same name.
TEST_F(RecorderFixture, ATapeIsMadeAndRemovedThroughTheSaveGate)
{
    const std::filesystem::path tapes = home.Path() / "TAPES";
    const std::string reason = "another program has taken the folder's lock";
    {
        const SaveGate gate(home.Path(), [&] { return Status::Fail(reason); });
        TapeRecorder refused(host, clock);
        EXPECT_FALSE(refused.RecordingStart(home.Path(), 0, 0, 0));
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_EQ(host.failures[0],
                  "The tape file could not be created: " + (tapes / "13-12-26_094500.tap").string() + "\r\n" + reason);
        EXPECT_TRUE(std::filesystem::is_empty(tapes)) << "no tape was made";
    }

    host.failures.clear();
    const SaveGate gate(
        home.Path(), [] { return Status(); }, "Kestrav");
    std::string bytes;
    TapeRecorder full(host, clock, [&](const std::filesystem::path& path) {
        // The file is made, and then nothing can be written to it.
        TapeOpenResult opened = OpenNewTapeFile(path);
        if (opened.Sink) {
            opened.Sink = std::make_unique<FailingSink>(bytes, 0);
        }
        return opened;
    });
    EXPECT_FALSE(full.RecordingStart(home.Path(), 0, 0, 0));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_NE(host.failures[0].find("No space left on device"), std::string::npos) << host.failures[0];
    EXPECT_TRUE(std::filesystem::is_empty(tapes)) << "the tape that could not be written was removed";

    TapeRecorder again(host, clock);
    ASSERT_TRUE(again.RecordingStart(home.Path(), 0, 0, 0)) << host.failures.back();
    again.RecordingEnd(true);
    EXPECT_EQ(again.TapePath(), tapes / "13-12-26_094500.tap");
    EXPECT_EQ(host.failures.size(), 1u);
}

} // namespace
