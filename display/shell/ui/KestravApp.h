// The display program's application object: it owns the settings, the theater data the shell loads,
// the diagnostic files and every window, runs the start-up in its fixed order and the shutdown, and
// routes the main window's commands. The subsystems reach it only through the interfaces of display/base
// that it implements (Context()).
#pragma once

#include "appkit/ApplicationQuit.h"
#include "common/SimInstall.h"
#include "display/areas/AreaServices.h"
#include "display/areas/AreasStore.h"
#include "display/base/CurrentTheaterData.h"
#include "display/base/DebugFiles.h"
#include "display/base/DebugOutput.h"
#include "display/base/DisplayValues.h"
#include "display/base/ElevationGrid.h"
#include "display/base/SettingsFiles.h"
#include "display/base/ViewPresets.h"
#include "display/base/WindowHooks.h"
#include "display/base/ui/DisplayContext.h"
#include "display/base/ui/ProgramWindows.h"
#include "display/base/ui/ToolWindow.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/link/LinkServices.h"
#include "display/mapview/MapServices.h"
#include "display/radio/DefaultFrequencies.h"
#include "display/radio/FrequenciesStore.h"
#include "display/radio/RadioServices.h"
#include "display/shell/ui/MainWindow.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/TheaterHost.h"
#include "display/theaters/TheaterServices.h"

#include <QImage>
#include <QObject>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Clock;
class ImportWizard;
class MapView;
class ProgramLauncher;
class Prompter;
class RegisteredWindow;
class RegistryStore;
class SaveGate;
class SingleInstance;
class TheaterTools;
class UrlOpener;

// What the program is given from outside; tests give doubles.
struct KestravEnvironment {
    std::filesystem::path AppPath;
    Prompter& Prompts;
    ProgramLauncher& Launcher;
    UrlOpener& Urls;
    const Clock& Time;
    bool RegisterWindow = true; // register the caption in the window directory
};

// The other subsystems' operations; a null entry gets the do-nothing form.
struct KestravServices {
    MapServices* Map = nullptr;
    TheaterServices* Theaters = nullptr;
    LinkServices* Link = nullptr;
    AreaServices* Areas = nullptr;
    RadioServices* Radio = nullptr;
    // The map view the theaters subsystem centres and draws on; without one the app keeps its own.
    // With no Theaters given, the app makes the theaters subsystem (TheaterTools) over this view.
    MapView* View = nullptr;
    // The current theater's areas and frequencies files as a theater reload uses them.
    AreasStore* AreaFiles = nullptr;
    FrequenciesStore* FrequencyFiles = nullptr;
    // The minimap takes the current theater's picture again.
    std::function<void()> ReloadMiniMap = nullptr;
    // The objective and airfield imports that the import wizard's first page hands on to.
    ImportWizardModes* ImportModes = nullptr;
};

