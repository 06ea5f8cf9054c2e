// The theaters and bullseyes subsystem of the display program: the theater reload chain, the bullseye
// window's read-out, the theater and bullseye lists with their details dialogs, and the bullseye taken
// from a campaign file.
#pragma once

#include "appkit/Prompter.h"
#include "display/areas/AreasStore.h"
#include "display/base/SettingsRecord.h"
#include "display/base/TheaterFiles.h"
#include "display/base/ui/ProgramWindows.h"
#include "display/mapview/MapView.h"
#include "display/radio/FrequenciesStore.h"
#include "display/theaters/TheaterHost.h"
#include "display/theaters/TheaterServices.h"
#include "display/theaters/ui/BullsFrm.h"
#include "display/theaters/ui/TheaterWindows.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the subsystem works with; all of it is owned by the application object.
struct TheaterContext {
    std::filesystem::path AppPath;
    SettingsRecord& Settings;
    Prompter& Prompts;
    MapView& Map;
    TheaterHost& Host;
    AreasStore& Areas;
    FrequenciesStore& Frequencies;
    // The main window's theater and bullseye menus, and the bullseye tool window that the subsystem fills
    // once the shell has made it; until the main window exists its menus are left alone.
    ProgramWindows& Windows;
};

class TheaterTools : public TheaterServices {
public:
    explicit TheaterTools(TheaterContext context);
    ~TheaterTools() override;

    // TheaterServices
    void ReloadTheater() override;
    void ResetTheaterData() override;
    void ReloadNameMenu() override;
    void ReloadBulls() override;
    void ReloadBulls(double xKm, double yKm) override;
    void MakeBullseyeCurrent(int n) override;
    void DisableBullsAction(bool flag) override;
    void ShowBearingRange(int bearingDegrees, double rangeNm) override;
    bool OfferMapClick(double xKm, double yKm) override;
    void ShowModifyTheaters() override;
    void ShowModifyBullseyes() override;
    void GetBullseyeFromCampaign() override;
    void CreateBullsAndMakeCurrent() override;

    // The import wizard's windows show themselves through this (0 a theater, 1 objectives).
    void SetImportWizard(std::function<void(int)> show) { importWizard_ = std::move(show); }
    void ShowImportWizard(int importMode) override;

    // Map clicks go to the bullseye details dialog while it is open.
    bool BullsInputMode() const { return bullsInputMode_; }

    // The bullseye window's content; nullptr before the shell made the bullseye window.
    BullsFrm* Bulls() { return bulls_.get(); }
    MdfTheatersFrm& Theaters() { return *theaters_; }
    TheateDetailsFrm& TheaterDetails() { return *theaterDetails_; }
    MdfBullsFrm& BullseyeList() { return *bullseyes_; }
    BullsDetailsFrm& BullseyeDetails() { return *bullseyeDetails_; }

    // The windows' buttons and list events.
    void TheaterListAdd(bool isNew);
    void TheaterListDelete();
    void TheaterListActivate();
    void TheaterDetailsChange();
    void TheaterDetailsGetCoords();
    void TheaterDetailsOk();
    void TheaterDetailsCancel();
    void BullseyeListAdd(bool isNew);
    void BullseyeListDelete();
    void BullseyeListActivate();
    void BullseyeDetailsOk();
    void BullseyeDetailsCancel();

    TheaterContext& Context() { return ctx_; }

private:
    // The current theater's data, view and windows; the failures to tell are added to failures.
    void LoadTheaterData(std::vector<std::string>& failures);
    void TellFailures(const std::vector<std::string>& failures);
    void PlaceBullseye(double xKm, double yKm);
    void Tell(const std::string& text, const QString& title);
    // Saves the active theater's areas, frequencies and the settings; false (after telling the user)
    // when one of them failed.
    bool SaveTheaterData();

    TheaterContext ctx_;
    std::function<void(int)> importWizard_;
    bool bullsInputMode_ = false;
    std::unique_ptr<BullsFrm> bulls_;
    std::unique_ptr<MdfTheatersFrm> theaters_;
    std::unique_ptr<TheateDetailsFrm> theaterDetails_;
    std::unique_ptr<MdfBullsFrm> bullseyes_;
    std::unique_ptr<BullsDetailsFrm> bullseyeDetails_;
    NameClashNotices nameClashes_;
};
