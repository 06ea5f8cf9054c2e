#include "display/radio/DefaultFrequencies.h"

#include "common/IniDocument.h"

namespace {

// Private-profile reads give at most this many characters of a value.
constexpr std::size_t MaxValueChars = 749;

std::string Value(const IniDocument& doc, std::string_view section, const std::string& key)
{
    std::string value = doc.Get(section, key).value_or(std::string());
    if (value.size() > MaxValueChars) {
        value.resize(MaxValueChars);
    }
    return value;
}

} // namespace

Result<DefaultFrequencies> LoadDefaultFrequencies(const std::filesystem::path& appPath)
{
    auto loaded = IniDocument::Load(appPath / DefaultFrequenciesFileName);
    if (!loaded) {
        return Result<DefaultFrequencies>::Fail(loaded.Error());
    }
    const IniDocument& doc = loaded.Value();
    DefaultFrequencies f;
    for (std::size_t n = 1; n <= 20; ++n) {
        const std::string number = std::to_string(n);
        f.DefaultUhf[n] = Value(doc, "UHF", "U_" + number);
        f.DefaultVhf[n] = Value(doc, "VHF", "V_" + number);
        f.ChannelNames[n] = Value(doc, "NAMES", "N_" + number);
    }
    f.DefaultF1Freq = Value(doc, "UI", "F1");
    f.DefaultF2Freq = Value(doc, "UI", "F2");
    return f;
}
