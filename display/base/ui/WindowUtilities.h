// Living with floating windows that stay above everything: hiding them all while a modal box is up or
// while the program is in the background, and bringing back exactly those that were visible.
#pragma once

#include "appkit/Prompter.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Makes a window stay above the others, keeping whether it is shown.
void SetFormTopMost(QWidget* window);

// A colour button shows its colour (RGB, red in the low byte) as its face.
void ShowColourSwatch(QWidget* button, std::int32_t colour);

// The display program's side of the modal bracket (the Prompter calls it around every box).
class WindowUtilities : public ModalHost {
public:
    // The program's loaded windows in a fixed order; by default its named top-level windows.
    using WindowLister = std::function<QList<QWidget*>()>;
    explicit WindowUtilities(WindowLister lister = {});

    // false hides every loaded window except the main window (recording which were visible); true
    // restores that record and empties it. A second hide before a restore, any call while a modal box is
    // up, and a nested call are ignored; a restore while any box or dialog is open (a font or file dialog
    // hides the windows without the flag) is put off until the last of them closes.
    void HideRestoreToolWindows(bool restore) override;
    bool ModalDialogOpen() const override { return modalDialogOpen_; }
    void SetModalDialogOpen(bool open) override { modalDialogOpen_ = open; }
    // Runs what the program sets with SetOnModalOpening (the map's pending redraw).
    void ModalOpening() override
    {
        if (onModalOpening_) {
            onModalOpening_();
        }
    }
    void SetOnModalOpening(std::function<void()> action) { onModalOpening_ = std::move(action); }
    // Runs what the program sets with SetOnActivationDue (its activation handled as it stands).
    void ActivationDue() override
    {
        if (onActivationDue_) {
            onActivationDue_();
        }
    }
    void SetOnActivationDue(std::function<void()> action) { onActivationDue_ = std::move(action); }

    // The record of the last hide: one entry per window, "1" or "0" (was visible) and the window's name.
    const std::vector<std::string>& HiddenToolWindows() const { return hidden_; }
    bool ToolWindowsBusy() const { return busy_; }

    static QList<QWidget*> ProgramWindows();

private:
    WindowLister lister_;
    std::vector<std::string> hidden_;
    bool busy_ = false;
    bool modalDialogOpen_ = false;
    std::function<void()> onModalOpening_;
    std::function<void()> onActivationDue_;
};
