// The main window as a place for other subsystems' widgets: the parent of the dialogs they open over it,
// the map form's surface that the map widget and the tape loading panel sit on, and the context menus
// they pop up. The main window implements this.
#pragma once

class QPoint;
class QWidget;

// The main window's context menus, which other windows pop up: the map's ("Set Center of Map", ...),
// the clients window's ("Show Plot", "Hide Plot") and the frequencies window's ("Tune UHF", "Tune VHF").
enum class ContextMenu { PopUp2, PopUp3, mnupopup4 };

class MainWindowWidgets {
public:
    virtual ~MainWindowWidgets() = default;
    virtual QWidget* DialogParent() = 0;
    // The map form's Picture1.
    virtual QWidget* MapSurface() = 0;
    // Pops the menu up at a global position; its commands reach the shell's command routing.
    virtual void PopUp(ContextMenu menu, const QPoint& at) = 0;
};
