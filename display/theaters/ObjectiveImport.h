// The import of the checked campaign objectives as areas of the current theater: each becomes an icon (one
// chosen icon, or an icon by its type) or a region whose lines are the ground outlines of its features'
// 3D models. All areas go into the folder "Imported Objectives", one group per objective key.
#pragma once

#include "display/areas/AreaModel.h"
#include "display/theaters/CampaignObjectives.h"
#include "simdata/molvy.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The three drawings, numbered as the options window's buttons.
enum class ObjectiveDrawing : int {
    SingleIcon = 0,
    Outline = 1,
    AutoIcon = 2,
};

// Feet per km of a feature's offset.
inline constexpr double ObjectiveFeetPerKm = 3279.98;

// The icon number of an objective type; 1 for a type outside 1..31.
std::int16_t AutoIconForType(std::uint8_t type);

// Where the ground outlines of the features' models come from.
class OutlineSource {
public:
    virtual ~OutlineSource() = default;
    // Before the first and after the last outline of an import.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // The segments of the model at lodOffset of modelFile, turned by angleDeg and placed at (x, y) km,
    // that lie at most zMax feet high, without segments within tolerance km of an earlier one. Nothing
    // when the model has no segments at all (or cannot be read); possibly no segment when none is kept.
    virtual std::optional<std::vector<LodSegment>> GroundOutline(const std::filesystem::path& modelFile,
                                                                 std::int32_t lodOffset, float x, float y,
                                                                 float angleDeg, float tolerance, float zMax) = 0;
};

// The outlines of the simulator data library.
class LibraryOutlineSource : public OutlineSource {
public:
    void Open() override;
    void Close() override;
    std::optional<std::vector<LodSegment>> GroundOutline(const std::filesystem::path& modelFile, std::int32_t lodOffset,
                                                         float x, float y, float angleDeg, float tolerance,
                                                         float zMax) override;
};

// What the import shows while it runs; the window gives it its progress panel.
class ObjectiveImportProgress {
public:
    virtual ~ObjectiveImportProgress() = default;
    // The bar, 0..100.
    virtual void SetProgress(float /*percent*/) {}
    // The outline drawing shows which objective it works on.
    virtual void ShowLabels(bool /*shown*/) {}
    virtual void SetLabels(const std::string& /*label1*/, const std::string& /*label2*/) {}
    // Lets pending window events run.
    virtual void ProcessEvents() {}
};

struct ObjectiveImportOptions {
    ObjectiveDrawing Drawing = ObjectiveDrawing::SingleIcon;
    std::int16_t Icon = 1;                // the icon of the single-icon drawing
    std::int32_t Color = 0;               // of every imported area
    std::string MaxZText = "0";           // feet: the height limit of the outlines
    std::string SimplFactorText = "0.01"; // km: the tolerance of the outlines
    float SelectedCount = 0;              // divisor of the icon drawings' progress
};

// Builds the areas of the checked objectives, tells the area observers (tree, group list, map), and frees
// the campaign's objectives and tables.
void RunObjectiveImport(CampaignObjectives& campaign, AreaModel& areas, OutlineSource& outlines,
                        const ObjectiveImportOptions& options, ObjectiveImportProgress& progress);
