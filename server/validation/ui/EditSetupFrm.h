// The setup editor: turns the operator's own simulator installation into the check lines of a setup (the
// theater to verify, settings of the configuration file, files with their checksums).
#pragma once

#include "appkit/ApplicationQuit.h"
#include "server/validation/SetupEditing.h"
#include "server/validation/ui/SetupWindowContext.h"

#include <QIcon>
#include <QWidget>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class EditSetupFrm : public QWidget {
    Q_OBJECT
public:
    EditSetupFrm(SetupWindowContext context, QWidget* parent = nullptr);

    // Loads setup n into the editor. Called right after the window is shown.
    void InitData(std::size_t n);

    // The window closed (OK, Cancel or its close box).
    std::function<void()> onClosed;
    // OK stored the setup.
    std::function<void()> onSaved;

    std::size_t EditedSetup() const { return editedSetup_; }
    const std::string& BaseFolder() const { return baseFolder_; }
    const std::string& CurrentFolder() const { return currentFolder_; }
    const FileSelection& SelectedFiles() const { return selection_; }
    const OneBasedList<CfgEntry>& CfgEntries() const { return cfgEntries_; }
    // True while OK computes the checksums.
    bool Calculating() const { return calculating_; }
    // The folder node of a folder relative to the base folder ("" the root, else ending with "\").
    QTreeWidgetItem* FolderNode(const std::string& relativeFolder) const;
    // Selects a folder node and shows its files, as a click on it does.
    void ShowFolder(QTreeWidgetItem* node);

    QLabel* lblSetupName;
    QLineEdit* txtName;
    QCheckBox* chkVerifyActive;
    QComboBox* ComTheaters;
    QGroupBox* FraConfigValues;
    QTreeWidget* ListCFG;
    QCheckBox* chkSelectAllCFG;
    QGroupBox* FraFiles;
    QTreeWidget* FolderView;
    QTreeWidget* FileView;
    QCheckBox* chkSelectAllFiles;
    QCheckBox* chkExpandAll;
    QLabel* lblFilesSelected;
    QGroupBox* FraRefreshing;
    QLabel* lblRefredhingPlease;
    QGroupBox* Frame1;
    QLabel* lblPLEASEWAIT;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddSubFolders(const std::filesystem::path& folder, QTreeWidgetItem* node, int depth);
    void FillFileList(QTreeWidgetItem* node);
    void FileTicked(QTreeWidgetItem* row);
    void CfgTicked(QTreeWidgetItem* row);
    void SelectAllFiles(bool tick);
    void SelectAllCfg(bool tick);
    void ExpandAll(bool expand);
    void UpdateNode(QTreeWidgetItem* node);
    void ShowCount();
    void PlaceOverlay(QWidget* overlay, const QWidget* over);
    void Ok();
    void ChecksumNext();
    // The error box of a failed calculation, shown once the timer handler that found it has returned.
    void ReportFileErrorLater(const std::string& description);
    void EndCalculation();

    SetupWindowContext context_;
    std::size_t editedSetup_ = 0;
    std::int32_t curSet_ = 0;
    std::string baseFolder_;
    std::filesystem::path baseFs_;
    std::string currentFolder_;
    FileSelection selection_;
    OneBasedList<CfgEntry> cfgEntries_;
    bool filling_ = false;
    QIcon folderIcon_;
    // OK's checksums: the choices being stored and the texts computed so far.
    bool calculating_ = false;
    ApplicationEnd::Hold calculation_;
    SetupChoices choices_;
    std::string name_;
    std::vector<std::string> checksums_;
};
