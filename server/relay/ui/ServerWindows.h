// The server's windows: the main window VldSrvForm1 with its tray icon, the options dialog and the ping
// tool. Each handler is a few lines that call the application object.
#pragma once

#include "appkit/ApplicationQuit.h"
#include "server/relay/PassRequest.h"
#include "server/relay/PingList.h"

#include <QDialog>
#include <QMainWindow>
#include <QPixmap>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class Pinger;
class Prompter;
class ServerApp;
class UrlOpener;

// The version shown in the caption and the about box.
struct DunmarleVersion {
    static constexpr int Major = 0;
    static constexpr int Minor = 1;
    static constexpr int Revision = 0;
};

// "Dunmarle v" and the version numbers.
QString DunmarleCaption();

// Picture number of a player's status: "O" 1, "X" 2, "-" 3, anything else 0.
int StatusToImageNum(const std::string& status);

class FrmOptions : public QDialog {
    Q_OBJECT
public:
    FrmOptions(ServerApp& app, Prompter& prompter, QWidget* parent = nullptr);

    QGroupBox* FraPortConfiguration;
    QLabel* lblVALIDATOR;
    QLabel* lblKestrav;
    QLabel* lblSIMULATOR;
    QLabel* lblMolvy;
    QLineEdit* txtPortValidator;
    QLineEdit* txtPortKestrav;
    QLineEdit* txtPortSimulator;
    QLineEdit* txtPortMolvy;
    QLabel* lblMakeSure;
    QGroupBox* FraVarious;
    QLabel* lblUpdateInterval;
    QLineEdit* txtUpdateInterval;
    QLabel* lblMs;
    QLabel* lblUpdateIntervalDesc;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

private:
    void Ok();

    ServerApp& app_;
    Prompter& prompter_;
};

class FrmPing : public QDialog {
    Q_OBJECT
public:
    FrmPing(ServerApp& app, Pinger& pinger, QWidget* parent = nullptr);

    QTreeWidget* TreeView1;
    QPushButton* cmdRefresh;
    QPushButton* cmdClose;

    // Pings every host again; each node shows its own answer when it comes.
    void RefreshPingTree();
    // Pings still waiting for their answer.
    int Pending() const { return pending_; }

private:
    Pinger& pinger_;
    OneBasedList<PingGroup> groups_;
    int generation_ = 0;
    int pending_ = 0;
};

class VldSrvForm1 : public QMainWindow {
    Q_OBJECT
public:
    VldSrvForm1(ServerApp& app, Prompter& prompter, UrlOpener& opener, Pinger& pinger, QWidget* parent = nullptr);
    ~VldSrvForm1() override;

    // Asks the tree of players to follow the player list. Any number of requests within one pass of the
    // event loop bring it up to date once, at the end of the pass, touching only the rows that changed.
    void UpdateDisplay();
    // How many times the tree has been brought up to date.
    int PlayerTreeUpdates() const { return playerTreeUpdates_; }
    // Whether a request waits for the end of the pass (the tree does not follow the list yet).
    bool PlayerTreePending() const { return playerTree_.Pending(); }
    // The Exit entries (and SIGTERM, SIGINT or SIGHUP, the close message): every peer told, settings saved, then the
    // program ends. A request: the end runs once, after the step under way and every box (ApplicationEnd).
    void Exit();
    // An end has been asked for: windows that close meanwhile bring no other window back.
    bool Exiting() const { return end_.Requested(); }
    // The server's end, which the modal bracket's host carries to the boxes and the long steps.
    ApplicationEnd& End() { return end_; }
    // Shows the window unless a window that keeps it hidden is open.
    void ShowFromTray();

    QLabel* Label1;
    QTreeWidget* TreeView1;
    QLabel* Label2;
    QLineEdit* txtAWBlue;
    QLineEdit* txtAWRed;
    QLineEdit* txtAWBoth;
    QLabel* lblMolvyStatus;
    QLineEdit* txtAIBlue;
    QLineEdit* txtAIRed;
    QLineEdit* txtAIBoth;
    QLabel* ImgActivity;
    QPushButton* cmdPing;
    QPushButton* cmdValidateAll;
    QMenu* mnuFile;
    QAction* mnuExit;
    QMenu* mnuTools;
    QAction* mnuEditSetupList;
    QAction* mnuOptions;
    QMenu* mnuHelp;
    QAction* mnuOnlineManual;
    QAction* mnuAutoUpdate;
    QAction* sepHelp;
    QAction* mnuAbout;
    QMenu* mnuPopup1;
    QAction* mnuShow;
    QAction* mnupExit;
    QMenu* mnuPopup2;
    QAction* mnuValidatePlayer;
    QAction* mnuShowErrors;
    QSystemTrayIcon* tray = nullptr; // none where the system has no tray

    // The validation subsystem's handlers of its own controls; nothing happens while they are empty.
    std::function<void()> onValidateAll;
    std::function<void(int socket)> onValidatePlayer;
    std::function<void(int socket)> onShowErrors;
    std::function<void()> onEditSetupList;
    // True while a window that keeps the main window hidden (the setup windows) is open.
    std::function<bool()> keepHidden;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SyncPlayerTree();
    void UpdateCounts();
    void SetActivity(bool lit);
    void OpenOptions();
    void OpenPing();
    void OpenAbout();
    int SelectedSocket() const;
    void RunEnd();

    ServerApp& app_;
    Prompter& prompter_;
    UrlOpener& opener_;
    Pinger& pinger_;
    QPixmap lit_;
    QPixmap idle_;
    // The end runs: the close that it makes is accepted.
    bool exiting_ = false;
    ApplicationEnd end_;
    PassRequest playerTree_;
    int playerTreeUpdates_ = 0;
};
