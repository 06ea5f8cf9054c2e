/*
 * Writes a small simulator installation to disk from in-memory specs and supplies a fake outline
 * source. The constructor registers the installation, lets detection find it, fills the specs and
 * then writes them all out through the narrower Write functions. The specs refer to each other by
 * position: a scenario objective names a class, that class an objective class, and that one a run
 * of features leading to a model offset. The files do not follow later edits, so a test that
 * changes a spec must call the matching Write function before loading.
 */
#include "tests/objectives/ObjectiveFixture.h"

namespace {

// The folders as the simulator stores them; the theater definition writes them in other letter cases.
constexpr const char* ObjectFolder = "Data\\Terrdata\\Korea\\Objects\\";
// The folders end in a backslash because the Write functions append the file name directly.
constexpr const char* Data3dFolder = "Data\\Terrdata\\Korea\\3DData\\";
constexpr const char* CampaignFolder = "Data\\Campaign\\Korea\\";

} // namespace

// The tests' class indices start at 100, so 101 means classes[1]. A parentId of 0, the default,
// stands for no parent.
CampaignObjectiveSpec ScenarioObjective(std::int32_t id, std::int16_t classIndex, std::int16_t x, std::int16_t y,
                                        std::uint8_t owner, std::int16_t nameIndex, std::int32_t parentId)
{
    CampaignObjectiveSpec o;
    o.Field1 = classIndex;
    o.Field2 = id;
    o.Field5 = x;
    o.Field6 = y;
    o.Field11 = owner;
    o.Field20 = nameIndex;
    o.Field21 = parentId;
    return o;
}

// Members are built in declaration order: prefix needs home, and sim needs prefix.
ObjectiveFixture::ObjectiveFixture()
    : prefix(home.WinePrefix()), sim(prefix, "C:\\Falcon BMS 4.32", FakeSimInstall::Flavour::Bms)
{
    sim.Register(store);
    WineRegistryText system;
    sim.Register(system);
    prefix.WriteSystemReg(system);
    sim.WriteTheaterList({"Terrdata/theaterdefinition/korea.tdf"});
    sim.WriteTheaterDefinition("Terrdata/theaterdefinition/korea.tdf",
                               {"NAME Korea", "CAMPAIGNDIR campaign\\korea", "OBJECTDIR terrdata\\korea\\objects",
                                "3DDATADIR terrdata\\korea\\3ddata\\"});
    const SimPaths paths(prefix.Folder());
    // Detection comes after the registry entries, the theater list and the definition have been
    // written; its two-string callback is ignored here.
    DetectSimInstalls(installs, store, paths, [](const std::string&, const std::string&) {});
    folders = MakeSimImportFolders(installs.BmsInstall, paths, 1);

    // Classes 0-3 and 7 are objective classes; 4-6 the classes of features.
    classes = {
        {1, 7, 0, 0},  // 0 airbase
        {31, 0, 0, 1}, // 1 SAM site
        {11, 0, 0, 2}, // 2 factory
        {9, 0, 0, 3},  // 3 headquarters
        {0, 0, 1, -1}, // 4 hangar: parent 1
        {0, 0, 2, -1}, // 5 tower: parent 2
        {0, 0, 3, -1}, // 6 shed: parent 3
        {40, 0, 0, 2}, // 7 a type no name is known for
    };
    // The last two numbers are the feature count and the first feature: the airbase takes features
    // 0 and 1, the SAM site feature 2, the factory none and the headquarters feature 3. Inserting
    // a feature shifts these starts.
    objectiveClasses = {
        {"Airbase class", 5, 2, 0},
        {"SAM class", 0, 1, 2},
        {"Factory class", 0, 0, 0},
        {"HQ class", 0, 1, 3},
    };
    features = {
        {4, 3279.98F, 6559.96F, 10.0F, 30},
        {5, -1639.99F, 0.0F, 0.0F, 0},
        {6, 0.0F, 3279.98F, 0.0F, 90},
        {4, 0.0F, 0.0F, 0.0F, 180},
    };
    // LOD numbers pick from LodFileOffsets, so parent 1 leads to offset 2000 and parents 2 and 3
    // to 3000. Tests key their outlines by these offsets.
    header.ColourCount = 2;
    header.PaletteCount = 1;
    header.TextureCount = 3;
    header.LodFileOffsets = {1000, 2000, 3000};
    // Parent 0 has no LOD reference (LOD 0); reference 3 gives LOD 1, 4 and 6 give LOD 2 (halves to even).
    header.Parents = {{0, 0, {}}, {2, 1, {3, 99}}, {0, 3, {4}}, {1, 0, {6}}};
    strings = {"Nowhere", "Kunsan", "Osan", "Seoul"};

    // Team 1 is "Blue" here but "Other" in the scenario header, so a group called "Blue_Airbases"
    // proves which file the names came from.
    chosenHeader.TeamNames = {"", "Blue", "Red", "", "Green", "", "", "Purple"};
    chosenHeader.Names = {"Korea", "scen", "scen", "unused"};
    chosenOwners = {{11, 0, 0, 7, {}, {}}};
    scenarioHeader.TeamNames = {"", "Other", "", "", "", "", "", ""};
    scenarioHeader.Names = {"Korea", "scen", "scen", ""};
    scenario = {
        ScenarioObjective(10, 100, 100, 200, 1, 1),     // Kunsan airbase of Blue
        ScenarioObjective(11, 101, 101, 202, 2, 0, 10), // its SAM site, named after it
        ScenarioObjective(12, 102, 300, 50, 1, 2),      // Osan factory, no features
        ScenarioObjective(13, 103, 5, 6, 9, 3),         // Seoul headquarters of team 9
        ScenarioObjective(14, 107, 7, 8, 2, 4),         // unknown type, name one beyond the strings
    };
    WriteAll();
}

