// The relay with peers on all four listeners: display clients, SIM clients, memory readers and validator
// players send, reconnect and vanish mid-message, in any order. The lists stay consistent with the open
// connections, and every message sent is whole.
#include "tests/fuzz/RelayFuzzHost.h"
#include "tests/server/FakeRelayHost.h"

namespace {

void CheckLists(const RelayCore& core, const CheckingRelayHost& host)
{
    for (const AwacsClientInfo& c : core.AwacsClients()) {
        FUZZ_CHECK(core.InUse(Channel::Awacs, c.Socket));
    }
    for (const MolvyClientInfo& c : core.MolvyClients()) {
        FUZZ_CHECK(core.InUse(Channel::Molvy, c.Socket));
    }
    for (const SimClientInfo& s : core.SimClients()) {
        FUZZ_CHECK(core.InUse(Channel::Sim, s.Socket));
        FUZZ_CHECK(s.Slots.size() <= static_cast<std::size_t>(MaxSimSlots) + 1);
        for (std::size_t k = 1; k < s.Slots.size(); ++k) {
            FUZZ_CHECK(s.Slots[k] == 0 || (s.Slots[k] >= FirstSimAircraftId && s.Slots[k] <= LastSimAircraftId));
        }
    }
    for (const CheckingRelayHost::Written& w : host.written) {
        // Converted AI positions go out as whole 18-character records.
        if (w.Message.starts_with("AILOCA")) {
            FUZZ_CHECK((w.Message.size() - 6) % 18 == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckingRelayHost host;
    host.keep = true;
    FixedPlayers players;
    RelayCore core(host, players);
    host.core = &core;
    OpenConnections open(core);
    const std::vector<Channel> listeners = {Channel::Validator, Channel::Awacs, Channel::Sim, Channel::Molvy};
    FuzzInput input(data, size);
    PeerStep step;
    while (NextPeerStep(input, step)) {
        open.Run(step, listeners);
        CheckLists(core, host);
        host.written.clear();
    }
    core.Shutdown();
    FUZZ_CHECK(core.AwacsClients().Empty() && core.SimClients().Empty() && core.MolvyClients().Empty());
    return 0;
}
