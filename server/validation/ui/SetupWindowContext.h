// What the setup windows work with: the setups through their catalog, the message boxes and dialogs, the
// simulator installations of this machine and the checksums of their files.
#pragma once

#include "common/SimInstall.h"
#include "common/SimPaths.h"
#include "server/validation/SetupCatalog.h"

#include <QPixmap>

#include <functional>
#include <string>

class FileChecksum;
class Prompter;
class QPushButton;
class QString;
class QWidget;

struct SetupWindowContext {
    SetupCatalog& Catalog;
    Prompter& Prompts;
    // The installations, as the last detection found them.
    const SimInstalls& Installs;
    // Detects the installations again (the registry and the theater lists).
    std::function<void()> DetectInstalls;
    const SimPaths& SimFiles;
    FileChecksum& Checksums;
    // Tells that an edit the user had confirmed could not be stored because the server is ending
    // (ServerApp::TellNotSaved).
    std::function<void(const std::string&)> TellNotSaved;
};

// The small pictures of the setup windows, drawn by the program: an installation found or missing, and
// the mark of a setup's simulator (Falcon BMS, FreeFalcon, any other code).
enum class SetupPicture { Installed, Missing, BmsSetup, FreeFalconSetup, OtherSetup };
QPixmap DrawSetupPicture(SetupPicture picture);

// Writes a failure of a file command as the setup windows report it: the critical box "ERROR number ",
// the number, a line break and the description, titled "Error...".
void ReportFileError(Prompter& prompts, const std::string& description);

// A push button with its text and object name.
QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent);
