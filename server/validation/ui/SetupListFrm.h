// The setup list window: the setups with their simulator and enabled state; add, edit, export, import
// and delete. Adding asks for the name in the small name window.
#pragma once

#include "server/validation/ui/SetupWindowContext.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The name window: asks for the name of a new setup. OK puts the typed text into the target, Cancel
// empties it; closing by the close box leaves what the target held.
class frmInputName : public QDialog {
    Q_OBJECT
public:
    frmInputName(QString& target, QWidget* parent = nullptr);

    QLabel* lblEnterThe;
    QLineEdit* txtText1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // Cancel, Escape and the close box: no name.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString& target_;
};

class SetupListFrm : public QWidget {
    Q_OBJECT
public:
    SetupListFrm(SetupWindowContext context, QWidget* parent = nullptr);

    // Refills the list from the setups.
    void RefreshSetupList();
    // The number of the setup of the selected row; 0 when no row is selected.
    std::size_t SelectedSetup() const;

    // Asked to edit a setup (its simulator is installed): the owner hides this window and opens the editor.
    std::function<void(std::size_t setup)> onEdit;
    // The window was closed.
    std::function<void()> onClosed;

    QTreeWidget* ListView1;
    QGroupBox* FraAddSetup;
    std::array<QRadioButton*, 2> OptFalconType; // 0 "BMS", 1 "FF"
    std::array<QLabel*, 2> imgStatus;           // 0 Falcon BMS found, 1 FreeFalcon found
    QPushButton* cmdAddSetup;
    QPushButton* cmdEditSetup;
    QPushButton* cmdExportSetup;
    QPushButton* cmdImportSetup;
    QPushButton* Command2; // "Delete Setup"
    QPushButton* Command1; // "Close"
    // The name typed in the name window.
    QString TmpSetupName;
    // The name window while it is open.
    frmInputName* NameWindow() const { return nameWindow_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void AddRow(std::size_t setup);
    void ItemChanged(QTreeWidgetItem* item);
    void AddSetup();
    void FinishAdd();
    void EditSetup();
    void ExportSetup();
    void ImportSetup();
    void DeleteSetup();

    SetupWindowContext context_;
    std::array<QPixmap, 4> images_; // ImageList1: installed, missing, BMS setup, FreeFalcon setup
    frmInputName* nameWindow_ = nullptr;
    bool filling_ = false;
};
