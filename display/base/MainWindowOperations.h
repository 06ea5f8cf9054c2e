// What the other subsystems do to the main window: its menu arrays, its commands' enabled and ticked
// states, the status lights and read-outs of its bar, its caption and the activity light. The main window
// owns these controls and implements this; every subsystem changes them only through it.
#pragma once

#include <QString>
#include <QStringList>

// The menu arrays whose element 0 is a separator and whose elements 1..n are made at run time.
enum class MenuArray { ConnList, Theatername, BullseyesName };
enum class StatusLight { Act, UHF, VHF, Guard, Conn, Rec };
enum class ReadOut { Position, Zoom, Elevation, Lat, Long };

class MainWindowOperations {
public:
    virtual ~MainWindowOperations() = default;
    // Fills elements 1..n of a menu array; checked (1-based, 0 none) carries the check mark.
    virtual void FillMenuArray(MenuArray array, const QStringList& captions, int checked = 0) = 0;
    virtual void CheckMenuArrayItem(MenuArray array, int n, bool checked) = 0;
    // A command by the name of its menu entry (mnuDisconnect, mnuAutoUpdate, ...) or of a toggle of the
    // bar; an unknown name changes nothing.
    virtual void SetCommandEnabled(const QString& name, bool enabled) = 0;
    virtual void SetCommandChecked(const QString& name, bool checked) = 0;
    // Pictures of the lights, by their positions in the picture lists (idle 5 / active 6 for the
    // activity light, 1..4 for connection and recording, 1..11 for the transmit lights).
    virtual void SetStatusLight(StatusLight light, int picture) = 0;
    virtual void SetReadOut(ReadOut readOut, const QString& text) = 0;
    virtual void SetCaption(const QString& caption) = 0;
    // One pulse of the activity light.
    virtual void ShowActivity() = 0;
};
