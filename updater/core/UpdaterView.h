// What the updater's run shows: its window FrmUpd1 and the modal text viewer. The window implements it;
// tests give their own.
#pragma once

#include "common/Result.h"

#include <filesystem>
#include <string>

class UpdaterView {
public:
    virtual ~UpdaterView() = default;

    // Shows the main window (a silent run keeps it hidden until then).
    virtual void ShowWindow() = 0;
    virtual bool WindowShown() const = 0;
    // Appends one line (Windows-1252) to the message list and scrolls it into view.
    virtual void AddMsg(const std::string& line) = 0;
    // "Check For Update".
    virtual void SetCheckEnabled(bool enabled) = 0;
    // The download's label, progress bar and "Cancel" button, together.
    virtual void ShowDownloadProgress(bool visible) = 0;
    virtual void SetDownloadProgress(int percent, const std::string& label) = 0;
    // Shows a text file in the viewer and returns when the viewer is closed; fails when the file cannot
    // be read.
    virtual Status ShowTextFile(const std::filesystem::path& file) = 0;
    // Unloads every window of the updater.
    virtual void CloseWindows() = 0;
};
