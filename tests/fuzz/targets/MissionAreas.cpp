// A simulator mission briefing (an ini file anyone may hand over) made into areas. Whatever the text, the
// mission is read whole or not at all: a refused one gives no group, and one that was read lands in the
// areas as one new folder holding each of its groups, which the areas file then saves and reads back as
// they were.
#include "common/IniDocument.h"
#include "display/areas/AreaFileCodec.h"
#include "display/areas/MissionImport.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const MissionAreas mission = ReadMissionAreas(IniDocument::Parse(text));
    if (mission.What != MissionAreas::Outcome::Read) {
        FUZZ_CHECK(mission.Groups.Count() == 0);
        FUZZ_CHECK((mission.What == MissionAreas::Outcome::Failed) == !mission.Error.empty());
        return 0;
    }
    FUZZ_CHECK(!mission.Folder.Name.empty());

    // Beside an area the user already has.
    AreaModel model;
    const std::int32_t own = model.FindOrAddAreaGroup("Own", model.FindOrAddAreaFolder("Mine"));
    const std::size_t folders = model.AreaFolders.Count();
    AppendMissionAreas(model, mission);
    FUZZ_CHECK(model.AreaFolders.Count() == folders + 1);
    FUZZ_CHECK(model.AreaGroups.Count() == static_cast<std::size_t>(own) + mission.Groups.Count());
    FUZZ_CHECK(model.AreaGroups[static_cast<std::size_t>(own)].Name == "Own");
    for (std::size_t g = static_cast<std::size_t>(own) + 1; g <= model.AreaGroups.Count(); ++g) {
        FUZZ_CHECK(model.AreaGroups[g].FolderIndex == static_cast<std::int32_t>(model.AreaFolders.Count()));
    }

    const std::string saved = EncodeAreasFile(model.AreaFolders, model.AreaGroups);
    const AreaFileRead read = DecodeAreasFile(saved);
    FUZZ_CHECK(read.What == AreaFileRead::Outcome::Loaded);
    FUZZ_CHECK(EncodeAreasFile(read.Lists.Folders, read.Lists.Groups) == saved);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    return {
        "[MISSION]\r\ntitle=Strike North\r\n[Stpt]\r\ntarget_0=328000, 656000, -5000, 1\r\n"
        "target_1=0, 0, 0, 1\r\ntarget_3=  3279.98 ,  6559.96 , 0 , 9\r\nTarget_4=10000, 20000, 0, 10\r\n"
        "target_6=1, 2, 3\r\ntarget_7=5000ft, 7000x, -100, 2\r\ntarget_8=1, 1, 1, 9.5\r\n"
        "ppt_0=60761.1549, 121522.3098, 0, 6076.11549\r\nppt_3=100, 200, 0, 0\r\nPPT_4=100, 200, 999, 12152.23\r\n"
        "ppt_5=100, 200, 0\r\nlineSTPT_5=3279.98, 3279.98\r\nlinestpt_7=6559.96, 9839.94, 77\r\n"
        "lineSTPT_15=100, 200\r\nlineSTPT_16=100\r\n",
        "[MISSION]\r\ntitle=\r\n[STPT]\r\ntarget_0=1, 2, 3, 1\r\n",
        "[MISSION]\r\ntitle=Far\r\n[STPT]\r\ntarget_0=1e300, -1e300, nan, 1\r\nppt_0=1, 1, 1, 1e309\r\n",
        "[mission]\nTITLE=Lines only\n[stpt]\nlineSTPT_0=0, 0\nlineSTPT_1=5, 5\nlineSTPT_47=9, 9\n",
    };
}
