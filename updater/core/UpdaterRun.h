// One run of the updater: start-up and configuration, the updater's process-wide state, the offline
// update, applying a package and the ways a run ends. Everything runs on the event loop's thread; the
// window (UpdaterView) only shows what the run tells it and hands the user's clicks to it.
#pragma once

#include "updater/core/ApplyUpdate.h"
#include "updater/core/UpdaterConfig.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class Clock;
class ProgramLauncher;
class Prompter;
class RegistryStore;
class UpdaterView;
class UrlOpener;

struct UpdaterEnvironment {
    std::filesystem::path UpdaterPath; // the program folder
    Prompter& Prompts;
    ProgramLauncher& Launcher;
    UrlOpener& Urls;
    const Clock& Time;
    RegistryStore& Registry;
    // Ends the program's event loop with the exit code.
    std::function<void(int)> Quit;
};

class UpdaterRun : public QObject {
    Q_OBJECT
public:
    explicit UpdaterRun(UpdaterEnvironment environment);
    ~UpdaterRun() override;
    UpdaterRun(const UpdaterRun&) = delete;
    UpdaterRun& operator=(const UpdaterRun&) = delete;

    // The window; set before Start.
    void SetView(UpdaterView* view) { view_ = view; }

    // Start-up with the program's arguments: silent mode, the work folder cleared, "update.txt" read (a
    // missing or unusable file is told in a box and ends the run), the window shown unless silent.
    void Start(const std::vector<std::string>& arguments);
    // True once the run has ended (Quit was called); ExitCode() is then the program's exit code.
    bool Finished() const { return finished_; }
    int ExitCode() const { return exitCode_; }

    // "Offline Update...": a package chosen by the user is copied into the work folder and applied.
    void OfflineUpdate();
    // A double click on a line of the message list.
    void ShowDetails(const std::string& line);
    // The window was closed (or the program was asked to end): the run ends.
    void WindowClosed();

    // Applies the package; after a successful apply the run ends by starting the outside loader.
    void ApplyUpdate(const std::filesystem::path& packagePath);
    // Ends the run: removes the work folder, closes the windows and, when program is not empty, starts it
    // (no arguments, the program folder as working folder).
    void ExitAndRun(const std::filesystem::path& program);

    const UpdateConfig& Config() const { return config_; }
    bool SilentMode() const { return silent_; }
    UpdateMode Mode() const { return mode_; }
    const std::filesystem::path& UpdaterPath() const { return env_.UpdaterPath; }
    const std::filesystem::path& UpdateTempPath() const { return updateTempPath_; }
    const std::string& VersionPage() const { return versionPageUrl_; }
    // The last apply's list, pending operations and error.
    const ApplyResult& LastApply() const { return lastApply_; }

private:
    void End(int code);
    void AddMsg(const std::string& line);

    UpdaterEnvironment env_;
    UpdaterView* view_ = nullptr;
    std::filesystem::path updateTempPath_;
    UpdateConfig config_;
    std::string versionPageUrl_;
    bool silent_ = false;
    UpdateMode mode_ = UpdateMode::Undecided;
    ApplyResult lastApply_;
    bool finished_ = false;
    int exitCode_ = 0;
};
