// The theater's frequencies file (ini text anyone may edit) and the simulator's configuration file whose
// team UI frequency lines the display rewrites: whatever the text, the counts stay within their caps, the
// file written from what was read reads back to the same text, and a patched configuration has every line
// ended by CR LF, reads back the new value, and is left as it is by the same patch again.
#include "display/radio/FrequenciesFile.h"
#include "display/radio/SimRadioPresets.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/RadioFixtures.h"

namespace {

void CheckFrequencies(std::string_view bytes)
{
    const RadioData data = ParseFrequenciesFile(bytes);
    FUZZ_CHECK(data.FreqFolders.Count() <= MaxFreqFolders);
    FUZZ_CHECK(data.Airfields.Count() <= MaxAirfields);
    std::size_t entries = 0;
    for (std::size_t f = 1; f <= data.FreqFolders.Count(); ++f) {
        FUZZ_CHECK(data.FreqFolders[f].Entries.Count() <= MaxFolderEntries);
        entries += data.FreqFolders[f].Entries.Count();
    }
    FUZZ_CHECK(entries <= MaxFreqEntriesTotal);
    const std::string text = FrequenciesFileText(data);
    FUZZ_CHECK(FrequenciesFileText(ParseFrequenciesFile(text)) == text);
}

void CheckConfigPatch(std::string_view text, bool teamOne, const std::string& value)
{
    const std::string patched = PatchCfgTeamUiFreq(text, teamOne, value);
    FUZZ_CHECK(patched.size() >= 2 && patched.ends_with("\r\n"));
    for (std::size_t at = 0; at < patched.size(); ++at) {
        if (patched[at] == '\n') {
            FUZZ_CHECK(at > 0 && patched[at - 1] == '\r');
        } else if (patched[at] == '\r') {
            FUZZ_CHECK(at + 1 < patched.size() && patched[at + 1] == '\n');
        }
    }
    FUZZ_CHECK(PatchCfgTeamUiFreq(patched, teamOne, value) == patched);
    const Result<std::string> read = ReadCfgTeamUiFreq(WriteFuzzScratchFile("falcon bms.cfg", patched), teamOne);
    FUZZ_CHECK(read.Ok() && read.Value() == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    // The display writes a frequency of six digits.
    std::string value = std::to_string(225000 + input.U16() % 175000);
    const std::string_view text = input.Rest();
    if (choice % 2 == 0) {
        CheckFrequencies(text);
    } else {
        CheckConfigPatch(text, (choice & 2) != 0, value);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    FrequenciesFixture counts = SampleFrequencies();
    counts.Folders.resize(3);
    std::string manyCounts = counts.Text();
    manyCounts +=
        "[CUS_FREQ]\r\nCOUNT=999999\r\n[AIRFIELDS]\r\nCOUNT=-4\r\n[AIRFIELD_1]\r\nTEAM=300\r\nTACANX=1e400\r\n";
    const std::string frequency = FuzzInputWriter().U16(17).Text();
    return {
        FuzzInputWriter().Byte(0).Bytes(frequency).Bytes(SampleFrequencies().Text()).Text(),
        FuzzInputWriter().Byte(0).Bytes(frequency).Bytes(manyCounts).Text(),
        FuzzInputWriter().Byte(1).Bytes(frequency).Bytes(BmsConfigFixture()).Text(),
        FuzzInputWriter().Byte(3).Bytes(frequency).Bytes(BmsConfigFixture()).Text(),
        FuzzInputWriter().Byte(3).Bytes(frequency).Bytes("set g_nF2TeamUiFreq\rset g_nF2TeamUiFreq 1 // x\n").Text(),
    };
}