class KestravApp : public QObject,
                   public MainWindowCommands,
                   public DisplayValues,
                   public DebugOutput,
                   public CurrentTheaterData,
                   public ProgramWindows,
                   public WindowHooks,
                   private TheaterHost {
    Q_OBJECT
public:
    explicit KestravApp(KestravEnvironment environment, KestravServices services = {});
    ~KestravApp() override;

    // What the subsystems are given: this object's values, logs, windows and theater data, the
    // program folder, the boxes and the modal bracket's host.
    DisplayContext Context();

    // Runs the start-up. 0 when the program runs on, or when another display runs from the program folder
    // (it has been told, nothing was read or written, and Finished() holds); otherwise the start failed,
    // its box has been shown and the result is the exit code (ShellRules.h).
    int Start();
    // The start reached the running program, its windows made (it may have ended since): false after a
    // start that failed and when another display runs from the program folder, so that a program that
    // composes the display can tell a display that ran from one that never did.
    bool Ran() const { return ran_; }
    // The shutdown has run (the program's event loop ends).
    bool Finished() const { return finished_; }
    // The exit code of the shutdown: 0, or ExitNotSaved (ShellRules.h) when something could not be saved.
    int ExitCode() const { return exitCode_; }

    // The main window's Exit: the same path as closing the window or a termination signal. A request: the
    // shutdown runs once, from the main loop, after the step under way and every box (ApplicationEnd).
    void Exit();
    // The program's end, which the modal bracket's host carries to the boxes and the long steps.
    ApplicationEnd& End() { return end_; }

    MainWindow* Main() const { return main_.get(); }
    const DefaultFrequencies& DefaultFreqs() const { return defaultFrequencies_; }
    bool AutoUpdate() const { return autoUpdate_; }
    const std::string& DocsUrl() const { return docsUrl_; }
    const std::string& MailAddress() const { return mailAddress_; }
    // The theaters subsystem the app made itself; nullptr when one was given.
    TheaterTools* Theaters() const { return theaterTools_.get(); }
    // The simulator installations, read again by the commands that need them.
    const SimInstalls& Installs() const { return installs_; }
    // Reads the simulator installations again and gives the Falcon BMS one.
    SimInstall DetectBmsInstall();
    // Where the simulator's Windows paths are on this machine.
    const SimPaths& SimFiles() const { return simFiles_; }

    // DisplayValues
    DisplaySettings& Values() override { return values_; }
    const OneBasedList<std::string>& FriendlyNames() const override { return friendlyNames_; }
    const std::vector<std::filesystem::path>& NotSavedOver() const override { return notSavedOver_; }
    void NotifyValueChanged(ValueChange change) override;
    void AddValueListener(std::function<void(ValueChange)> listener) override;
    // DebugOutput
    void LogLine(std::string_view line) override { debug_.LogLine(line); }
    void DumpLine(std::string_view chunk) override { debug_.DumpLine(chunk); }
    void SetDebugDump(bool on) override;
    // CurrentTheaterData
    const QImage& MapPicture() const override { return mapPicture_; }
    const ElevationGrid& Elevations() const override { return elevations_; }
    ViewShortcutArray& ViewShortcuts() override { return viewShortcuts_; }
    // ProgramWindows
    MainWindowOperations* MainOperations() override { return main_.get(); }
    MainWindowWidgets* MainWidgets() override { return main_.get(); }
    ToolWindow* Tool(ToolWindowId window) const override { return tools_[static_cast<std::size_t>(window)].get(); }
    void WhenToolWindowMade(ToolWindowId window, std::function<void(ToolWindow&)> fill) override;
    bool DrawingSuspended() const override { return suspendDrawing_; }

    // WindowHooks
    void UnhookWindows() override;
    void HookWindows() override;
    bool WindowsHooked() const { return hooked_; }

    // Alpha 0..255 for all eight tool windows.
    void ResetTransparency(int percent);
    // Stacks all tool windows, rolled up, down the left side of the main window.
    void ResetFloatingPositions();

    // MainWindowCommands
    void RunCommand(const QString& name) override;
    void RunArrayCommand(MenuArray array, int n) override;
    void ToggleChanged(ToolWindowId window, bool shown) override;
    bool CloseRequested() override;
    void ActivationChanged(bool active) override;

private:
    int FailStart(const std::string& step, int exitCode, const std::string& detail);
    // Copies aside the settings files that did not read cleanly and tells the user in one box.
    void KeepDamagedSettings(const std::vector<FileFault>& damaged);
    // The shutdown: the saving notice, the saves, the hooks and the link released, then the event loop ends.
    void RunEnd();
    void CreateWindows();
    void MapFormLoad();
    void PlaceToolWindows();
    // Saves areas, frequencies, settings and view presets; a failure is told to the user (and on the
    // standard error and in the debug log, which outlive the box) and the rest goes on. False when something
    // could not be saved.
    bool SaveAll();
    // The debug log's time stamp, "Hh:Nn:Ss" of now.
    std::string LogTime() const;
    void SwitchTheater(int n);
    // The windows that an end keeps until its orderly close: the main window, the tool windows and the
    // saving message. Every other window closes as by its Cancel first.
    bool KeptToTheEnd(const QWidget* window) const;
    void MakeTheaterTools();

    // TheaterHost
    Status LoadMapPicture() override;
    void LoadViewShortcuts() override;
    void LoadTheaterElevation() override;
    void ReloadMiniMap() override;
    Status SaveSettings() override;
    void ShowSavingMessage() override;
    void HideSavingMessage() override;
    bool TheaterSwitchAllowed() override;
    void ShowModal(QDialog& dialog);

    KestravEnvironment env_;
    KestravServices services_;
    // Declared before the windows, so that it outlives what they hold of it.
    ApplicationEnd end_;
    std::unique_ptr<MapServices> ownMap_;
    std::unique_ptr<MapView> ownView_;
    std::unique_ptr<LinkServices> ownLink_;
    std::unique_ptr<AreaServices> ownAreas_;
    std::unique_ptr<RadioServices> ownRadio_;
    std::unique_ptr<AreasStore> ownAreaFiles_;
    std::unique_ptr<FrequenciesStore> ownFrequencyFiles_;

    WindowUtilities windows_;
    DisplaySettings values_;
    DebugFiles debug_;
    OneBasedList<std::string> friendlyNames_;
    DefaultFrequencies defaultFrequencies_;
    std::string docsUrl_;
    std::string mailAddress_;
    bool autoUpdate_ = true;
    bool suspendDrawing_ = false;
    bool ran_ = false;
    bool finished_ = false;
    int exitCode_ = 0;
    bool starting_ = false;
    bool hooked_ = true;
    QImage mapPicture_;
    ElevationGrid elevations_;
    ViewShortcutArray viewShortcuts_{};
    // Files that did not read cleanly (or not at all) and could not be copied aside: not saved over.
    std::vector<std::filesystem::path> notSavedOver_;
    // Held from the start to the end: a display runs alone on its program folder.
    std::unique_ptr<SingleInstance> instance_;
    // Every save into the program folder asks the lock first (SingleInstance::MaySave); declared after the lock,
    // so that it goes first.
    std::unique_ptr<SaveGate> saveGate_;

    std::vector<std::function<void(ValueChange)>> valueListeners_;
    // The subsystems' fills of frames not made yet.
    std::vector<std::pair<ToolWindowId, std::function<void(ToolWindow&)>>> toolFills_;
    std::unique_ptr<MainWindow> main_;
    std::array<std::unique_ptr<ToolWindow>, ToolWindowCount> tools_;
    std::unique_ptr<QWidget> savingMessage_;
    std::unique_ptr<RegisteredWindow> registration_;
    // Declared after the windows they fill, so that they go first.
    std::unique_ptr<RegistryStore> registry_;
    SimPaths simFiles_;
    SimInstalls installs_;
    std::unique_ptr<TheaterTools> theaterTools_;
    std::unique_ptr<ImportWizard> importWizard_;
};
