/*
 * Shows the relay server's state in a main window with a tray icon and lets the operator change
 * options, ping hosts and end the program. Changes come in through signals of ServerApp: the
 * counts and the activity lamp are redrawn directly, while player changes go through a request
 * that later matches the tree's rows to the list by socket. Clicks go out as calls on ServerApp or
 * through std::function hooks that may be empty. Ending takes two steps, a request and then the
 * run, and the main window accepts its close only once the run has begun.
 */
#include "server/relay/ui/ServerWindows.h"

#include "appkit/AboutFrm.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "appkit/UpdateLinks.h"
#include "appkit/UrlOpener.h"
#include "appkit/WindowIcons.h"
#include "platform/Pinger.h"
#include "server/relay/ServerApp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int PingTimeoutMs = 5000;

QPixmap Dot(const QColor& fill, const QString& mark = {})
{
    QPixmap pixmap(16, 16);
    // A new QPixmap holds undefined pixels; without this fill the corners around the circle would
    // show them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    // The outline is centred on the ellipse's edge, from 1.5 to 14.5; with a pen 1 wide it covers
    // 1 to 15 and stays inside the 16 pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (!mark.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
    }
    return pixmap;
}

QLineEdit* CountBox(QWidget* parent, const char* name, const QColor& colour)
{
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setMaximumWidth(48);
    // palette() gives read access only, so a copy is changed and set back. setColor without a
    // colour group covers the active, inactive and disabled states alike.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
    return box;
}

