// The channel exchange with a simulator installation: the default channels "DefFreq.ini" read at start-up,
// a pilot's file with its [Radio] presets and the configuration file with the team frequencies. Whatever
// the three texts, the defaults load, a pilot's presets that were read and written back to both files read
// back the same, and nothing but the files of the exchange (and the configuration's backup) is left in
// their folder.
#include "display/radio/DefaultFrequencies.h"
#include "display/radio/SimRadioPresets.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/RadioFixtures.h"

#include <set>
#include <system_error>

namespace {

std::array<std::string, 20> Channels(int first, int step)
{
    std::array<std::string, 20> channels;
    for (int i = 0; i < 20; ++i) {
        channels[static_cast<std::size_t>(i)] = std::to_string(first + i * step);
    }
    return channels;
}

struct Presets {
    ChannelTable Uhf;
    ChannelTable Vhf;
    std::string F1;
    std::string F2;
    bool operator==(const Presets&) const = default;
};

Presets Of(const RadioData& data)
{
    return {data.CustomUhf, data.CustomVhf, data.CustomF1Freq, data.CustomF2Freq};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::filesystem::path folder = FuzzScratchFile("exchange");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, std::string_view bytes) {
        return WriteFuzzScratchFile(std::string("exchange/") + name, bytes);
    };
    write(DefaultFrequenciesFileName, input.Chunk());
    const std::filesystem::path pilot = write("Viper.ini", input.Chunk());
    const std::filesystem::path cfg = write("falcon bms.cfg", input.Rest());

    const Result<DefaultFrequencies> defaults = LoadDefaultFrequencies(folder);
    FUZZ_CHECK(defaults.Ok());
    RadioData radio;
    LoadBmsDefaults(radio, defaults.Value());
    FUZZ_CHECK(radio.CustomUhf == defaults->DefaultUhf && radio.CustomVhf == defaults->DefaultVhf);
    FUZZ_CHECK(radio.CustomF1Freq == defaults->DefaultF1Freq && radio.CustomF2Freq == defaults->DefaultF2Freq);

    const Status loaded = LoadPilotRadioPresets(radio, pilot, cfg);
    FUZZ_CHECK(loaded.Ok());
    const Presets read = Of(radio);
    FUZZ_CHECK(WritePilotRadioPresets(radio, pilot, cfg).Ok());
    RadioData again;
    FUZZ_CHECK(LoadPilotRadioPresets(again, pilot, cfg).Ok());
    FUZZ_CHECK(Of(again) == read);

    const std::set<std::string> expected = {DefaultFrequenciesFileName, "Viper.ini", "falcon bms.cfg",
                                            std::string("falcon bms.cfg") + BmsConfigBackupSuffix};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        FUZZ_CHECK(expected.count(entry.path().filename().string()) == 1);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string defaults = "[UHF]\r\nU_1=243000\r\nU_20=399975\r\n[VHF]\r\nV_2=121500\r\n[NAMES]\r\n"
                                 "N_1=Guard\r\n[UI]\r\nF1=251000\r\nF2=252000\r\n";
    return {
        FuzzInputWriter()
            .Chunk(defaults)
            .Chunk(PilotIniText(Channels(225000, 1000), Channels(118000, 25)))
            .Bytes(BmsConfigFixture())
            .Text(),
        FuzzInputWriter().Chunk("").Chunk("[Radio]\nUHF_1=\nVHF_20= 1 2 \n").Bytes("").Text(),
        FuzzInputWriter()
            .Chunk("[UHF]\nU_0=1\nU_21=2\n")
            .Chunk("[radio]\r\nuhf_3=x=y;z\r\n[Radio]\r\nUHF_3=second\r\n")
            .Bytes("set g_nF1TeamUiFreq\rSET g_nF2TeamUiFreq 7 // old 6\nset g_nF1TeamUiFreq 8")
            .Text(),
    };
}
