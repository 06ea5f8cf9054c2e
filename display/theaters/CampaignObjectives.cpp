/*
 * Joins a campaign's objectives with the theater's object tables into display records. A load
 * first fills the tables, then reads the chosen file for team names, header names and owners, and
 * then the scenario file that the header names for the objectives themselves. Two passes over the
 * records follow: the first resolves class, name and features and indexes the records by Id, the
 * second needs that finished index for parent names and builds the grouping keys. The library is
 * reached only through one helper, which copies everything out before it cleans up. Objectives are
 * numbered from 1, the library's records from 0.
 */
#include "display/theaters/CampaignObjectives.h"

#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "display/theaters/LibraryPath.h"

#include <algorithm>
#include <unordered_map>

namespace {

// One read of a campaign file through the library.
struct CampaignPass {
    // Zero-filled, so a pass that read nothing yields empty names, which later become "Team #0" to
    // "Team #7".
    std::array<std::array<char, 20>, 8> Teams{};
    // Entry 0 is the theater name, 1 the scenario name and 2 the name of the file the owners
    // belong to; entry 3 is filled by the library but not used here.
    std::array<std::array<char, 40>, 4> Names{};
    std::vector<TacObjective> Objectives;
    std::vector<ObjectiveOwnerEntry> Owners;
};

// The text of a buffer up to its first zero byte.
template <std::size_t N> std::string BufferText(const std::array<char, N>& buffer)
{
    // Without a zero byte the search ends at the buffer's end, so a name that fills all N
    // characters is taken whole.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

// An empty path reads nothing, as a file the library cannot open.
CampaignPass ReadCampaign(const std::filesystem::path& file)
{
    CampaignPass pass;
    if (file.empty()) {
        return pass;
    }
    Molvy_Init();
    std::int32_t objectiveCount = 0;
    std::int32_t ownerCount = 0;
    MolvyHandle handle = GetTac(LibraryPath(file).c_str(), &objectiveCount, &ownerCount);
    // A negative count is taken as zero, since it would otherwise turn into a huge size in the
    // casts below.
    objectiveCount = std::max<std::int32_t>(objectiveCount, 0);
    ownerCount = std::max<std::int32_t>(ownerCount, 0);
    // The library wants at least one record of each.
    std::vector<TacObjective> objectives(static_cast<std::size_t>(std::max<std::int32_t>(objectiveCount, 1)));
    std::vector<ObjectiveOwnerEntry> owners(static_cast<std::size_t>(std::max<std::int32_t>(ownerCount, 1)));
    auto& t = pass.Teams;
    auto& n = pass.Names;
    GetTacCountryNames_New(handle, t[0].data(), t[1].data(), t[2].data(), t[3].data(), t[4].data(), t[5].data(),
                           t[6].data(), t[7].data(), n[0].data(), n[1].data(), n[2].data(), n[3].data());
    // The call is given no lengths, so both buffers must already have the sizes that GetTac
    // reported.
    GetObjectivesFromTacNew(handle, objectives.data(), owners.data());
    Molvy_CleanUp();
    // Cuts the spare record off again: with a count of 0 the buffer held one blank record, and the
    // list must come out empty.
    objectives.resize(static_cast<std::size_t>(objectiveCount));
    owners.resize(static_cast<std::size_t>(ownerCount));
    pass.Objectives = std::move(objectives);
    pass.Owners = std::move(owners);
    return pass;
}

LoadFailure OutOfRange(std::size_t objective, const std::string& what, std::int64_t index)
{
    return LoadFailure{RunTimeErrorNumber::SubscriptOutOfRange,
                       "Subscript out of range: objective " + std::to_string(objective) + " names " + what + " " +
                           std::to_string(index) + ", which the simulator's tables do not hold"};
}

// The entry at a zero-based index, or nullptr when the index is negative or past the end. The
// index is widened to a signed 64-bit value, so -1 from a file is rejected instead of wrapping
// round. The pointer leads into the table and holds only while the table is unchanged.
template <typename T> const T* Entry(const std::vector<T>& table, std::int64_t index)
{
    return index >= 0 && index < static_cast<std::int64_t>(table.size()) ? &table[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

// The feature's values from its entry, the entry's class and that class's 3D object; nothing when one of
// the indexes leads outside its table.
std::optional<ObjectiveFeature> MakeFeature(const ObjectDatabase& db, std::int32_t featureIndex)
{
    const FeatureEntry* entry = Entry(db.FeatureEntries, featureIndex);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const ClassTableEntry* featureClass = Entry(db.ClassTable, entry->ClassIndex);
    if (featureClass == nullptr) {
        return std::nullopt;
    }
    // VisualType indexes two parallel tables, the parent record and its list of LOD references, so
    // it must lie within both.
    const ObjectParentRecord* parent = Entry(db.Header.ObjectParents, featureClass->VisualType);
    const ObjectParentListEntry* lists = Entry(db.Header.ObjectParentLists, featureClass->VisualType);
    if (parent == nullptr || lists == nullptr) {
        return std::nullopt;
    }
    std::int64_t lod = 0;
    if (parent->LodCount > 0 && !lists->LodRefs.empty()) {
        // Turns the first reference's number into an index of ObjectLods, with halves going to the
        // even neighbour: 7 gives 3, 6 gives 2.5 and so 2, 8 gives 3.5 and so 4. Without a
        // reference the index stays 0.
        lod = static_cast<std::int64_t>(RoundHalfEven((static_cast<double>(lists->LodRefs.front().LodNumber) - 1) / 2));
    }
    const ObjectLodRecord* model = Entry(db.Header.ObjectLods, lod);
    if (model == nullptr) {
        return std::nullopt;
    }
    ObjectiveFeature feature;
    feature.FeatureIndex = featureIndex;
    feature.Facing = static_cast<float>(entry->Facing);
    feature.OffsetX = entry->OffsetX;
    feature.OffsetY = entry->OffsetY;
    feature.OffsetZ = entry->OffsetZ;
    feature.LodOffset = model->FileOffset;
    return feature;
}

// Fills objective i of the scenario's records from the tables.
std::optional<LoadFailure> BuildObjective(const ObjectDatabase& db, std::size_t i, ObjectiveRecord& objective)
{
    // Class numbers in the campaign file start at 100: 100 is entry 0 of the class table, while 99
    // gives -1 and ends the load as out of range.
    const std::int64_t classIndex = static_cast<std::int64_t>(objective.Item.ClassIndex) - 100;
    const ClassTableEntry* classEntry = Entry(db.ClassTable, classIndex);
    if (classEntry == nullptr) {
        return OutOfRange(i, "class", classIndex);
    }
    const ObjectiveClassData* classData = Entry(db.ObjectiveClassTable, classEntry->DataIndex);
    if (classData == nullptr) {
        return OutOfRange(i, "objective class data", classEntry->DataIndex);
    }
    objective.Type = classEntry->ObjectiveType;
    objective.SubType = classEntry->SubType;
    // A name index outside the string table is "not found".
    std::int16_t& nameIndex = objective.Item.NameIndex;
    // The reference writes -1 back into the record, so the later test for name index 0 sees the
    // corrected value. With an empty string table even 0 becomes -1.
    if (nameIndex < -1 || nameIndex >= static_cast<std::int64_t>(db.TheaterStrings.size())) {
        nameIndex = -1;
    }
    objective.Name = nameIndex == -1 ? std::string("**Not found in Theater Strings!")
                                     : db.TheaterStrings[static_cast<std::size_t>(nameIndex)];
    objective.ClassName = classData->Name;
    // The class names a run of consecutive feature entries. One that leads to no model is skipped
    // without failing the objective, so the stored count is taken from the kept features
    // afterwards.
    for (std::int32_t j = 0; j < classData->FeatureCount; ++j) {
        if (std::optional<ObjectiveFeature> feature = MakeFeature(db, classData->FirstFeature + j)) {
            objective.Features.push_back(*feature);
        }
    }
    objective.FeatureCount = static_cast<std::uint8_t>(objective.Features.size());
    return std::nullopt;
}

void Tell(Prompter& prompts, const char* text)
{
    prompts.Message(text, MsgButtons::Ok, MsgIcon::None, "Error");
}

} // namespace

// Leaves the team names, the folders and Complete as the last load set them.
void CampaignObjectives::Release()
{
    Objectives.Clear();
    Tables.ReleaseCampaignTables();
}

std::string TeamNameOrDefault(const std::string& name, std::uint8_t team)
{
    return name.empty() ? "Team #" + FormatNumberDot(team, "0") : name;
}

// The underscore keeps the text from being empty, so its last character can be tested even when
// both names are. "Blue" and "Bridge" give "Blue_Bridges"; "Blue" and "Barracks" give
// "Blue_Barracks".
std::string ObjectiveIconKey(const std::string& teamName, const std::string& typeName)
{
    std::string key = teamName + "_" + typeName;
    if (Cp1252Upper(key.back()) != 'S') {
        key += 's';
    }
    return key;
}

// An empty result does not by itself mean success: it also follows a failure already told to the
// user. Complete tells the two apart, as it is set only after the last objective.
std::optional<LoadFailure> LoadCampaignObjectives(CampaignObjectives& campaign, Prompter& prompts,
                                                  const std::filesystem::path& campaignFile,
                                                  CampaignAirfieldSteps* airfields)
{
    campaign.Objectives.Clear();
    campaign.Complete = false;
    if (airfields != nullptr) {
        airfields->ClearAirbases();
    }
    ObjectDatabase& db = campaign.Tables;
    SimImportFolders& folders = campaign.Folders;
    if (!LoadClassTable(db, folders, prompts)) {
        Tell(prompts, "Could not load CT file.");
        return std::nullopt;
    }
    if (!LoadObjectiveClassData(db, folders, prompts)) {
        Tell(prompts, "Could not load OCD file.");
        return std::nullopt;
    }
    if (!LoadFeatureEntryData(db, folders, prompts)) {
        Tell(prompts, "Could not load FED file.");
        return std::nullopt;
    }
    if (airfields != nullptr && !airfields->LoadPointTables()) {
        return std::nullopt;
    }
    if (std::optional<LoadFailure> failed = LoadObjectHeader(db, folders)) {
        return failed;
    }

    // The chosen file gives the team names, the header names and the owners as they stand in it.
    const CampaignPass chosen = ReadCampaign(campaignFile);
    for (std::uint8_t k = 0; k < 8; ++k) {
        campaign.CampaignTeamNames[k] = TeamNameOrDefault(BufferText(chosen.Teams[k]), k);
    }
    const std::string theaterName = BufferText(chosen.Names[0]);
    const std::string scenarioName = BufferText(chosen.Names[1]);
    const std::string ownersName = BufferText(chosen.Names[2]);

    // The scenario file, named by the header without its extension, gives the objectives. The name comes
    // from the file and may name a file of the campaign folder only.
    std::filesystem::path scenarioFile;
    // A rejected name leaves the path empty. The scenario pass then has no records, and the load
    // runs on to its end with no objectives.
    if (IsPlainName(scenarioName + ".tac")) {
        scenarioFile = folders.Files.FindFile(folders.SimCampaignDir + scenarioName + ".tac");
    }
    const CampaignPass scenario = ReadCampaign(scenarioFile);
    const std::size_t n = scenario.Objectives.size();
    campaign.Objectives.Resize(n);

    // Must be set before the strings are loaded, because that step gets the theater through
    // folders.
    folders.SimTheaterName = theaterName;
    const StringsLoad strings = LoadCampaignStrings(db, folders);
    if (strings.Failure) {
        campaign.Objectives.Clear();
        return strings.Failure;
    }
    if (!strings.Read) {
        // Without names the scenario's records would be listed as nameless objectives of type 0.
        campaign.Objectives.Clear();
        Tell(prompts, "Could not load Theater strings.");
        return std::nullopt;
    }

    // Maps an objective's Id to its number in the list; if an Id occurs twice, the later record
    // wins.
    std::unordered_map<std::int32_t, std::size_t> indexById;
    for (std::size_t i = 1; i <= n; ++i) {
        ObjectiveRecord& objective = campaign.Objectives[i];
        objective.Item = scenario.Objectives[i - 1];
        indexById[objective.Item.Id] = i;
        if (std::optional<LoadFailure> failed = BuildObjective(db, i, objective)) {
            campaign.Objectives.Clear();
            return failed;
        }
    }

    // When both names agree, the owners in the scenario's own records stand. Otherwise the chosen
    // file's owners replace them, and entries for unknown Ids are passed over. This has to come
    // before the grouping keys, which contain the owner's team name.
    if (ownersName != scenarioName) {
        for (const ObjectiveOwnerEntry& owner : chosen.Owners) {
            if (const auto found = indexById.find(owner.Id); found != indexById.end()) {
                campaign.Objectives[found->second].Item.Owner = owner.Owner;
            }
        }
    }

    // A separate pass, since a parent may stand after its child in the file and is found only once
    // all Ids are indexed.
    for (std::size_t i = 1; i <= n; ++i) {
        ObjectiveRecord& objective = campaign.Objectives[i];
        // Name index 0 marks an objective named after its parent: the parent's name, a blank and
        // the objective's own type name. If the parent is unknown, the name from string 0 stays.
        if (objective.Item.NameIndex == 0) {
            if (const auto parent = indexById.find(objective.Item.ParentId); parent != indexById.end()) {
                objective.Name = campaign.Objectives[parent->second].Name + " " + ObjectiveTypeName(objective.Type);
            }
        }
        objective.Checked = false;
        objective.IconKey = ObjectiveIconKey(TeamName(campaign.CampaignTeamNames, objective.Item.Owner),
                                             ObjectiveTypeName(objective.Type));
        // Types 1 and 2 are the airbases and airstrips. Their runways come last, when the record
        // already has its features, name and owner.
        if (airfields != nullptr && (objective.Type == 1 || objective.Type == 2)) {
            if (std::optional<LoadFailure> failed = airfields->BuildAirbaseRunways(i)) {
                campaign.Objectives.Clear();
                return failed;
            }
        }
    }
    campaign.Complete = true;
    return std::nullopt;
}