QLabel* NamedLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* NumberBox(int value, const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(QString::number(value), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// One source for the main window's title, the tray's tooltip and the about box's title, so the
// three cannot differ.
QString DunmarleCaption()
{
    return VersionCaption(QStringLiteral("Dunmarle"),
                          ProgramVersion{DunmarleVersion::Major, DunmarleVersion::Minor, DunmarleVersion::Revision});
}

// The result is used directly as an index into the icon array of FillPlayerNode, which has four
// entries. A new number here needs a new icon there.
int StatusToImageNum(const std::string& status)
{
    if (status == "O") {
        return 1;
    }
    if (status == "X") {
        return 2;
    }
    if (status == "-") {
        return 3;
    }
    return 0;
}

// ---- options ----

FrmOptions::FrmOptions(ServerApp& app, Prompter& prompter, QWidget* parent)
    : QDialog(parent), app_(app), prompter_(prompter)
{
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowTitle(QStringLiteral("Dunmarle Options"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    // The boxes start from the settings in force when the dialog is built. Typing changes nothing
    // in the application until Ok hands the texts over.
    const ServerSettings& s = app.Settings();

    FraPortConfiguration = new QGroupBox(QStringLiteral("Port Configuration"), this);
    FraPortConfiguration->setObjectName(QStringLiteral("FraPortConfiguration"));
    lblVALIDATOR = NamedLabel(QStringLiteral("VALIDATOR"), "lblVALIDATOR", FraPortConfiguration);
    lblKestrav = NamedLabel(QStringLiteral("Kestrav"), "lblKestrav", FraPortConfiguration);
    lblSIMULATOR = NamedLabel(QStringLiteral("SIMULATOR"), "lblSIMULATOR", FraPortConfiguration);
    lblMolvy = NamedLabel(QStringLiteral("Molvy"), "lblMolvy", FraPortConfiguration);
    txtPortValidator = NumberBox(s.ValidatorPort, "txtPortValidator", FraPortConfiguration);
    txtPortKestrav = NumberBox(s.AwacsPort, "txtPortKestrav", FraPortConfiguration);
    txtPortSimulator = NumberBox(s.SimulatorPort, "txtPortSimulator", FraPortConfiguration);
    txtPortMolvy = NumberBox(s.MolvyPort, "txtPortMolvy", FraPortConfiguration);
    lblMakeSure = NamedLabel(QStringLiteral("*Make sure the clients have the same ports defined in their setup and "
                                            "your router is forwarding those port correctly."),
                             "lblMakeSure", FraPortConfiguration);
    lblMakeSure->setWordWrap(true);
    auto* ports = new QGridLayout(FraPortConfiguration);
    ports->addWidget(lblVALIDATOR, 0, 0);
    ports->addWidget(txtPortValidator, 0, 1);
    ports->addWidget(lblKestrav, 1, 0);
    ports->addWidget(txtPortKestrav, 1, 1);
    ports->addWidget(lblSIMULATOR, 2, 0);
    ports->addWidget(txtPortSimulator, 2, 1);
    ports->addWidget(lblMolvy, 3, 0);
    ports->addWidget(txtPortMolvy, 3, 1);
    ports->addWidget(lblMakeSure, 4, 0, 1, 2);

    FraVarious = new QGroupBox(QStringLiteral("Various"), this);
    FraVarious->setObjectName(QStringLiteral("FraVarious"));
    lblUpdateInterval = NamedLabel(QStringLiteral("Update Interval"), "lblUpdateInterval", FraVarious);
    txtUpdateInterval = NumberBox(s.TimerInterval, "txtUpdateInterval", FraVarious);
    lblMs = NamedLabel(QStringLiteral("ms"), "lblMs", FraVarious);
    lblUpdateIntervalDesc = NamedLabel(
        QStringLiteral("*Update Interval is how often Dunmarle will be polling for data. Default value is 10000 "
                       "(10sec) and 0 will disable it (no Molvy data or Validator position data)."),
        "lblUpdateIntervalDesc", FraVarious);
    lblUpdateIntervalDesc->setWordWrap(true);
    auto* various = new QGridLayout(FraVarious);
    various->addWidget(lblUpdateInterval, 0, 0);
    various->addWidget(txtUpdateInterval, 0, 1);
    various->addWidget(lblMs, 0, 2);
    various->addWidget(lblUpdateIntervalDesc, 1, 0, 1, 3);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // The default button also answers the Enter key pressed in one of the number boxes.
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FraPortConfiguration);
    layout->addWidget(FraVarious);
    layout->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, &FrmOptions::Ok);
    // Cancel leaves the settings alone, but reject emits finished just as accept does, and
    // OpenOptions relies on that signal to bring the main window back.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Hands the five texts over unparsed; ApplyOptions decides whether they are acceptable and fills
// in the problem text when they are not.
void FrmOptions::Ok()
{
    QString problem;
    const OptionTexts texts{txtPortValidator->text(), txtPortKestrav->text(), txtPortSimulator->text(),
                            txtPortMolvy->text(), txtUpdateInterval->text()};
    if (!app_.ApplyOptions(texts, &problem)) {
        prompter_.Message(problem, MsgButtons::Ok, MsgIcon::Exclamation, windowTitle(), ModalBracket::None);
        // Without accept the dialog stays open with the entries as typed, so that they can be
        // corrected and sent again.
        return;
    }
    accept();
}

// ---- ping tool ----

FrmPing::FrmPing(ServerApp& app, Pinger& pinger, QWidget* parent) : QDialog(parent), pinger_(pinger)
{
    setObjectName(QStringLiteral("frmPing"));
    setWindowTitle(QStringLiteral("Ping Tool"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView1);
    layout->addLayout(buttons);
    resize(420, 320);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmPing::RefreshPingTree);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    // The host list is taken once; a refresh pings the same hosts again.
    groups_ = BuildPingList(app.Validator(), app.Relay());
    // The first round starts while the dialog is still being built, so the groups have to be
    // filled before this call.
    RefreshPingTree();
}

// Rebuilds the tree from the stored groups and starts one ping per host. The generation number
// ties an answer to the round that asked for it; it has to rise before the tree is cleared,
// because callbacks of the earlier round still hold pointers to the nodes deleted there.
void FrmPing::RefreshPingTree()
{
    // Answers of an earlier refresh that come late are dropped.
    const int generation = ++generation_;
    // Late answers return before they lower the count, so it can restart from zero. With 5 hosts
    // and 2 answers outstanding, a refresh leaves 5 pending, not 7.
    pending_ = 0;
    TreeView1->clear();
    const QIcon groupIcon(Dot(QColor(90, 90, 160)));
    const QIcon hostIcon(Dot(QColor(120, 160, 120)));
    // Groups and hosts count from 1, so both loops run up to and including Count.
    for (std::size_t g = 1; g <= groups_.Count(); ++g) {
        auto* groupNode = new QTreeWidgetItem(TreeView1, QStringList{ToQString(groups_[g].Name)});
        groupNode->setIcon(0, groupIcon);
        for (std::size_t h = 1; h <= groups_[g].Hosts.Count(); ++h) {
            PingHost& host = groups_[g].Hosts[h];
            // Until the answer comes the text ends in a bare dash; the callback then replaces the
            // whole text, not just its end.
            auto* node =
                new QTreeWidgetItem(groupNode, QStringList{ToQString(host.Name + " (" + host.Address + ") - ")});
            node->setIcon(0, hostIcon);
            // Raised before the call, so that the count stays right even if an answer arrives
            // before Ping returns.
            ++pending_;
            // The dialog can be closed while pings are under way. The QPointer turns null when the
            // dialog is destroyed, which a captured this would not show.
            QPointer<FrmPing> self(this);
            // Each answer goes to its own host and node.
            pinger_.Ping(host.Address, PingTimeoutMs, [self, generation, g, h, node](const PingResult& result) {
                // The null test must come first, as the second test reads a member of the dialog.
                // Once both pass, node is still in the tree, since nodes are deleted only by a
                // newer round or with the dialog.
                if (self.isNull() || self->generation_ != generation) {
                    return;
                }
                // The host is found again by its two indexes, which stay valid because groups_ is
                // filled in the constructor and its lists are not resized afterwards.
                PingHost& answered = self->groups_[g].Hosts[h];
                answered.Result = result.Status;
                answered.RoundTripMs = result.RoundTripMs;
                // A negative status means that the ping itself could not be carried out; zero and
                // above are handed to IcmpStatusText for their wording.
                answered.StatusText = result.Status >= 0 ? IcmpStatusText(result.Status)
                                                         : "Could not perform the ping operation (socket error?)";
                node->setText(0, ToQString(PingNodeText(answered)));
                --self->pending_;
            });
        }
        groupNode->setExpanded(true);
    }
}

// ---- main window ----

VldSrvForm1::VldSrvForm1(ServerApp& app, Prompter& prompter, UrlOpener& opener, Pinger& pinger, QWidget* parent)
    : QMainWindow(parent), app_(app), prompter_(prompter), opener_(opener), pinger_(pinger),
      end_([this](QWidget* w) { return w == this; }, [this] { RunEnd(); }),
      playerTree_(this, [this] { SyncPlayerTree(); })
{
    // The initialiser list has already given end_ and playerTree_ their callbacks: Exit reaches
    // RunEnd through the first, and UpdateDisplay reaches SyncPlayerTree through the second.
    setObjectName(QStringLiteral("VldSrvForm1"));
    setWindowTitle(DunmarleCaption());
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    // Both lamp pictures are drawn once here; SetActivity merely swaps them.
    lit_ = Dot(QColor(40, 220, 40));
    idle_ = Dot(QColor(60, 80, 60));

    auto* central = new QWidget(this);
    Label1 = NamedLabel(QStringLiteral("Connected Players"), "Label1", central);
    TreeView1 = new QTreeWidget(central);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // This policy makes the tree emit customContextMenuRequested. Without it the handler connected
    // below would never run and mnuPopup2 would not open.
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    Label2 = NamedLabel(QStringLiteral("Kestrav CLIENTS:"), "Label2", central);
    txtAWBlue = CountBox(central, "txtAWBlue", Qt::blue);
    txtAWRed = CountBox(central, "txtAWRed", Qt::red);
    txtAWBoth = CountBox(central, "txtAWBoth", Qt::black);
    lblMolvyStatus = NamedLabel(QStringLiteral("Molvy CLIENTS:"), "lblMolvyStatus", central);
    txtAIBlue = CountBox(central, "txtAIBlue", Qt::blue);
    txtAIRed = CountBox(central, "txtAIRed", Qt::red);
    txtAIBoth = CountBox(central, "txtAIBoth", Qt::black);
    ImgActivity = NamedLabel(QString(), "ImgActivity", central);
    ImgActivity->setToolTip(QStringLiteral("Shows activity intervals."));
    ImgActivity->setPixmap(idle_);
    cmdPing = new QPushButton(QStringLiteral("Ping"), central);
    cmdPing->setObjectName(QStringLiteral("cmdPing"));
    cmdValidateAll = new QPushButton(QStringLiteral("Validate All..."), central);
    cmdValidateAll->setObjectName(QStringLiteral("cmdValidateAll"));

    auto* counts = new QGridLayout;
    counts->addWidget(Label2, 0, 0);
    counts->addWidget(txtAWBlue, 0, 1);
    counts->addWidget(txtAWRed, 0, 2);
    counts->addWidget(txtAWBoth, 0, 3);
    counts->addWidget(lblMolvyStatus, 1, 0);
    counts->addWidget(txtAIBlue, 1, 1);
    counts->addWidget(txtAIRed, 1, 2);
    counts->addWidget(txtAIBoth, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ImgActivity);
    bottom->addStretch();
    bottom->addWidget(cmdPing);
    bottom->addWidget(cmdValidateAll);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(Label1);
    layout->addWidget(TreeView1);
    layout->addLayout(counts);
    layout->addLayout(bottom);
    setCentralWidget(central);
    resize(360, 420);

    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuTools = menuBar()->addMenu(QStringLiteral("Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuEditSetupList = mnuTools->addAction(QStringLiteral("E&dit Setup List..."));
    mnuEditSetupList->setObjectName(QStringLiteral("mnuEditSetupList"));
    mnuOptions = mnuTools->addAction(QStringLiteral("Op&tions"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuOnlineManual = mnuHelp->addAction(QStringLiteral("Online Documents"));
    mnuOnlineManual->setObjectName(QStringLiteral("mnuOnlineManual"));
    mnuAutoUpdate = mnuHelp->addAction(QStringLiteral("Auto Check for Update"));
    mnuAutoUpdate->setObjectName(QStringLiteral("mnuAutoUpdate"));
    mnuAutoUpdate->setCheckable(true);
    sepHelp = mnuHelp->addSeparator();
    sepHelp->setObjectName(QStringLiteral("sepHelp"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("About..."));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    mnuPopup1 = new QMenu(this);
    mnuPopup1->setObjectName(QStringLiteral("mnuPopup1"));
    mnuShow = mnuPopup1->addAction(QStringLiteral("Show"));
    mnuShow->setObjectName(QStringLiteral("mnuShow"));
    mnuPopup1->setDefaultAction(mnuShow);
    mnupExit = mnuPopup1->addAction(QStringLiteral("Exit"));
    mnupExit->setObjectName(QStringLiteral("mnupExit"));
    mnuPopup2 = new QMenu(this);
    mnuPopup2->setObjectName(QStringLiteral("mnuPopup2"));
    mnuValidatePlayer = mnuPopup2->addAction(QStringLiteral("Validate Player..."));
    mnuValidatePlayer->setObjectName(QStringLiteral("mnuValidatePlayer"));
    mnuShowErrors = mnuPopup2->addAction(QStringLiteral("Show Errors"));
    mnuShowErrors->setObjectName(QStringLiteral("mnuShowErrors"));

    // Where the system has no tray, the pointer stays null. closeEvent then minimises the window
    // instead of hiding it, and RunEnd has no icon to remove.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = new QSystemTrayIcon(ProgramIcon(QStringLiteral("DEF")), this);
        tray->setToolTip(DunmarleCaption());
        // The tray icon does not take ownership of the menu; the window, as its parent, deletes
        // it.
        tray->setContextMenu(mnuPopup1);
        connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A double-click shows the window whatever else is open.
            if (reason == QSystemTrayIcon::DoubleClick) {
                show();
                raise();
            }
        });
        tray->show();
    }

    connect(mnuExit, &QAction::triggered, this, &VldSrvForm1::Exit);
    connect(mnupExit, &QAction::triggered, this, &VldSrvForm1::Exit);
    connect(mnuShow, &QAction::triggered, this, &VldSrvForm1::ShowFromTray);
    connect(mnuOptions, &QAction::triggered, this, &VldSrvForm1::OpenOptions);
    connect(mnuEditSetupList, &QAction::triggered, this, [this] {
        // The hook is tested at the click and not at construction, so it can be attached later.
        // Calling an empty std::function would throw.
        if (onEditSetupList) {
            onEditSetupList();
        }
    });
    connect(mnuOnlineManual, &QAction::triggered, this, [this] {
        const QString docs = ToQString(app_.Links().DocsUrl);
        if (!opener_.OpenWeb(docs)) {
            prompter_.Message(WebPageNotOpenedText(QStringLiteral("the online documents"), docs), MsgButtons::Ok,
                              MsgIcon::Exclamation, QStringLiteral("Online Documents"));
        }
    });
    // Listens to triggered, which setChecked does not emit. With toggled, a setChecked that
    // changes the tick would run this handler again and switch the setting once more.
    connect(mnuAutoUpdate, &QAction::triggered, this, [this] {
        // Read before the toggle, because the message below compares the value before with the
        // value after.
        const bool was = app_.AutoUpdate();
        const Status saved = app_.ToggleAutoUpdate();
        // The tick shows what "common.ini" holds, also while the box below is up.
        mnuAutoUpdate->setChecked(app_.AutoUpdate());
        if (!saved) {
            prompter_.Message(AutoUpdateNotSavedText(saved, was, app_.AutoUpdate()), MsgButtons::Ok,
                              MsgIcon::Exclamation, QStringLiteral("Error"));
        }
    });
    connect(mnuAbout, &QAction::triggered, this, &VldSrvForm1::OpenAbout);
    connect(cmdPing, &QPushButton::clicked, this, &VldSrvForm1::OpenPing);
    connect(cmdValidateAll, &QPushButton::clicked, this, [this] {
        if (onValidateAll) {
            onValidateAll();
        }
    });
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu opens whenever there are rows, even if none is selected; its entries then get
        // socket 0 from SelectedSocket and do nothing.
        if (TreeView1->topLevelItemCount() > 0) {
            // The signal gives the position in the coordinates of the tree's viewport, so it is
            // mapped from there and not from the tree widget.
            mnuPopup2->popup(TreeView1->viewport()->mapToGlobal(pos));
        }
    });
    // Shared by the menu entry and the double-click. It ignores the item that the double-click
    // signal carries and goes by the selected row, so both ways act on the same player.
    const auto showErrors = [this] {
        const int socket = SelectedSocket();
        if (socket > 0 && onShowErrors) {
            onShowErrors(socket);
        }
    };
    connect(mnuShowErrors, &QAction::triggered, this, showErrors);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, showErrors);
    connect(mnuValidatePlayer, &QAction::triggered, this, [this] {
        const int socket = SelectedSocket();
        if (socket > 0 && onValidatePlayer) {
            onValidatePlayer(socket);
        }
    });

    // The signals serve as notices: the counts and the players are read from the application when
    // the display is updated. Only the activity signal brings the value that is shown.
    connect(&app_, &ServerApp::CountsChanged, this, &VldSrvForm1::UpdateCounts);
    connect(&app_, &ServerApp::ActivityChanged, this, &VldSrvForm1::SetActivity);
    connect(&app_, &ServerApp::PlayersChanged, this, &VldSrvForm1::UpdateDisplay);
    // Sets the first tick directly, so that it is right before any signal has arrived.
    mnuAutoUpdate->setChecked(app_.AutoUpdate());
}

VldSrvForm1::~VldSrvForm1() = default;

// Reads both sets of counts afresh, so a call too many does no harm. The AWACS counts fill the
// Kestrav row.
void VldSrvForm1::UpdateCounts()
{
    const SideCounts awacs = app_.Relay().Core().AwacsCounts();
    const SideCounts molvy = app_.Relay().Core().MolvyCounts();
    txtAWBlue->setText(QString::number(awacs.Blue));
    txtAWRed->setText(QString::number(awacs.Red));
    txtAWBoth->setText(QString::number(awacs.Both));
    txtAIBlue->setText(QString::number(molvy.Blue));
    txtAIRed->setText(QString::number(molvy.Red));
    txtAIBoth->setText(QString::number(molvy.Both));
    // The tick is brought into line here as well, in case the setting changed by another way than
    // the menu.
    mnuAutoUpdate->setChecked(app_.AutoUpdate());
}

void VldSrvForm1::SetActivity(bool lit)
{
    ImgActivity->setPixmap(lit ? lit_ : idle_);
}

void VldSrvForm1::UpdateDisplay()
{
    playerTree_.Request();
}

namespace {

// The data roles of a player's node besides its text: the key "N" & socket, the picture number and the
// side it is coloured for.
constexpr int KeyRole = Qt::UserRole;
// A QIcon cannot be compared with another, so the number behind the picture is remembered to tell
// whether it has to change.
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int SideRole = Qt::UserRole + 2;

// Cuts the leading letter off the key: "N12" gives 12. A node without a key gives 0, which the
// callers of SelectedSocket treat as no player.
int NodeSocket(const QTreeWidgetItem* node)
{
    return node->data(0, KeyRole).toString().mid(1).toInt();
}

// Writes a player into its node; only what differs is set, so an unchanged row is left alone.
void FillPlayerNode(QTreeWidgetItem* node, const PlayerInfo& p)
{
    // Made at the first call and then kept, since a QPixmap may be created only once the
    // application object exists. The order follows StatusToImageNum: entry 0 is blank, then O, X
    // and the dash.
    static const QIcon icons[] = {QIcon(), QIcon(Dot(QColor(30, 160, 30), QStringLiteral("O"))),
                                  QIcon(Dot(QColor(200, 30, 30), QStringLiteral("X"))),
                                  QIcon(Dot(QColor(130, 130, 130), QStringLiteral("-")))};
    const QString key = QStringLiteral("N%1").arg(p.Socket);
    if (node->data(0, KeyRole).toString() != key) {
        node->setData(0, KeyRole, key);
    }
    const QString text = ToQString(p.Name + " (" + p.SetupName + ")");
    if (node->text(0) != text) {
        node->setText(0, text);
    }
    const int image = StatusToImageNum(p.Status);
    const QVariant shownImage = node->data(0, ImageRole);
    // A new node has no stored value, and toInt would turn that into 0, which is also a real
    // picture number. isValid tells the two apart.
    if (!shownImage.isValid() || shownImage.toInt() != image) {
        node->setData(0, ImageRole, image);
        node->setIcon(0, icons[image]);
    }
    const QVariant shownSide = node->data(0, SideRole);
    // The same test matters for side 0: on a new node toInt gives 0 and looks unchanged, so
    // without isValid the row would keep the theme's text colour instead of black.
    if (!shownSide.isValid() || shownSide.toInt() != p.Side) {
        node->setData(0, SideRole, p.Side);
        switch (p.Side) {
        case 0:
            node->setForeground(0, QColor(0, 0, 0));
            break;
        case 1:
            node->setForeground(0, QColor(0, 0, 255));
            break;
        case 2:
            node->setForeground(0, QColor(255, 0, 0));
            break;
        default:
            // An invalid value removes the colour, so a reused node that was red falls back to the
            // normal text colour.
            node->setData(0, Qt::ForegroundRole, QVariant());
            break;
        }
    }
}

} // namespace

// Walks the player list and the tree side by side, keeping the nodes that still have a player, so
// their selection and unchanged cells survive. Tree 1, 2, 3 with players 1, 3, 4: node 1 stays,
// node 2 is deleted when player 3 comes up, node 3 stays, and player 4 gets a new node at the end.
void VldSrvForm1::SyncPlayerTree()
{
    ++playerTreeUpdates_;
    const OneBasedList<PlayerInfo>& players = app_.Validator().Players();
    // A node belongs to its key, the socket: the nodes of sockets that still have a player serve them again.
    std::unordered_set<int> sockets;
    sockets.reserve(players.Count());
    for (const PlayerInfo& p : players) {
        sockets.insert(p.Socket);
    }
    std::unordered_map<int, QTreeWidgetItem*> nodes;
    for (int r = 0; r < TreeView1->topLevelItemCount(); ++r) {
        QTreeWidgetItem* node = TreeView1->topLevelItem(r);
        // Nodes whose socket has no player any more are left out of the map, which is what marks
        // them for deletion below.
        if (sockets.count(NodeSocket(node)) != 0) {
            nodes.emplace(NodeSocket(node), node);
        }
    }
    // True while a later player will still claim the node. Comparing the pointer as well makes a
    // second node with the same socket count as unwanted, because emplace kept the first one.
    const auto wanted = [&nodes](QTreeWidgetItem* node) {
        const auto it = nodes.find(NodeSocket(node));
        return it != nodes.end() && it->second == node;
    };
    // row: the tree's index of the next node not visited yet. New nodes are gathered and inserted together
    // in front of it.
    int row = 0;
    QList<QTreeWidgetItem*> added;
    // Inserts the gathered nodes in front of row and moves row past them: with row 2 and three new
    // nodes, row becomes 5 and still points at the same old node.
    const auto insertAdded = [&] {
        if (!added.isEmpty()) {
            TreeView1->insertTopLevelItems(row, added);
            row += static_cast<int>(added.size());
            added.clear();
        }
    };
    for (const PlayerInfo& p : players) {
        QTreeWidgetItem* node = nullptr;
        if (const auto it = nodes.find(p.Socket); it != nodes.end()) {
            node = it->second;
            // Once claimed, the node leaves the map, so a second player with the same socket gets
            // a node of its own. From here on wanted is false for this node, which is why the loop
            // below has to compare with node itself.
            nodes.erase(it);
        }
        // Nodes that no player takes any more go where they stand.
        while (row < TreeView1->topLevelItemCount() && TreeView1->topLevelItem(row) != node &&
               !wanted(TreeView1->topLevelItem(row))) {
            // takeTopLevelItem hands the node to the caller, who must delete it. row stays as it
            // is, because the next node moves up into its place.
            delete TreeView1->takeTopLevelItem(row);
        }
        if (node == nullptr) {
            node = new QTreeWidgetItem;
            // Filled before it joins the tree, so the row appears complete and in one step.
            FillPlayerNode(node, p);
            added.push_back(node);
            // row does not advance yet; insertAdded does that when the node really goes in.
            continue;
        }
        // The gathered players come before this one in the list, so their nodes must be in place
        // before this node's position is checked.
        insertAdded();
        // Tree 1, 2 with players 2, 1: node 1 is still wanted, so it stops the deletion at row 0,
        // and node 2 is taken from index 1 and put in front of it. The node sought lies behind
        // row, so taking it out does not shift row.
        if (TreeView1->topLevelItem(row) != node) {
            // Out of order only when a socket was taken again by a later player: the node moves to its place.
            TreeView1->insertTopLevelItem(row, TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node)));
        }
        FillPlayerNode(node, p);
        ++row;
    }
    // New players at the end of the list have no kept node after them that would have caused the
    // insertion.
    insertAdded();
    // Whatever still stands behind row belongs to no player. With an empty player list row is 0
    // and this loop empties the tree.
    while (TreeView1->topLevelItemCount() > row) {
        delete TreeView1->takeTopLevelItem(row);
    }
}

