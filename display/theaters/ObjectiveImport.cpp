/*
 * Turns each checked objective into one area, in a group found by its IconKey inside the import
 * folder. RunObjectiveImport finds the folder, and then either DrawIcons or DrawOutlines walks the
 * objective list once. Outlines come through OutlineSource, which is opened before the first
 * request and closed after the last. The area observers are told once, when all areas are in, and
 * the campaign is released last because both drawings read its objectives.
 */
#include "display/theaters/ObjectiveImport.h"

#include "common/NumberText.h"
#include "display/theaters/LibraryPath.h"

#include <algorithm>

namespace {

constexpr const char* ImportFolderName = "Imported Objectives";

// A new area of an objective, as every drawing starts it.
AreaRecord ObjectiveArea(const ObjectiveRecord& objective, std::int16_t kind, std::int16_t icon, std::int32_t color)
{
    AreaRecord area = NewAreaRecord();
    area.Name = objective.Name;
    area.Kind = kind;
    // Half a unit is added on both axes, so an objective at 100, 200 gives an area at 100.5,
    // 200.5. Outline lines are placed relative to this shifted point.
    area.X = objective.Item.X + 0.5;
    area.Y = objective.Item.Y + 0.5;
    area.IconIndex = icon;
    area.Color = color;
    area.Visible = FlagTrue;
    area.ShowWaypointAlt = false;
    return area;
}

void DrawIcons(CampaignObjectives& campaign, AreaModel& areas, std::int32_t folder,
               const ObjectiveImportOptions& options, ObjectiveImportProgress& progress)
{
    progress.ShowLabels(false);
    float processed = 0;
    for (std::size_t i = 1; i <= campaign.Objectives.Count(); ++i) {
        const ObjectiveRecord& objective = campaign.Objectives[i];
        if (!objective.Checked) {
            progress.ProcessEvents();
            continue;
        }
        processed += 1;
        const std::int32_t group = areas.FindOrAddAreaGroup(objective.IconKey, folder);
        const bool single = options.Drawing == ObjectiveDrawing::SingleIcon;
        AreaRecord area = ObjectiveArea(objective, AreaKindIcon,
                                        single ? options.Icon : AutoIconForType(objective.Type), options.Color);
        area.ShowWaypointAlt = single;
        AreaBoundingBox(area);
        areas.AreaGroups[static_cast<std::size_t>(group)].Areas.Add(std::move(area));
        // With 12 selected, the third checked objective gives 25. SelectedCount comes from the
        // caller; results above 100 are dropped, including the infinity that a count of 0 gives.
        const float percent = processed / options.SelectedCount * 100.0F;
        if (percent <= 100.0F) {
            progress.SetProgress(percent);
        }
        progress.ProcessEvents();
    }
}

void DrawOutlines(CampaignObjectives& campaign, AreaModel& areas, OutlineSource& outlines, std::int32_t folder,
                  const ObjectiveImportOptions& options, ObjectiveImportProgress& progress)
{
    progress.SetLabels("", "");
    progress.ShowLabels(true);
    const std::filesystem::path modelFile =
        campaign.Folders.Files.FindFile(campaign.Folders.Sim3dDataDir + "KoreaObj.LOD");
    outlines.Open();
    std::string maxZ = options.MaxZText;
    std::string simplFactor = options.SimplFactorText;
    const auto zMax = static_cast<float>(ParseNumber(maxZ));
    const auto tolerance = static_cast<float>(ParseNumber(simplFactor));
    progress.ProcessEvents();
    float processed = 0;
    for (std::size_t i = 1; i <= campaign.Objectives.Count(); ++i) {
        const ObjectiveRecord& objective = campaign.Objectives[i];
        if (!objective.Checked) {
            continue;
        }
        processed += 1;
        progress.SetLabels("Proccessing Objective " + FormatNumberDot(processed, "0") + " of total " +
                               FormatNumberDot(options.SelectedCount, "0"),
                           "(* " + objective.Name + " *)");
        progress.ProcessEvents();
        const std::int32_t group = areas.FindOrAddAreaGroup(objective.IconKey, folder);
        OneBasedList<AreaRecord>& list = areas.AreaGroups[static_cast<std::size_t>(group)].Areas;
        // The area is added first and then filled through this reference, so no other area should
        // be added to the list until its lines are complete.
        AreaRecord& area =
            list[list.Add(ObjectiveArea(objective, AreaKindRegion, AutoIconForType(objective.Type), options.Color))];
        for (std::size_t j = 0; j < objective.Features.size(); ++j) {
            const ObjectiveFeature& feature = objective.Features[j];
            const auto x = static_cast<float>(feature.OffsetX / ObjectiveFeetPerKm);
            // Y is negated here and subtracted again when the lines are placed. An OffsetY of
            // 3279.98 becomes y = -1, and an area.Y of 200.5 minus -1 gives 201.5; the same
            // OffsetX becomes x = 1 and is simply added to area.X.
            const auto y = static_cast<float>(-(feature.OffsetY / ObjectiveFeetPerKm));
            const std::optional<std::vector<LodSegment>> segments = outlines.GroundOutline(
                modelFile, feature.LodOffset, x, y, static_cast<float>(90.0F - feature.Facing), tolerance, zMax);
            if (!segments) {
                continue;
            }
            for (const LodSegment& s : *segments) {
                area.Lines.Add(AreaLine{s.X1 + area.X, area.Y - s.Y1, s.X2 + area.X, area.Y - s.Y2});
            }
            // The bar covers one objective at a time: feature 2 of 8 gives 25, and the next
            // objective starts low again. A feature that returned nothing does not move it.
            const float percent = static_cast<float>(j + 1) / static_cast<float>(objective.Features.size()) * 100.0F;
            progress.SetProgress(std::min(percent, 100.0F));
        }
        // The box is worked out after the last line is in, so that it can take in the whole
        // outline.
        AreaBoundingBox(area);
        progress.ProcessEvents();
    }
    outlines.Close();
}

} // namespace

