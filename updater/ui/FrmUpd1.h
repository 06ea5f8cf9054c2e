// The updater's window: the buttons "Offline Update..." and "Check For Update", the download's label,
// progress bar and "Cancel" button (shown only during a download) and the running list of messages.
// Client area 500 x 264 pixels, not resizable.
#pragma once

#include "updater/core/UpdaterView.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class UpdaterRun;
class frmDispTxt;

// "Tarnbel Updater v" and the updater's own version.
QString UpdaterCaption();

class FrmUpd1 : public QWidget, public UpdaterView {
    Q_OBJECT
public:
    explicit FrmUpd1(UpdaterRun& run);
    ~FrmUpd1() override;

    void ShowWindow() override;
    bool WindowShown() const override;
    void AddMsg(const std::string& line) override;
    void SetCheckEnabled(bool enabled) override;
    void ShowDownloadProgress(bool visible) override;
    void SetDownloadProgress(int percent, const std::string& label) override;
    Status ShowTextFile(const std::filesystem::path& file) override;
    void CloseWindows() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UpdaterRun& run_;
    QPushButton* cmdOfflineUpdate;
    QPushButton* cmdCheckFor;
    QLabel* lblDownloadProgress;
    QProgressBar* ProgressBar1;
    QPushButton* cmdCancel;
    QTreeWidget* ListView1;
    QPointer<frmDispTxt> viewer_;
    bool unloading_ = false;
};