int VldSrvForm1::SelectedSocket() const
{
    const QTreeWidgetItem* node = TreeView1->currentItem();
    // The current item can lose its selection and still be current, so both are checked. The
    // result 0 means that no player is chosen.
    if (node == nullptr || !node->isSelected()) {
        return 0;
    }
    return NodeSocket(node);
}

void VldSrvForm1::ShowFromTray()
{
    // An empty hook counts as nothing keeping the window hidden.
    if (keepHidden && keepHidden()) {
        return;
    }
    show();
    raise();
}

void VldSrvForm1::OpenOptions()
{
    hide();
    // The dialog is shown without waiting for it, so it must outlive this method: it lives on the
    // heap, and WA_DeleteOnClose deletes it when it closes.
    auto* dialog = new FrmOptions(app_, prompter_, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] {
        // Runs after OK and Cancel alike. When the end has been requested the main window stays
        // hidden instead of flashing up again.
        if (!Exiting()) {
            show();
        }
    });
    dialog->show();
}

void VldSrvForm1::OpenPing()
{
    // The constructor already starts the pings; their answers are handled while exec runs its own
    // event loop.
    FrmPing dialog(app_, pinger_, this);
    // Must stay in scope until exec returns. Locals are destroyed in reverse order, so the bracket
    // ends before the dialog is destroyed.
    ModalScope scope(prompter_.Host(), ModalBracket::HideAndFlag);
    dialog.exec();
}

