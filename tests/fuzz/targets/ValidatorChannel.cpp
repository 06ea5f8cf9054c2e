// The validator channel on the relay: validator players and display clients register, ask for setups,
// report failed lines and vanish, in any order. Every message keeps its fields: names and setup texts
// never carry a separator or a NUL into them.
#include "tests/fuzz/RelayFuzzHost.h"
#include "tests/validation/ChannelHarness.h"

#include <set>

namespace {

// The number of fields each message of the channel carries, to players and to display clients.
std::size_t FieldsOf(Channel channel, std::string_view cmd)
{
    if (channel == Channel::Awacs) {
        return cmd == "NEWCLT" || cmd == "PLSUPD" ? 4 : 0;
    }
    if (cmd == "PLSADD" || cmd == "PLSNEW") {
        return 5;
    }
    if (cmd == "PLSUPD" || cmd == "SLSADD" || cmd == "ERRADD") {
        return cmd == "PLSUPD" ? 4 : 3;
    }
    return 0;
}

void Check(const RelayCore& core, const ValidatorChannel& channel, const CheckingRelayHost& host)
{
    std::set<int> sockets;
    for (const PlayerRecord& p : channel.PlayerRecords()) {
        FUZZ_CHECK(core.InUse(Channel::Validator, p.Socket));
        FUZZ_CHECK(sockets.insert(p.Socket).second);
        FUZZ_CHECK(static_cast<std::int64_t>(p.Errors.Count()) <= MaxErrorSlots);
    }
    FUZZ_CHECK(channel.Players().Count() == channel.PlayerRecords().Count());
    for (const CheckingRelayHost::Written& w : host.written) {
        const std::string_view cmd = std::string_view(w.Message).substr(0, 6);
        const std::string_view data = std::string_view(w.Message).substr(std::min<std::size_t>(6, w.Message.size()));
        if (const std::size_t fields = FieldsOf(w.Chan, cmd); fields != 0) {
            FUZZ_CHECK(SplitFields(data).Count() == fields);
        }
        if (cmd == "VLSADD") {
            // The line number, then the check line with its own fields.
            bool ok = false;
            LeadingWholeNumber(SplitFields(data)[1], &ok);
            FUZZ_CHECK(ok);
        }
    }
}

// Setups as an operator may have made them, names and lines with control characters among them.
OneBasedList<SetupInfo> Setups()
{
    const auto setup = [](std::string name, bool enabled, std::int32_t curSet, std::vector<std::string> lines) {
        SetupInfo s;
        s.Name = std::move(name);
        s.FileName = "s.stp";
        s.Enabled = enabled;
        s.CurSet = curSet;
        for (std::string& l : lines) {
            s.Lines.Add(SetupLine{std::move(l)});
        }
        return s;
    };
    using namespace std::string_literals;
    const std::string rs(1, RS);
    OneBasedList<SetupInfo> setups;
    setups.Add(setup("BMS League", true, 4,
                     {"CURSET" + rs + "4", "CURTHE" + rs + "Korea", "CONFIG" + rs + "g_bHud" + rs + "1",
                      "CHKSUM" + rs + "Data\\Campaign\\save.cam" + rs + "0A1B2C3D"}));
    setups.Add(setup("Off" + rs + "line", false, 2, {"CURSET" + rs + "2"}));
    setups.Add(setup("Cut\0name"s, true, 2, {"CONFIG" + rs + "key\0x"s + rs + "value", "CHKSIM" + rs + "\x01\x02"}));
    return setups;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckingRelayHost host;
    host.keep = true;
    FakeServices services;
    services.setups = Setups();
    ValidatorChannel channel;
    RelayCore core(host, channel);
    host.core = &core;
    channel.Attach(core, host, services);
    OpenConnections open(core);
    const std::vector<Channel> listeners = {Channel::Validator, Channel::Validator, Channel::Awacs};
    FuzzInput input(data, size);
    PeerStep step;
    while (NextPeerStep(input, step)) {
        open.Run(step, listeners);
        Check(core, channel, host);
        host.written.clear();
    }
    core.Shutdown();
    FUZZ_CHECK(channel.PlayerRecords().Empty());
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    // Listener choices of an Open step: 0 a validator player, 2 a display client.
    const auto msg = [](const std::string& cmd, const std::string& data) { return FrameMessage(cmd, data); };
    std::vector<std::string> seeds;
    seeds.push_back(PeerScript()
                        .Open(2)
                        .Data(0, msg("NAWACS", "0"))
                        .Open(0)
                        .Data(1, msg("VALIDR", "1Viper") + msg("GETLST", "1") + msg("GETVLA", ""))
                        .Data(1, msg("GETVLO", "1") + msg("ERRRDM", "2") + msg("ERRADD", std::string("1") + RS + "3") +
                                     msg("ERRADD", std::string("2") + RS + "4") + msg("ERRDON", "") + msg("VERNOK", ""))
                        .Open(0)
                        .Data(2, msg("VALIDR", "2Mig") + msg("ERRGET", "2") + msg("GETVLO", "3"))
                        .Tick()
                        .Data(1, msg("VERFOK", "") + msg("F4LOCA", "1 12000 3500 24000") + msg("VALEND", ""))
                        .Data(2, msg("TOOLAT", "") + msg("VLERRO", "text") + "GETV")
                        .Close(1)
                        .Text());
    seeds.push_back(PeerScript()
                        .Open(0)
                        .Data(0, msg("VALIDR", "0Both") + msg("GETVLO", "2"))
                        .Open(2)
                        .Data(1, msg("NAWACS", "2"))
                        .Data(0, msg("VALIDR", "2Renamed") + msg("GETVLO", "9") + msg("GETLST", "2"))
                        .Close(1)
                        .Text());
    return seeds;
}
