// The tape player on a tape file the user opens: loading, playing, pausing, stopping, seeking with the
// scroll bar, changing the speed and closing, in any order. A damaged tape plays or gives the
// corrupted-file message; the timer's interval is always a whole positive number of milliseconds.
#include "display/link/TapePlayer.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/TapeSeeds.h"

namespace {

// Runs a TapePlayer through a list of actions coded in bytes, with a host that lives in memory.
// The first chunk of the input holds the actions and the rest becomes the tape file, written out
// before the player first loads it. The host answers the file chooser with that path, applies
// frames to its own link data and drops the messages to the user, so the run needs no window or
// connection. After each action the timer interval, current frame and scroll value must lie in
// their ranges.
class Host : public TapePlayerHost {
public:
    bool TapeBeingRecorded() override { return false; }
    std::optional<std::filesystem::path> ChooseTapeFile() override { return path; }
    void ShowCritical(const std::string&, const std::string&) override {}
    void ShowInfo(const std::string&, const std::string&) override {}
    void ReloadBulls(double, double) override {}
    void ReloadBulls() override {}
    void DisableBullsAction(bool) override {}
    bool Connected() override { return false; }
    void EndConnection() override {}
    void SetConnectionMenuEnabled(bool) override {}
    void MarkFirstFrame() override { link.Clients.At(0).DisplayName = "First_Time"; }
    // The leading :: is needed: inside the class the plain name finds this one-argument member and
    // hides the free function.
    void ApplyTapeFrame(const TapeFrame& frame) override { ::ApplyTapeFrame(link, frame, 512, 480, 1024, 0xFF); }
    void ClearPlots() override
    {
        link.Clients.Clear();
        link.AIPlots.Clear();
        link.AITrail.Clear();
    }
    void SetTimer(bool on, std::int32_t intervalMs) override
    {
        if (on) {
            FUZZ_CHECK(intervalMs >= 1);
        }
    }

    std::filesystem::path path;
    LinkData link;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string_view actions = input.Chunk();
    Host host;
    host.path = WriteFuzzScratchFile("play.tap", input.Rest());
    TapePlayer player(host);
    player.LoadFile();
    FuzzInput steps(actions);
    while (!steps.Empty()) {
        switch (steps.Byte() % 8) {
        case 0:
            player.Play();
            break;
        case 1:
            player.Pause();
            break;
        case 2:
            player.Stop();
            break;
        case 3:
            // Counts down to 0 inclusive, so a byte of 0 gives one tick and 15 gives sixteen.
            for (int n = steps.Byte() % 16; n >= 0; --n) {
                player.Tick();
            }
            break;
        case 4:
            // The cast turns the upper half of the range negative (0xFFFF becomes -1), so
            // positions before the start are tried too.
            player.ScrollTo(static_cast<std::int16_t>(steps.U16()));
            break;
        case 5:
            // Gives exponents from -2 to 9; a byte of 6, for example, gives 4.
            player.SetSpeedExponent(steps.Byte() % 12 - 2);
            break;
        case 6:
            player.CloseFile();
            break;
        default:
            player.LoadFile();
            break;
        }
        FUZZ_CHECK(player.IntervalMs() >= 1);
        FUZZ_CHECK(player.CurrentFrame() >= 0 && player.CurrentFrame() <= player.TapeFrameCount());
        // Also holds after CloseFile, so ScrollMax has to be at least 1 even without a tape.
        FUZZ_CHECK(player.ScrollValue() >= 1 && player.ScrollValue() <= player.ScrollMax());
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    // Play to the end and on; seek, change the speed, stop, close and load again.
    const std::string plays = FuzzInputWriter().Byte(0).Byte(3).Byte(15).Byte(3).Byte(15).Text();
    // Read as: scroll to 3, exponent 4, play, two ticks, pause, stop, close, load, play, three
    // ticks.
    const std::string seeks = FuzzInputWriter()
                                  .Byte(4)
                                  .U16(3)
                                  .Byte(5)
                                  .Byte(6)
                                  .Byte(0)
                                  .Byte(3)
                                  .Byte(1)
                                  .Byte(1)
                                  .Byte(2)
                                  .Byte(6)
                                  .Byte(7)
                                  .Byte(0)
                                  .Byte(3)
                                  .Byte(2)
                                  .Text();
    std::vector<std::string> seeds;
    for (const std::string& tape : SeedTapes()) {
        // The tape goes last and without a length, since the target takes it with Rest.
        seeds.push_back(FuzzInputWriter().Chunk(plays).Bytes(tape).Text());
        seeds.push_back(FuzzInputWriter().Chunk(seeks).Bytes(tape).Text());
    }
    return seeds;
}
