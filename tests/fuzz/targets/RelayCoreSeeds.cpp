// Sessions of every kind of peer, written with the end-to-end suites' message builders.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/PeerMessages.h"

namespace {

// Listener choices of an Open step, in the target's order.
constexpr int Validator = 0;
constexpr int Awacs = 1;
constexpr int Sim = 2;
constexpr int Molvy = 3;

std::string Position()
{
    return Slice12(12000) + Slice12(-3500.5) + Slice12(24000);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    // Display clients of each side and a memory reader's batches for each side.
    seeds.push_back(
        PeerScript()
            .Open(Awacs)
            .Data(0, Frame("NAWACS", "1"))
            .Open(Awacs)
            .Data(1, Frame("NAWACS", "0") + Frame("P", ""))
            .Open(Molvy)
            .Data(2, Frame("AINEWC", "2"))
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            .Data(2, Frame("AIUPDT", '1' + MemoryRecord("Mig29", 90, 12, 3) + MemoryRecord("Su27", 270, 140, 45)))
            .Data(2, Frame("AIUPDT", '0' + MemoryRecord("F16", 5, 1, 0)))
            .Tick()
            .Data(0, Frame("AWAEND", ""))
            .Close(1)
            .Text());
    // A SIM client declaring slots, placing, moving and removing aircraft, then leaving mid-message.
    seeds.push_back(PeerScript()
                        .Open(Awacs)
                        .Data(0, Frame("NAWACS", "2"))
                        .Open(Sim)
                        .Data(1, Frame("SIMNEW", "Falcon" + RS + "4"))
                        .Data(1, Frame("ADDAIR", "2") + Frame("ADDAIR", "3"))
                        .Data(1, Frame("SIMLOC", "2" + RS + Position()) + Frame("SIMLOC", "3" + RS + Position()))
                        .Data(1, Frame("DELAIR", "2") + "SIMLOC3" + RS)
                        .Tick()
                        .Close(1)
                        .Data(0, Frame("P", ""))
                        .Text());
    // A validator player's position reports relayed by side, and a second registration of a SIM client.
    seeds.push_back(PeerScript()
                        .Open(Awacs)
                        .Data(0, Frame("NAWACS", "1"))
                        .Open(Validator)
                        .Data(1, Frame("VALIDR", "1Viper") + Frame("F4LOCA", '1' + Position()))
                        .Open(Sim)
                        .Data(2, Frame("SIMNEW", "A" + RS + "2") + Frame("ADDAIR", "1"))
                        .Data(2, Frame("SIMNEW", "B" + RS + "0") + Frame("SIMEND", ""))
                        .Close(0)
                        .Text());
    return seeds;
}