void VldSrvForm1::OpenAbout()
{
    AboutTexts texts;
    texts.Title = DunmarleCaption();
    texts.Description = QStringLiteral("Relay and validation server for Kestrav, SIM clients and Molvy clients.");
    texts.MailAddress = ToQString(app_.Links().MailAddress);
    AboutFrm about(texts, opener_, this);
    // Held for the whole of exec, as in OpenPing.
    ModalScope scope(prompter_.Host(), ModalBracket::HideAndFlag);
    about.exec();
}

void VldSrvForm1::closeEvent(QCloseEvent* event)
{
    // The close box never ends the server. With a tray icon the window hides (the icon brings it back);
    // without one it is minimised, so that the desktop's task bar still shows it.
    if (!exiting_) {
        // An ignored close event leaves the window in existence. exiting_ is set by RunEnd and not
        // by Exit, so a close that falls between the request and the run is still turned into
        // hiding.
        event->ignore();
        if (tray != nullptr) {
            hide();
        } else {
            showMinimized();
        }
        return;
    }
    event->accept();
}

void VldSrvForm1::Exit()
{
    end_.Request();
}

// Called back by end_ once the requested end may run. The flag has to be set before close is
// called below, since closeEvent would otherwise ignore that close and just hide the window.
void VldSrvForm1::RunEnd()
{
    // Every other window has gone as by its Cancel (ApplicationEnd).
    exiting_ = true;
    // The icon goes before the shutdown starts, so its menu and double-click cannot bring the
    // window back meanwhile.
    if (tray != nullptr) {
        tray->hide();
    }
    // Closing and leaving the program wait in the callback until Shutdown calls it; the exit code
    // is read only at that point.
    app_.Shutdown([this] {
        close();
        // Leaves every event loop, a modal dialog's or box's included, without asking any window again.
        EndApplication(app_.ExitCode());
    });
}
