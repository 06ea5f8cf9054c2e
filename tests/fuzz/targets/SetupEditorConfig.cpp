// The setup editor's reading of the simulator's configuration file ("falcon bms.cfg", which the operator
// picks): whatever the text, every entry offered is a setting with a name without a blank and a value
// without blanks at either end, neither holding a control character, and there are no more entries than
// lines. A setup made of every entry names each of them, and saved and read again it asks a player for the
// same key and value.
#include "common/TextUtil.h"
#include "server/relay/RelayProtocol.h"
#include "server/validation/SetupEditing.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/RadioFixtures.h"

#include <algorithm>

namespace {

bool Plain(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<OneBasedList<CfgEntry>> entries = LoadCfgFile(WriteFuzzScratchFile("falcon bms.cfg", text));
    FUZZ_CHECK(entries.Ok());
    FUZZ_CHECK(entries->Count() <= SplitLines(text).size());
    SetupChoices choices;
    choices.CurSet = 4;
    for (const CfgEntry& entry : *entries) {
        FUZZ_CHECK(entry.Key.find(' ') == std::string::npos);
        FUZZ_CHECK(!entry.Value.starts_with(' ') && !entry.Value.ends_with(' '));
        FUZZ_CHECK(Plain(entry.Key) && Plain(entry.Value));
        CfgEntry ticked = entry;
        ticked.Ticked = true;
        choices.Config.push_back(ticked);
    }

    SetupInfo setup;
    setup.Name = "Squadron";
    setup.Lines = BuildSetupLines(choices, {});
    FUZZ_CHECK(setup.Lines.Count() == 1 + choices.Config.size());
    for (const CfgEntry& entry : choices.Config) {
        FUZZ_CHECK(IsCfgEntryInSetup(setup, entry.Key));
    }

    const std::filesystem::path file = FuzzScratchFile("editor.stp");
    FUZZ_CHECK(SaveSetupTo(setup, file).Ok());
    SetupInfo again;
    FUZZ_CHECK(LoadSetupFrom(again, file).Ok());
    FUZZ_CHECK(again.Name == setup.Name && again.CurSet == 4);
    // Every CONFIG line the editor made is still a line of the setup (an empty value may end it).
    std::size_t at = 1;
    for (const CfgEntry& entry : choices.Config) {
        bool found = false;
        for (; at <= again.Lines.Count() && !found; ++at) {
            const OneBasedList<std::string> fields = SplitFields(again.Lines[at].Text);
            found = fields.Count() >= 2 && fields[1] == "CONFIG" && fields[2] == entry.Key &&
                    (fields.Count() >= 3 ? fields[3] : std::string()) == entry.Value;
        }
        FUZZ_CHECK(found);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    return {
        BmsConfigFixture(),
        "set g_bHud 1\r\nSET g_nPadlockMode 2 // padlock\r\n//set g_bOld 1\r\nset  g_bTwo  blanks  \r\n",
        "set g_sName a value with blanks\nset\nset \nset g_bNoValue\nset g_bEmpty \r\nsetx y 1\n",
        "set g_bTab 1\t// aligned comment\nset g_bCtl a\x01"
        "b\nset g_bSep a\x1e"
        "b\n",
    };
}
