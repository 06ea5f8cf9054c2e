// The main window MDIForm1: the menu bar, three context menus, the map form as its central widget and
// the bar along its bottom edge with the lights, read-outs and the eight tool-window toggles. It owns
// these controls; the other subsystems change them only through MainWindowOperations and
// MainWindowWidgets.
#pragma once

#include "display/base/MainWindowOperations.h"
#include "display/base/SettingsRecord.h"
#include "display/base/ui/MainWindowWidgets.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <map>

// What the menu commands do; the application object implements it.
class MainWindowCommands {
public:
    virtual ~MainWindowCommands() = default;
    // A command by the name of its menu entry (mnuExit, mnuTR50, ...).
    virtual void RunCommand(const QString& name) = 0;
    // Element n (1-based) of a menu array.
    virtual void RunArrayCommand(MenuArray array, int n) = 0;
    // A toggle of the bar changed: show (true) or hide (false) the tool window.
    virtual void ToggleChanged(ToolWindowId window, bool shown) = 0;
    // The main window is being closed (Exit, the frame's close button, a signal): the shutdown. False
    // keeps the window open (the end then comes later).
    virtual bool CloseRequested() = 0;
    // The program became active or its main window was restored (true); another program became active or
    // the main window was minimised (false).
    virtual void ActivationChanged(bool /*active*/) {}
};

// The map form MainFrm: the map surface Picture1 fills it. The map view draws on it.
class MapForm : public QWidget {
    Q_OBJECT
public:
    explicit MapForm(QWidget* parent = nullptr);
    QWidget* Picture1;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class MainWindow : public QMainWindow, public MainWindowOperations, public MainWindowWidgets {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowCommands& commands);

    // MainWindowOperations
    void FillMenuArray(MenuArray array, const QStringList& captions, int checked = 0) override;
    void CheckMenuArrayItem(MenuArray array, int n, bool checked) override;
    void SetCommandEnabled(const QString& name, bool enabled) override;
    void SetCommandChecked(const QString& name, bool checked) override;
    void SetStatusLight(StatusLight light, int picture) override;
    void SetReadOut(ReadOut readOut, const QString& text) override;
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // One pulse of the activity light: it lights at the next tick and goes out one tick later.
    void ShowActivity() override;

    // MainWindowWidgets
    QWidget* DialogParent() override { return this; }
    QWidget* MapSurface() override { return mapForm_->Picture1; }
    void PopUp(ContextMenu menu, const QPoint& at) override;

    QList<QAction*> MenuArrayItems(MenuArray array) const;
    // Menu entries by name (mnuDisconnect, mnuAutoUpdate, ...); nullptr for an unknown name.
    QAction* Command(const QString& name) const;
    int StatusLightPicture(StatusLight light) const;

    // The toggle of a tool window and its menu twin.
    QToolButton* Toggle(ToolWindowId window) const;
    QAction* MenuTwin(ToolWindowId window) const;
    // Sets a toggle as a click would (nothing happens when it already has that value).
    void SetToggle(ToolWindowId window, bool shown);

    bool ActivityShown() const { return activityShown_; }

    MapForm* mainFrm() const { return mapForm_; }
    QMenu* PopUp2;
    QMenu* PopUp3;
    QMenu* mnupopup4;
    QWidget* Picture1; // the bottom bar
    QTimer* TimerAct;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* AddMenu(QMenu* parent, const char* name, const QString& caption);
    QAction* AddCommand(QMenu* menu, const char* name, const QString& caption);
    void BuildMenus();
    void BuildBar();
    void LayOutBar();
    void TimerTick();

    MainWindowCommands& commands_;
    MapForm* mapForm_;
    std::map<QString, QAction*> commandsByName_;
    std::map<MenuArray, std::pair<QMenu*, QList<QAction*>>> arrays_;
    std::map<StatusLight, QLabel*> lights_;
    std::map<StatusLight, int> lightPictures_;
    std::map<ReadOut, QLabel*> readOuts_;
    std::array<QToolButton*, ToolWindowCount> toggles_{};
    std::array<QAction*, ToolWindowCount> twins_{};
    std::array<QFrame*, 5> lines_{};
    bool activityShown_ = false;
    bool closing_ = false;
};

// The picture of a light, drawn by the program.
QPixmap StatusLightPixmap(StatusLight light, int picture);