void ObjectiveFixture::WriteAll() const
{
    WriteDatabase();
    WriteStrings();
    WriteCampaign();
}

void ObjectiveFixture::WriteDatabase() const
{
    WriteObjectFile("FALCON4.CT", ClassTableFile(classes));
    WriteObjectFile("Falcon4.OCD", ObjectiveClassFile(objectiveClasses));
    WriteObjectFile("falcon4.fed", FeatureEntryFile(features));
    Write3dFile("koreaobj.hdr", ObjectHeaderFile(header));
}

void ObjectiveFixture::WriteStrings() const
{
    const TheaterStringFiles files = MakeTheaterStrings(strings);
    WriteCampaignFile("KOREA.IDX", files.Idx);
    WriteCampaignFile("Korea.wch", files.Wch);
}

// The chosen file carries only a header and owners; the objectives sit in the scenario file that
// its header names as "scen".
void ObjectiveFixture::WriteCampaign() const
{
    CampaignWriter chosen;
    chosen.AddHeader("te_new.cmp", chosenHeader);
    chosen.AddOwners("te_new.obd", chosenOwners);
    WriteCampaignFile("te_new.tac", chosen.Build());
    CampaignWriter scen;
    scen.AddHeader("scen.cmp", scenarioHeader);
    scen.AddObjectives("scen.obj", scenario);
    WriteCampaignFile("Scen.TAC", scen.Build());
}

void ObjectiveFixture::WriteObjectFile(const std::string& name, const std::string& bytes) const
{
    sim.WriteFile(ObjectFolder + name, bytes);
}

void ObjectiveFixture::Write3dFile(const std::string& name, const std::string& bytes) const
{
    sim.WriteFile(Data3dFolder + name, bytes);
}

void ObjectiveFixture::WriteCampaignFile(const std::string& name, const std::string& bytes) const
{
    sim.WriteFile(CampaignFolder + name, bytes);
}

// The name must have the letter case it was written with on a case-sensitive file system; remove()
// just returns false for a file that is not there.
void ObjectiveFixture::RemoveObjectFile(const std::string& name) const
{
    std::filesystem::remove(sim.Base() / "Data" / "Terrdata" / "Korea" / "Objects" / name);
}

std::filesystem::path ObjectiveFixture::CampaignFile() const
{
    return sim.Base() / "Data" / "Campaign" / "Korea" / "te_new.tac";
}

// Only lodOffset selects the answer. An offset without an entry gives nullopt, meaning no model,
// whereas an entry with an empty vector would be a model without lines.
std::optional<std::vector<LodSegment>> FakeOutlines::GroundOutline(const std::filesystem::path& modelFile,
                                                                   std::int32_t lodOffset, float x, float y,
                                                                   float angleDeg, float tolerance, float zMax)
{
    events.push_back("outline " + std::to_string(lodOffset));
    calls.push_back({modelFile, lodOffset, x, y, angleDeg, tolerance, zMax});
    // The callback runs after the call is recorded and before the lookup, so it can still change
    // the segments this call returns. An empty std::function would throw if called.
    if (during) {
        during();
    }
    const auto found = segments.find(lodOffset);
    if (found == segments.end()) {
        return std::nullopt;
    }
    return found->second;
}
