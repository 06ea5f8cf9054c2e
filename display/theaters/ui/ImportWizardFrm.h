// The import wizard: its first page "Select Theater" lists the theaters of the simulator's BMS
// installation; Next leads to the theater import's colour page or hands the chosen theater to the
// objective or airfield import.
#pragma once

#include "common/RegistryStore.h"
#include "common/SimInstall.h"
#include "display/base/SettingsRecord.h"
#include "display/base/WindowHooks.h"
#include "display/theaters/ImportWizardModes.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <filesystem>
#include <functional>

class ImportTheaterFrm;
class Prompter;

// What the wizard works with; owned by the application object.
struct ImportWizardContext {
    std::filesystem::path AppPath;
    SettingsRecord& Settings;
    Prompter& Prompts;
    RegistryStore& Registry;
    // Where the simulator's paths are on this machine.
    const SimPaths& SimFiles;
    SimInstalls& Installs;
    // A theater was appended to the list: the theater menu and the theater list window are rebuilt.
    std::function<void()> TheaterAdded;
    // The objective and airfield imports; nullptr where they are not available.
    ImportWizardModes* Modes = nullptr;
    // Taken off around the theater import's long run; nullptr where there are none.
    WindowHooks* Hooks = nullptr;
};

class ImportWizard;

class ListTheatersfrm : public QDialog {
    Q_OBJECT
public:
    ListTheatersfrm(ImportWizard& wizard, std::int16_t importMode);

    std::int16_t ImportMode = ImportModeTheater;
    // Empties the list and disables Next; then the NAME of every theater of the BMS theater list.
    void PopulateTheaterList();

    QComboBox* Combo1;
    QPushButton* cmdNext;
    QPushButton* cmdCancel;

    void CmdNextClick();
    void CmdCancelClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    ImportWizard& wizard_;
};

// Owns the wizard's windows: at most one first page and one colour page at a time.
class ImportWizard {
public:
    explicit ImportWizard(ImportWizardContext context);
    ~ImportWizard();
    ImportWizard(const ImportWizard&) = delete;
    ImportWizard& operator=(const ImportWizard&) = delete;

    // Opens the first page afresh (the installations are read again) for importMode.
    void Show(std::int16_t importMode);

    // The open windows, or nullptr.
    ListTheatersfrm* Page() const { return page_; }
    ImportTheaterFrm* TheaterPage() const { return theaterPage_; }

    ImportWizardContext& Context() { return ctx_; }

private:
    friend class ListTheatersfrm;
    void OpenTheaterPage(std::int32_t theaterIndex);

    ImportWizardContext ctx_;
    QPointer<ListTheatersfrm> page_;
    QPointer<ImportTheaterFrm> theaterPage_;
};
