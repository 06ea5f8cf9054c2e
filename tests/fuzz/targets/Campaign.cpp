// Campaign files (".tac", ".cam", ".trn"): the directory, the raw sections and the three compressed
// sections read from any bytes, each list no longer than its count and every section as long as it says.
#include "simdata/CampaignData.h"
#include "simdata/CampaignExports.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/simdata/CampaignFixture.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CampaignData campaign;
    const std::int32_t result = ReadCampaignBytes(campaign, std::span<const std::uint8_t>(data, size));
    FUZZ_CHECK(result == CampaignReadOk || result == CampaignDamaged);
    FUZZ_CHECK(campaign.Objectives.size() <= campaign.ObjCount);
    FUZZ_CHECK(campaign.States.size() <= campaign.ObdCount);
    for (const CompressedSection* s : {&campaign.Cmp, &campaign.Obj, &campaign.Obd}) {
        if (!s->Expanded.empty()) {
            FUZZ_CHECK(s->Expanded.size() == static_cast<std::size_t>(s->UnpackedLength) + 100);
            FUZZ_CHECK(s->Packed.size() == static_cast<std::size_t>(s->PackedLength));
        }
    }
    for (const CampaignObjective& o : campaign.Objectives) {
        FUZZ_CHECK(o.ByteList.size() == o.Field18);
        FUZZ_CHECK(o.Links.size() == o.Field24);
    }
    for (const ObjectiveStateRecord& s : campaign.States) {
        FUZZ_CHECK(s.ByteList.size() == s.ByteListLength);
    }
    if (result == CampaignReadOk) {
        FUZZ_CHECK(campaign.Directory.size() == campaign.EntryCount);
    } else {
        FUZZ_CHECK(campaign.Directory.empty() && campaign.Objectives.empty() && !campaign.HasHeader);
    }

    // What the display program takes of it, into buffers exactly as large as the library's interface says.
    std::vector<std::array<char, 20>> teams(8);
    std::vector<std::array<char, 40>> names(4);
    CopyCountryNames(campaign,
                     {teams[0].data(), teams[1].data(), teams[2].data(), teams[3].data(), teams[4].data(),
                      teams[5].data(), teams[6].data(), teams[7].data()},
                     {names[0].data(), names[1].data(), names[2].data(), names[3].data()});
    std::vector<TacObjective> objectives(campaign.Objectives.size());
    std::vector<ObjectiveOwnerEntry> owners(campaign.States.size());
    FillTacObjectives(campaign, objectives.data(), owners.data());
    FUZZ_CHECK(ReportObjectives(campaign, {}) == static_cast<std::int16_t>(campaign.Objectives.size()));
    EmptyCampaignData(campaign);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const CampaignFixture f = MakeCampaignFixture(6);
    CampaignWriter headerOnly;
    headerOnly.AddHeader("a.cmp", f.Header);
    headerOnly.AddOwners("a.obd", f.Owners);
    return {f.Build(CampaignWriter::Layout::DirectoryLast), f.Build(CampaignWriter::Layout::DirectoryFirst),
            headerOnly.Build(CampaignWriter::Layout::DirectoryFirst)};
}
