// The tapes wired into the display program: the link's lists, the settings' theater and bullseye, the
// main window's menus, recording light and loading panel. The owner of the link creates one TapeHookup
// and one TapeDeck over it and forwards the recording commands and the keepalive (see TapeDeck).
#pragma once

#include "display/base/MainWindowOperations.h"
#include "display/base/SettingsRecord.h"
#include "display/link/LinkServices.h"
#include "display/link/ui/TapeDeck.h"
#include "display/theaters/TheaterServices.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <functional>
#include <optional>
#include <utility>

class TapeHookup : public TapeProgram, private TheaterServices {
public:
    // plotsChanged: the clients window's AI name list and tree follow the lists and the overlay is
    // redrawn; clearPlots: the clients tree emptied, the client, AI and trail lists back to slot 0 and the
    // map drawn again. Both belong to the link. The loading panel sits on the main window's map surface.
    TapeHookup(SettingsRecord& settings, LinkData& link, LinkServices& linkServices, TheaterServices& theaters,
               MainWindowOperations& main, QWidget& mapSurface, std::function<void()> plotsChanged,
               std::function<void()> clearPlots);

    LinkData& Link() override { return link_; }
    bool Connected() override { return link_.Connected; }
    void EndConnection() override;
    void Bullseye(double& x, double& y, double& theaterSize) override;
    std::int32_t AIColor() override { return settings_.AIColor; }
    void PlotsChanged() override;
    void ClearPlots() override;
    void SetConnectionMenuEnabled(bool enabled) override;
    void SetRecordMenus(bool startEnabled, bool stopEnabled) override;
    void ShowRecordingLight(bool recording) override;
    void ShowLoadingPanel(bool show) override;
    void SetLoadingProgress(int percent) override;
    TheaterServices& Theaters() override { return *this; }

    // The main window's loading panel.
    QFrame* Frame1;
    QProgressBar* ProgressBar1;
    QLabel* Label_PB;

private:
    // TheaterServices: the bullseye calls of the player, with the tape's bullseye remembered for the
    // placing of its AI plots.
    void ReloadBulls() override;
    void ReloadBulls(double xKm, double yKm) override;
    void DisableBullsAction(bool flag) override;
    void CentrePanel();

    SettingsRecord& settings_;
    LinkData& link_;
    LinkServices& linkServices_;
    TheaterServices& theaters_;
    MainWindowOperations& main_;
    std::function<void()> plotsChanged_;
    std::function<void()> clearPlots_;
    std::optional<std::pair<double, double>> tapeBulls_;
};