std::int16_t AutoIconForType(std::uint8_t type)
{
    static constexpr std::int16_t icons[] = {4,  5, 6,  1,  1,  7,  11, 8, 9,  1, 10, 1,  1,  1, 1, 2,
                                             12, 1, 13, 19, 14, 15, 2,  2, 16, 1, 2,  17, 18, 1, 3};
    if (type >= 1 && type <= 31) {
        // Types count from 1 and the table from 0, so type 1 takes the first entry, 4, and type 31
        // the last, 3.
        return icons[type - 1];
    }
    return 1;
}

void LibraryOutlineSource::Open()
{
    Molvy_Init();
}

void LibraryOutlineSource::Close()
{
    Molvy_CleanUp();
}

std::optional<std::vector<LodSegment>> LibraryOutlineSource::GroundOutline(const std::filesystem::path& modelFile,
                                                                           std::int32_t lodOffset, float x, float y,
                                                                           float angleDeg, float tolerance, float zMax)
{
    if (modelFile.empty()) {
        return std::nullopt;
    }
    MolvyHandle handle = GetLOD(LibraryPath(modelFile).c_str(), lodOffset);
    // The full segment count is asked for first, because it sizes the buffer that the next library
    // call fills.
    const std::int32_t n = GetLODLinesNum(handle);
    if (n <= 0) {
        return std::nullopt;
    }
    std::vector<LodSegment> segments(static_cast<std::size_t>(n));
    const std::int32_t kept = GetLODLines_OnGround(handle, segments.data(), x, y, angleDeg, tolerance, zMax);
    // With n = 40 and 12 segments kept, the vector shrinks to 12. A negative count becomes an
    // empty vector, not nullopt, so the caller still counts the feature as done.
    segments.resize(static_cast<std::size_t>(std::clamp(kept, 0, n)));
    return segments;
}

void RunObjectiveImport(CampaignObjectives& campaign, AreaModel& areas, OutlineSource& outlines,
                        const ObjectiveImportOptions& options, ObjectiveImportProgress& progress)
{
    progress.SetProgress(0);
    const std::int32_t folder = areas.FindOrAddAreaFolder(ImportFolderName);
    if (options.Drawing == ObjectiveDrawing::Outline) {
        DrawOutlines(campaign, areas, outlines, folder, options, progress);
    } else {
        // Both icon drawings come here; DrawIcons treats a value other than SingleIcon as the
        // choice by type.
        DrawIcons(campaign, areas, folder, options, progress);
    }
    areas.NotifyTreeChanged("");
    areas.NotifyGroupListChanged();
    areas.NotifyDrawingChanged();
    campaign.Release();
}
