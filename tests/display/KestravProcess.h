// The real display program started as a process in a temporary program folder, with its boxes written
// to a log instead of shown (or shown, answered by a timer, with another prompter setting).
#pragma once

#include "appkit/LogPrompter.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/support/TempHome.h"

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

struct KestravProcess {
    TempHome home;
    QProcess process;
    std::filesystem::path Log() const { return home.Path() / "prompter.log"; }
    // The HALVERN_PROMPTER setting; empty: the log (Log()).
    QString Prompter;
    // The program's standard error is kept for Errors() rather than passed on to the test's own.
    bool KeepErrors = false;

    // A stand-in updater that records its arguments.
    void InstallUpdater();
    // Starts the program offscreen (or on the test's own display, for screenshots), optionally in a
    // locale whose decimal separator is a comma.
    void Start(bool commaLocale = false, bool offscreen = true);
    // Waits until the main window is registered under its caption.
    WindowHandle WaitForWindow(FileWindowDirectory& directory);
    // The exit code; -1 when it did not end in time (it is then killed), -2 when it crashed.
    int WaitForExit();
    // The boxes the program showed, in order.
    std::vector<PrompterLogRecord> Boxes() const { return ReadPrompterLog(Log()); }
    // What the program wrote to its standard error since the last call (KeepErrors).
    std::string Errors() { return process.readAllStandardError().toStdString(); }
};
