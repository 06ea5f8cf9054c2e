// Stand-ins of what the display program gives its subsystems (DisplayContext), for tests that build one
// subsystem without the shell: the values, the diagnostic output, the windows and the current theater's
// data, each keeping what the subsystem did to it.
#pragma once

#include "appkit/ScriptedPrompter.h"
#include "display/base/ui/DisplayContext.h"
#include "display/base/ui/ToolWindow.h"

#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The main window's operations and widgets: what was set, as plain values.
class FakeMainWindow : public MainWindowOperations, public MainWindowWidgets {
public:
    FakeMainWindow();

    void FillMenuArray(MenuArray array, const QStringList& captions, int checked = 0) override;
    void CheckMenuArrayItem(MenuArray array, int n, bool checked) override;
    void SetCommandEnabled(const QString& name, bool enabled) override { Enabled[name] = enabled; }
    void SetCommandChecked(const QString& name, bool checked) override { Checked[name] = checked; }
    void SetStatusLight(StatusLight light, int picture) override { Lights[light] = picture; }
    void SetReadOut(ReadOut readOut, const QString& text) override { ReadOuts[readOut] = text; }
    void SetCaption(const QString& caption) override { Caption = caption; }
    void ShowActivity() override { ++Activity; }
    QWidget* DialogParent() override { return &Window; }
    QWidget* MapSurface() override { return Surface; }
    void PopUp(ContextMenu menu, const QPoint& /*at*/) override { PopUps.push_back(menu); }

    // A menu array's captions, the checked ones marked with a trailing "*".
    QStringList Menu(MenuArray array) const;

    std::map<MenuArray, QStringList> Menus;
    std::map<MenuArray, std::vector<bool>> MenuChecks;
    std::map<QString, bool> Enabled;
    std::map<QString, bool> Checked;
    std::map<StatusLight, int> Lights;
    std::map<ReadOut, QString> ReadOuts;
    QString Caption;
    int Activity = 0;
    std::vector<ContextMenu> PopUps;
    QWidget Window;
    QWidget* Surface;
};

class FakeShell : public DisplayValues, public DebugOutput, public CurrentTheaterData, public ProgramWindows {
public:
    explicit FakeShell(std::filesystem::path appPath = {});
    ~FakeShell() override;

    DisplayContext Context();

    // Makes the frame of a tool window, as the shell does at start-up, and runs the fills waiting for it.
    ToolWindow& MakeToolWindow(const ToolWindowInfo& info);
    // Uses a frame the test made itself.
    void SetToolWindow(ToolWindowId window, ToolWindow& frame);
    // The main window is there from MakeMainWindow on (Operations and Widgets may be pointed at another
    // main window first).
    void MakeMainWindow() { mainMade_ = true; }

    DisplaySettings& Values() override { return Settings; }
    const OneBasedList<std::string>& FriendlyNames() const override { return Friends; }
    const std::vector<std::filesystem::path>& NotSavedOver() const override { return Kept; }
    void NotifyValueChanged(ValueChange change) override;
    void AddValueListener(std::function<void(ValueChange)> listener) override;
    void LogLine(std::string_view line) override { Log.emplace_back(line); }
    void DumpLine(std::string_view chunk) override { Dump.emplace_back(chunk); }
    void SetDebugDump(bool on) override { DumpSwitches.push_back(on); }
    const QImage& MapPicture() const override { return Picture; }
    const ElevationGrid& Elevations() const override { return Grid; }
    ViewShortcutArray& ViewShortcuts() override { return Shortcuts; }
    MainWindowOperations* MainOperations() override { return mainMade_ ? Operations : nullptr; }
    MainWindowWidgets* MainWidgets() override { return mainMade_ ? Widgets : nullptr; }
    ToolWindow* Tool(ToolWindowId window) const override;
    void WhenToolWindowMade(ToolWindowId window, std::function<void(ToolWindow&)> fill) override;
    bool DrawingSuspended() const override { return false; }

    std::filesystem::path AppPath;
    ScriptedPrompter Prompts;
    // Records the hides (false) and restores (true) of the tool windows.
    std::vector<bool> HideRestores;
    BasicModalHost Modal{[this](bool restore) { HideRestores.push_back(restore); }};
    DisplaySettings Settings;
    OneBasedList<std::string> Friends;
    std::vector<std::filesystem::path> Kept;
    std::vector<std::string> Log;
    std::vector<std::string> Dump;
    std::vector<bool> DumpSwitches;
    QImage Picture;
    ElevationGrid Grid;
    ViewShortcutArray Shortcuts{};
    FakeMainWindow Main;
    MainWindowOperations* Operations = &Main;
    MainWindowWidgets* Widgets = &Main;

private:
    bool mainMade_ = false;
    std::vector<std::function<void(ValueChange)>> listeners_;
    std::vector<std::pair<ToolWindowId, std::function<void(ToolWindow&)>>> fills_;
    std::map<ToolWindowId, ToolWindow*> tools_;
    std::vector<std::unique_ptr<ToolWindow>> ownTools_;
};
