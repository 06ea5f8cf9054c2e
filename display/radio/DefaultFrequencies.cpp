/*
 * Fills the default channel tables and the two UI frequencies from the ini file in the program's
 * folder, passing a load error on to the caller.
 */
#include "display/radio/DefaultFrequencies.h"

#include "common/IniDocument.h"

Result<DefaultFrequencies> LoadDefaultFrequencies(const std::filesystem::path& appPath)
{
    auto loaded = IniDocument::Load(appPath / DefaultFrequenciesFileName);
    if (!loaded) {
        return Result<DefaultFrequencies>::Fail(loaded.Error());
    }
    const IniIndex doc(loaded.Value());
    DefaultFrequencies f;
    // Table slots and key numbers both start at 1: slot 1 comes from U_1, V_1 and N_1.
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        const std::string number = std::to_string(n);
        f.DefaultUhf[n] = doc.Read("UHF", "U_" + number, "");
        f.DefaultVhf[n] = doc.Read("VHF", "V_" + number, "");
        f.ChannelNames[n] = doc.Read("NAMES", "N_" + number, "");
    }
    f.DefaultF1Freq = doc.Read("UI", "F1", "");
    f.DefaultF2Freq = doc.Read("UI", "F2", "");
    return f;
}
