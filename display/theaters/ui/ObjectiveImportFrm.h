// The objective import as the user runs it: after the wizard's first page has loaded a campaign, the
// chooser `ImportObjFrm` lists its objectives to check, and the options window `ImportObjOptionsFrm` asks
// how to draw them and builds the areas.
#pragma once

#include "appkit/Prompter.h"
#include "display/areas/AreaModel.h"
#include "display/base/WindowHooks.h"
#include "display/base/ui/DisplayContext.h"
#include "display/theaters/CampaignObjectives.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/ObjectiveChooser.h"
#include "display/theaters/ObjectiveImport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <filesystem>
#include <functional>

class ObjectiveImportWizard;

// The middle page: the objectives with check marks, filtered by owning team and by type.
class ImportObjFrm : public QDialog {
    Q_OBJECT
public:
    explicit ImportObjFrm(ObjectiveImportWizard& wizard);

    // Prepares the window for the newly loaded campaign: every team and type, the teams' names.
    void Populate();

    QFrame* FraTeams;
    std::array<QPushButton*, 9> OptTeam{};
    std::array<QPushButton*, 33> OptTypes{};
    QTreeWidget* ListView1;
    QCheckBox* chkSelectAll;
    QLabel* lblObjectivesSelected;
    QPushButton* cmdImport;
    QPushButton* cmdCancel;

    ObjectiveChooser& Chooser() { return chooser_; }

    void OptTeamClick(int index);
    void OptTypesClick(int index);
    void ColumnClick(int column);
    void SelectAllClick();
    void CmdImportClick();
    void CmdCancelClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Refills the list from the chooser, keeping the sort shown in the header.
    void RefreshObjectiveList();
    void FillList();
    void ItemChanged(QTreeWidgetItem* item, int column);
    void ShowCount();

    ObjectiveImportWizard& wizard_;
    ObjectiveChooser chooser_;
    QButtonGroup* teams_;
    QButtonGroup* types_;
    bool filling_ = false;
};

// The last page: how the checked objectives are drawn, then the import.
class ImportObjOptionsFrm : public QDialog, private ObjectiveImportProgress {
    Q_OBJECT
public:
    ImportObjOptionsFrm(ObjectiveImportWizard& wizard, float selectedCount);

    // The number of objectives the chooser counted as checked.
    float SelectedCount = 0;

    std::array<QRadioButton*, 3> OptImportType{};
    QFrame* Frame2;
    std::array<QToolButton*, 36> Option3{}; // 1..35
    QLabel* lblDependingOn;
    QLabel* lblColor;
    QPushButton* cmdCol;
    QLabel* lblMaxZ;
    QLineEdit* txtMaxZ;
    QLabel* lblSimplFactor;
    QLineEdit* txtSimplFactor;
    QPushButton* cmdBack;
    QPushButton* cmdImport;
    QFrame* Frame1;
    QProgressBar* PB1;
    QLabel* lblLabel1;
    QLabel* lblLabel2;
    QLabel* lblWORKING;

    std::int32_t Color() const { return color_; }
    // The import ran to its end.
    bool Imported() const { return imported_; }
    bool Running() const { return running_; }

    void OptImportTypeClick(int index);
    void CmdColClick();
    void CmdBackClick();
    void CmdImportClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // ObjectiveImportProgress
    void SetProgress(float percent) override;
    void ShowLabels(bool shown) override;
    void SetLabels(const std::string& label1, const std::string& label2) override;
    void ProcessEvents() override;

    ObjectiveImportWizard& wizard_;
    QButtonGroup* icons_;
    std::int32_t color_ = 0;
    bool running_ = false;
    bool imported_ = false;
};

// The wizard's objectives mode: asks for the campaign file, loads it and shows the chooser.
class ObjectiveImportWizard : public ImportWizardModes {
public:
    // The areas receive the import; the outlines come from source.
    ObjectiveImportWizard(AreaModel& areas, OutlineSource& outlines);
    ~ObjectiveImportWizard() override;
    ObjectiveImportWizard(const ObjectiveImportWizard&) = delete;
    ObjectiveImportWizard& operator=(const ObjectiveImportWizard&) = delete;

    // The program's boxes and modal bracket, and its hooks that the long steps take away. Until then the
    // objectives mode only closes the page.
    void Attach(const DisplayContext& display, WindowHooks& hooks);

    // Mode 1; any other mode is not this import's and closes the page. A cancelled campaign dialog or a
    // failed load keeps the page open.
    bool RunImportMode(std::int16_t importMode, const SimImportFolders& folders) override;
    // Loads campaignFile of the theater's folders and shows the chooser afresh; a failure, or a database
    // file that could not be loaded, is told and gives false without a chooser.
    bool LoadAndShow(const SimImportFolders& folders, const std::filesystem::path& campaignFile);

    // The open windows, or nullptr.
    ImportObjFrm* Chooser() const { return chooser_.data(); }
    ImportObjOptionsFrm* Options() const { return options_.data(); }

    CampaignObjectives& Campaign() { return campaign_; }
    AreaModel& Areas() { return areas_; }
    OutlineSource& Outlines() { return outlines_; }
    // Valid once attached.
    Prompter& Prompts() { return *prompts_; }
    ModalHost& Modal() { return *modal_; }
    WindowHooks& Hooks() { return *hooks_; }

private:
    friend class ImportObjFrm;
    // Shows the options window modal over the hidden chooser; true when it imported.
    bool RunOptions(float selectedCount);

    AreaModel& areas_;
    OutlineSource& outlines_;
    Prompter* prompts_ = nullptr;
    ModalHost* modal_ = nullptr;
    WindowHooks* hooks_ = nullptr;
    CampaignObjectives campaign_;
    QPointer<ImportObjFrm> chooser_;
    QPointer<ImportObjOptionsFrm> options_;
};
