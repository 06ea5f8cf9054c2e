// The tapes inside the display program: the recorder driven by the keepalive, and the tape player window
// RecFrm (on the shell's tool-window frame) with its buttons, scroll bar, speed slider and timer.
#pragma once

#include "display/link/LinkModels.h"
#include "display/link/TapePlayer.h"
#include "display/link/TapeRecorder.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>

class Clock;
class Prompter;
class TheaterServices;

// What the tapes need of the link, the theaters and the main window. The owner of the link implements
// it; each default does nothing.
class TapeProgram {
public:
    virtual ~TapeProgram() = default;
    virtual LinkData& Link() = 0;
    virtual bool Connected() = 0;
    // "AWAEND" to the server, pending events run, the socket closed, ConnectionEnd.
    virtual void EndConnection() = 0;
    // The map's current bullseye (km, y north) and the theater's size (km).
    virtual void Bullseye(double& x, double& y, double& theaterSize) = 0;
    virtual std::int32_t AIColor() = 0;
    // After a tape frame replaced the lists: the AI name list, the clients tree and the overlay.
    virtual void PlotsChanged() {}
    // Close File: the clients tree emptied, the client, AI and trail lists back to slot 0, DrawMap.
    virtual void ClearPlots() {}
    virtual void SetConnectionMenuEnabled(bool /*enabled*/) {}
    // "Star&t Recording" and "Sto&p Recording", and the recording light.
    virtual void SetRecordMenus(bool /*startEnabled*/, bool /*stopEnabled*/) {}
    virtual void ShowRecordingLight(bool /*recording*/) {}
    // The main window's loading panel (Frame1 with ProgressBar1 and Label_PB "Loading the requested
    // file...").
    virtual void ShowLoadingPanel(bool /*show*/) {}
    virtual void SetLoadingProgress(int /*percent*/) {}
    virtual TheaterServices& Theaters() = 0;
};

// The content of RecFrm.
class TapePlayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TapePlayerPanel(QWidget* parent = nullptr);

    QPushButton* Command1; // Load File
    QPushButton* Command6; // Close File
    QPushButton* Command2; // play
    QPushButton* Command3; // pause
    QPushButton* Command5; // stop
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QScrollBar* HScroll1;
    QGroupBox* Frame1;
    QSlider* Slider1;
};

class TapeDeck : public QObject, private TapePlayerHost, private TapeRecorderHost {
    Q_OBJECT
public:
    // panelParent: the content area of RecFrm (the panel fills it).
    TapeDeck(TapeProgram& program, Prompter& prompts, const Clock& clock, std::filesystem::path appPath,
             QWidget* panelParent);
    ~TapeDeck() override;

    // The main window's recording commands and the keepalive.
    void RecordingStart();
    void RecordingEnd();
    // One frame per SYNCRO while recording (after the cycle was measured).
    void ComputeRecData();
    bool Recording() const { return recorder_.Recording(); }

    TapePlayer& Player() { return player_; }
    TapeRecorder& Recorder() { return recorder_; }
    TapePlayerPanel* Panel() const { return panel_; }
    QTimer& Timer1() { return timer_; }

private:
    // TapePlayerHost
    bool TapeBeingRecorded() override { return recorder_.Recording(); }
    std::optional<std::filesystem::path> ChooseTapeFile() override;
    void ShowCritical(const std::string& title, const std::string& text) override;
    void ShowInfo(const std::string& title, const std::string& text) override;
    void ReloadBulls(double xKm, double yKm) override;
    void ReloadBulls() override;
    void DisableBullsAction(bool flag) override;
    void ShowLoadingPanel(bool show) override;
    void SetLoadingProgress(int percent) override;
    void ProcessEvents() override;
    bool Connected() override;
    void EndConnection() override;
    void SetConnectionMenuEnabled(bool enabled) override;
    void SetCycleMs(std::int32_t cycleMs) override;
    void MarkFirstFrame() override;
    void ApplyTapeFrame(const TapeFrame& frame) override;
    void ClearPlots() override;
    void SetTimer(bool on, std::int32_t intervalMs) override;
    void StateChanged() override;
    // TapeRecorderHost
    void SetLoadFileEnabled(bool enabled) override;
    void SetRecordMenus(bool startEnabled, bool stopEnabled) override;
    void ShowRecordingLight(bool recording) override;
    void RecordingFailed(const std::string& message) override;

    TapeProgram& program_;
    Prompter& prompts_;
    std::filesystem::path appPath_;
    TapeRecorder recorder_;
    TapePlayer player_;
    TapePlayerPanel* panel_;
    QTimer timer_;
    bool refreshing_ = false;
    // True while the player handles a tick of the timer (and any box that it shows is up).
    bool ticking_ = false;
};
