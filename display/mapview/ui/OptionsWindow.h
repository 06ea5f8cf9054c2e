// The content of the options tool window "OPTIONS" (ViewFrm): four pages of controls that edit the
// display options, colours, fonts and shortcut keys of the settings record in place and show the change
// at once. Setting a control's value from code runs the same handling as the user's click, so start-up
// and the keyboard shortcuts change options through the controls and the window always shows the state
// in force.
#pragma once

#include "appkit/Prompter.h"
#include "display/base/SettingsRecord.h"
#include "display/base/ViewPresets.h"
#include "display/base/ui/ToolWindow.h"
#include "display/mapview/KeyCapture.h"
#include "display/mapview/MapView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include <array>
#include <functional>
#include <map>
#include <string>

// What the window's handlers act on; an empty function does nothing. The settings field of a box is set
// before the box's function runs.
struct OptionsContext {
    SettingsRecord& Settings;
    MapView& Map;
    ViewShortcutArray& ViewShortcuts;
    Prompter& Prompts;
    std::function<void()> DrawMap{};
    std::function<void()> RedrawOverlay{};
    // Every used client's label flag (the display link).
    std::function<void(bool)> SetAllLabelsVisible{};
    // The automatic friendly list and the clients window's "Reset" button (the display link).
    std::function<void(bool)> SetAutoFriends{};
    std::function<void(bool)> SetDebugDump{};
    std::function<void()> ReloadMiniMap{};
    std::function<void()> UpdateMiniMap{};
    // The measuring line and its floating read-out take the cursor colours and font.
    std::function<void()> CursorStyleChanged{};
    std::function<void()> InstallKeyboardHook{};
    std::function<void()> RemoveKeyboardHook{};
    // The key bindings changed outside a capture.
    std::function<void()> BindingsChanged{};
};

class ViewFrm;

// A read-only key box of the "Keys" pages: its key-downs and focus loss go to the key capture.
class KeyCaptureBox : public QLineEdit {
    Q_OBJECT
public:
    KeyCaptureBox(int row, ViewFrm& owner, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int row_;
    // The window may go before its boxes do.
    QPointer<ViewFrm> owner_;
};

// The Windows virtual key and modifier mask (1 Shift, 2 Ctrl, 4 Alt) of a Qt key event; key 0 when the
// key has no virtual key.
std::pair<int, int> VirtualKeyOfEvent(const QKeyEvent& event);

class ViewFrm : public QObject, private KeyCaptureHost {
    Q_OBJECT
public:
    ViewFrm(ToolWindow& window, OptionsContext context);

    // Start-up: writes every control from the settings in the fixed order; each value that changes runs
    // the control's handling.
    void Fill();
    // Toggles the check box of a toggle action (7..14) as a click does.
    void ToggleOption(int action);
    // The check box behind a toggle action; nullptr for others.
    QCheckBox* ToggleBox(int action) const;
    // Moves the zoom bar (the map's own zoom change, handled only when not suppressed).
    void SetZoomScroll(int value);

    ToolWindow& Window() { return window_; }
    KeyCapture& Keys() { return capture_; }

    QTabWidget* TabStrip1;
    QWidget* Frame1;
    QWidget* Frame2;
    QWidget* Frame3;
    QWidget* Frame4;
    QCheckBox *Check1, *Check2, *Check3, *Check4, *Check5, *Check6, *Check7, *Check8, *Check9;
    QCheckBox *chkShowLat, *chkGrid30Resolution, *chkMapAutofocus, *chkTACANLabels, *chkILSLabels, *chkShowTACANIcon,
        *chkShowTACANRange, *chkShowAll, *chkTACANLabelsBoxed, *chkILSLabelsBoxed, *chkDebug;
    QPushButton *cmdAIEnemy, *cmdAIFriends, *cmdBullseyeColor, *cmdGridPrimCol, *cmdGridSecCol, *cmdCursorCol,
        *cmdCursorTextColor, *cmdColorILS, *cmdColorTACAN, *cmdTCIconCol, *cmdTCCircleCol;
    std::array<QPushButton*, 4> cmdILS1Col{};
    QPushButton *cmdAreaNameFont, *cmdCursorFont, *cmdFontILS, *cmdFontTACAN;
    QScrollBar* ZoomScroll;
    QPushButton *cmdUp, *cmdLeft, *cmdCenter, *cmdRight, *cmdDown;
    std::array<QPushButton*, 4> cmdViewShortcut{}; // 1..3
    std::array<QPushButton*, 4> cmdSaveShortcut{}; // 1..3
    QComboBox* Combo1;
    QComboBox* cmbSelectIcon;
    QLineEdit *txtILSDrawDist, *txtILSAngle, *txtTailAngle;
    std::array<QRadioButton*, 4> OptTACANLabelPos{};
    std::array<QLabel*, ShortcutCount> lblKey{};
    std::array<KeyCaptureBox*, ShortcutCount> txtKey{};
    std::array<QPushButton*, ShortcutCount> cmdSet{};
    QPushButton* cmdLoadDefaults;
    QPushButton* cmdLoadDefaults2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Refresh { None, Overlay, Map };
    struct ColourButton {
        QPushButton* Button;
        std::function<std::int32_t&()> Field;
        std::function<void()> After;
    };

    // KeyCaptureHost
    void ShowKeyRow(int row, const std::string& text, std::int32_t colour) override;
    void FocusKeyRow(int row) override;
    void InstallKeyboardHook() override;
    void RemoveKeyboardHook() override;

    QCheckBox* Box(QWidget* page, const char* name, const QString& caption);
    void Bind(QCheckBox* box, bool SettingsRecord::*field, Refresh refresh);
    QPushButton* Colour(QWidget* page, const char* name, std::function<std::int32_t&()> field,
                        std::function<void()> after);
    QPushButton* FontButton(QWidget* page, const char* name, const QString& caption, FontSpec SettingsRecord::*font,
                            std::int32_t SettingsRecord::*colour, std::function<void()> after);
    QLineEdit* NumberBox(QWidget* page, const char* name, double SettingsRecord::*field, double limit);
    void ShowColour(QPushButton* button, std::int32_t colour);
    void BuildPage1();
    void BuildPage2();
    void BuildKeyPages();
    void ShowPage();
    void Do(Refresh refresh);

    ToolWindow& window_;
    OptionsContext context_;
    KeyCapture capture_;
    std::vector<ColourButton> colours_;
    std::map<QObject*, bool> numberBoxes_;
};
