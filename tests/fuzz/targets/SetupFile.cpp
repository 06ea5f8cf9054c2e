// Setup files (".stp") as the server reads them from its setup folder or from an import, then sends them
// to a validator player: whatever the file holds, every message keeps its fields and its one NUL, and a
// setup saved and read again is the same setup.
#include "server/validation/ValidatorChannel.h"
#include "tests/fuzz/RelayFuzzHost.h"
#include "tests/validation/ChannelHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file =
        WriteFuzzScratchFile("read.stp", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string folder = file.parent_path().string();
    FakeServices services;
    SetupInfo entry;
    entry.FileName = "read.stp";
    entry.Enabled = true;
    services.setups.Add(entry);
    if (!LoadSetup(services.setups, 1, folder)) {
        return 0;
    }
    const SetupInfo& setup = services.setups[1];

    CheckingRelayHost host;
    host.keep = true;
    ValidatorChannel channel;
    RelayCore core(host, channel);
    host.core = &core;
    channel.Attach(core, host, services);
    const int player = core.Accept(Channel::Validator);
    core.DataArrived(Channel::Validator, player,
                     FrameMessage("VALIDR", "1Viper") + FrameMessage("GETVLA", "") + FrameMessage("GETVLO", "1") +
                         FrameMessage("GETLST", "1"));
    std::size_t lines = 0;
    for (const CheckingRelayHost::Written& w : host.written) {
        const std::string_view cmd = std::string_view(w.Message).substr(0, 6);
        const OneBasedList<std::string> fields = SplitFields(std::string_view(w.Message).substr(6));
        if (cmd == "SLSADD" || cmd == "PLSUPD") {
            FUZZ_CHECK(fields.Count() == (cmd == "SLSADD" ? 3u : 4u));
        }
        if (cmd == "PLSADD") {
            FUZZ_CHECK(fields.Count() == 5);
        }
        if (cmd == "VLSADD") {
            ++lines;
            FUZZ_CHECK(fields[1] == std::to_string(lines));
        }
    }
    FUZZ_CHECK(lines == setup.Lines.Count());

    // Saved and read back: the same name, lines and simulator code.
    FUZZ_CHECK(SaveSetup(services.setups, 1, folder, FuzzScratchFile("saved.stp").string()).Ok());
    OneBasedList<SetupInfo> again;
    again.Add(SetupInfo{});
    FUZZ_CHECK(LoadSetup(again, 1, folder, FuzzScratchFile("saved.stp").string()).Ok());
    FUZZ_CHECK(again[1].Name == setup.Name);
    FUZZ_CHECK(again[1].Lines == setup.Lines);
    FUZZ_CHECK(again[1].CurSet == setup.CurSet);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    using namespace std::string_literals;
    const std::string rs(1, RS);
    return {
        "BMS League\r\nCURSET" + rs + "4\r\nCURTHE" + rs + "Korea\r\nCONFIG" + rs + "g_bHud" + rs + "1\r\nCHKSUM" + rs +
            "Data\\Campaign\\save.cam" + rs + "0A1B2C3D\r\n",
        "  Hand made\n// a comment\n\n   CURSET" + rs + "2  \r\n\tCHKSIM" + rs + "\r",
        "Name\0with NUL\r\nCONFIG"s + rs + "ke\0y"s + rs + "v" + rs + "\r\nCURSET" + rs + " 3.5\r\n",
        "Only a name",
        "\r\n",
    };
}
