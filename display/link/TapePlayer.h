// Playing a tape back: opening and indexing it, showing one frame at a time by a timer at a chosen speed
// or at a position picked with the scroll bar, and the step that turns a frame into the program's plots.
// The window (display/link/ui) shows the state kept here and forwards its clicks and timer ticks.
#pragma once

#include "common/RunTimeError.h"
#include "display/link/LinkModels.h"
#include "display/link/TapeFile.h"

#include <QFile>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Milliseconds between two frames at the given factor: the gap divided by the factor, to the nearest
// whole number (a half to the even neighbour), at least 1.
std::int32_t PlaybackIntervalMs(std::int64_t gapMs, std::int32_t playSpeed);
// Frames per scroll-bar step, and the scroll bar's maximum, for a tape of frameCount frames.
std::int32_t TapeScrollScale(std::int32_t frameCount);
std::int32_t TapeScrollMax(std::int32_t frameCount);

// The recorded plots made current: the trail ages, the AI plots are placed again from the current
// bullseye (km, y north) and friendly list, and the clients keep the user's display choices by slot
// number (the defaults for every slot on the first frame after loading, marked by "First_Time" in the
// DisplayName of client slot 0).
void ApplyTapeFrame(LinkData& link, const TapeFrame& frame, double bullsX, double bullsY, double theaterSize,
                    std::int32_t aiColor);

inline constexpr const char* TapeWrongFormatTitle = "Error: Wrong file format.";
inline constexpr const char* TapeNoFileText = "No File";

// What the player asks of the program around it.
class TapePlayerHost {
public:
    virtual ~TapePlayerHost() = default;
    virtual bool TapeBeingRecorded() = 0;
    // The file-open dialog "Open Tape File..." (with its modal bracket); nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ChooseTapeFile() = 0;
    // Message boxes (critical, and a plain OK box), each under the modal bracket.
    virtual void ShowCritical(const std::string& title, const std::string& text) = 0;
    virtual void ShowInfo(const std::string& title, const std::string& text) = 0;
    // The bullseye at the tape's point, back at the theater's current one, and its menus.
    virtual void ReloadBulls(double xKm, double yKm) = 0;
    virtual void ReloadBulls() = 0;
    virtual void DisableBullsAction(bool flag) = 0;
    // The main window's loading panel and its progress bar (0..100); ProcessEvents keeps the window painted.
    virtual void ShowLoadingPanel(bool /*show*/) {}
    virtual void SetLoadingProgress(int /*percent*/) {}
    virtual void ProcessEvents() {}
    // The server link: "AWAEND", the socket closed and ConnectionEnd.
    virtual bool Connected() = 0;
    virtual void EndConnection() = 0;
    virtual void SetConnectionMenuEnabled(bool enabled) = 0;
    virtual void SetCycleMs(std::int32_t /*cycleMs*/) {}
    // Marks the next frame as the first after loading (client slot 0's DisplayName = "First_Time").
    virtual void MarkFirstFrame() = 0;
    virtual void ApplyTapeFrame(const TapeFrame& frame) = 0;
    // Close File: the clients tree emptied, the client, AI and trail lists back to slot 0, full redraw.
    virtual void ClearPlots() = 0;
    // The playback clock: on with the interval, or off. Setting it on again restarts its count.
    virtual void SetTimer(bool on, std::int32_t intervalMs) = 0;
    // The window shows the player's state anew.
    virtual void StateChanged() {}
};

struct TapeControls {
    bool Load = true;
    bool Close = false;
    bool Play = false;
    bool Pause = false;
    bool Stop = false;
    bool Scroll = false;
    bool operator==(const TapeControls&) const = default;
};

class TapePlayer {
public:
    explicit TapePlayer(TapePlayerHost& host) : host_(host) {}

    // The buttons and the slider of the window.
    void LoadFile();
    void Play();
    void Pause();
    void Stop();
    void CloseFile();
    void Tick();
    // A scroll position chosen by the user (not one the window set itself).
    void ScrollTo(std::int32_t value);
    // The slider's value k: the factor 2 to the power k.
    void SetSpeedExponent(int k);
    // Shows frame n (1..TapeFrameCount).
    void ShowRecPoint(std::int32_t n);
    // Load File follows the recorder: disabled while a tape is recorded.
    void SetRecording(bool recording);

    // Load File with a path instead of the dialog (the dialog's answer).
    void LoadPath(const std::filesystem::path& path);

    TapeControls Controls() const;
    bool Loading() const { return loading_; }
    // A tape is being indexed or is open: the map's bullseye is the tape's.
    bool TapeLoaded() const { return loading_ || mode_ != Mode::NoTape; }
    bool TimerOn() const { return timerOn_; }
    // The timer's interval, as set by the last Play or speed change.
    std::int32_t IntervalMs() const { return intervalMs_; }
    std::int32_t PlaySpeed() const { return playSpeed_; }
    std::string SpeedCaption() const { return "Current Speed: x" + std::to_string(playSpeed_); }
    std::int32_t TapeFrameCount() const { return frameCount_; }
    std::int32_t CurrentFrame() const { return currentFrame_; }
    std::int32_t ScrollScale() const { return scrollScale_; }
    std::int32_t ScrollMax() const { return scrollMax_; }
    std::int32_t ScrollValue() const { return scrollValue_; }
    std::int64_t GapToNextMs() const { return gapToNextMs_; }
    const std::string& FileLabel() const { return fileLabel_; }
    const std::string& DateLabel() const { return dateLabel_; }
    const std::string& TimeLabel() const { return timeLabel_; }
    const TapeHeader& Header() const { return header_; }

private:
    enum class Mode { NoTape, Stopped, Playing, Paused };
    using LoadError = RunTimeError;

    std::optional<LoadError> Open(const std::filesystem::path& path, bool& bullsMoved);
    std::optional<LoadError> IndexFrames();
    bool ReadFrame(std::int32_t n, TapeFrame& frame);
    void FailLoad(const std::optional<LoadError>& error, bool bullsMoved);
    void SetTimerOn(bool on);
    void ShowTimeLabels(double days);
    void BackToNoTape();

    TapePlayerHost& host_;
    QFile file_;
    TapeHeader header_;
    std::vector<std::int64_t> frameOffsets_; // slot n: start of frame n; slot count + 1: the end of the last
    Mode mode_ = Mode::NoTape;
    bool loading_ = false;
    bool recording_ = false;
    bool timerOn_ = false;
    std::int32_t frameCount_ = 0;
    std::int32_t currentFrame_ = 0;
    std::int32_t playSpeed_ = 1;
    std::int32_t scrollScale_ = 1;
    std::int32_t scrollMax_ = 1;
    std::int32_t scrollValue_ = 1;
    std::int64_t gapToNextMs_ = 0;
    std::int32_t intervalMs_ = 1;
    std::string fileLabel_ = TapeNoFileText;
    std::string dateLabel_;
    std::string timeLabel_;
};
