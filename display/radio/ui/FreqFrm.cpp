/*
 * Drives a tool window page with three tabs, each pairing a tree with a button panel, above a
 * voice client status strip. A click takes the selected row's key, hands it to functions that
 * change the shared radio data, and passes the change they return to Rebuild, which refills the
 * affected trees. The trees are only a view: nodes_ maps keys to items and holds until the next
 * fill. Two guards tell program changes from user ones: programChange_ mutes item signals, and
 * IsUpdating mutes the select-all boxes. BuildTabs must run before the panel builders, which fill
 * the frames it creates.
 */
#include "display/radio/ui/FreqFrm.h"

#include "appkit/TextConvert.h"
#include "common/TextUtil.h"
#include "display/base/MainWindowOperations.h"
#include "display/base/SettingsRecord.h"
#include "display/base/ui/MainWindowWidgets.h"
#include "display/radio/FrequencyRules.h"
#include "display/radio/ui/EditFreqFrm.h"
#include "display/radio/ui/ListCallsignsFrm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Twips per pixel at 96 dots per inch: 1440 twips to the inch / 96 = 15.
constexpr int Twips = 15;
// Item data role that holds a row's key, the link from a tree item back to the radio data.
constexpr int KeyRole = Qt::UserRole;
// The mark a node showed last, to tell a user's check from other changes of the node.
constexpr int MarkRole = Qt::UserRole + 1;

// The window's layout in twips of the window (the frame's content starts inside the frame's border).
constexpr int TabLeft = 150;
constexpr int TabTop = 480;
constexpr int TabWidth = 5655;
constexpr int TabHeight = 6015;
// The positions below build on each other, so a changed height moves what lies under it. TreeTop
// is 480 + 390 = 870, PanelTop 870 + 3495 + 75 = 4440 and StatusTop 4440 + 1095 + 105 = 5640. The
// status frame ends at 6375, still inside the tab pane, which ends at 480 + 6015 = 6495.
constexpr int TreeLeft = TabLeft + 120;
constexpr int TreeTop = TabTop + 390;
constexpr int TreeWidth = TabWidth - 240;
constexpr int TreeHeight = 3495;
constexpr int PanelTop = TreeTop + TreeHeight + 75;
constexpr int PanelHeight = 1095;
constexpr int StatusTop = PanelTop + PanelHeight + 105;
constexpr int StatusHeight = 735;
// How long after a refresh the voice client's status is read again: the client takes a text sent to it up
// when its own loop comes round, and the display does not wait for it.
constexpr int IvcSettleMs = 250;

// Rounds to the nearest pixel: 270 twips give 18, and 5655 give 377.
int Px(int twips)
{
    return static_cast<int>(std::lround(twips / static_cast<double>(Twips)));
}

// Places a widget given in twips of the window inside the frame's content area.
void Place(QWidget* widget, int left, int top, int width, int height)
{
    // Positions are measured from the window, but setGeometry counts from the parent, so the
    // parent's own offset is taken off. With the parent at x = 4, a left of 270 twips becomes 18 -
    // 4 = 14. The widget must have a parent, and that parent must be in its final place already.
    const QPoint origin = widget->parentWidget()->pos();
    widget->setGeometry(Px(left) - origin.x(), Px(top) - origin.y(), Px(width), Px(height));
}

template <typename W> W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QFont ControlFont(double points = 8.25)
{
    QFont font("Verdana");
    // Set separately because the QFont constructor takes whole points only, and 8.25 would be cut
    // to 8.
    font.setPointSizeF(points);
    return font;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setFont(ControlFont());
    // Keeps the button from becoming the default button of a surrounding dialog when it gets the
    // focus.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = Named(new QCheckBox(caption, parent), name);
    box->setFont(ControlFont());
    return box;
}

// The four move buttons: a bar and an arrow up or down, or an arrow alone.
QIcon MoveIcon(bool up, bool toEnd)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    // The arrow is 6 pixels high and moves aside to make room for the bar. Up to the end has its
    // tip at 3 and base at 9 under a bar at the top; plain down has its tip at 10 and base at 4.
    const int tip = up ? (toEnd ? 3 : 1) : (toEnd ? 8 : 10);
    const int base = up ? tip + 6 : tip - 6;
    p.drawPolygon(QPolygon({QPoint(6, tip), QPoint(1, base), QPoint(11, base)}));
    if (toEnd) {
        p.drawRect(1, up ? 0 : 10, 10, 2);
    }
    return QIcon(pixmap);
}

QToolButton* MoveButton(QWidget* parent, const char* name, const char* tip, bool up, bool toEnd)
{
    auto* button = Named(new QToolButton(parent), name);
    button->setToolTip(tip);
    button->setIcon(MoveIcon(up, toEnd));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(22, 22);
    return button;
}

// A letter of a tree picture: bold, in its colour, with a dark edge so that light colours read on white.
QIcon LetterIcon(const QString& letter, const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    font.setBold(true);
    QPainterPath path;
    const QFontMetrics metrics(font);
    // Centres the letter by its advance width: one 10 pixels wide starts at x = (16 - 10) / 2 = 3.
    // The letter is drawn as a path because a path takes both a fill and an outline pen.
    const int x = (16 - metrics.horizontalAdvance(letter)) / 2;
    path.addText(x, 14, font, letter);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(colour);
    p.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

// Draws the picture anew on each call. An image number without a case shows as an orange question
// mark instead of an empty icon.
QIcon FrequencyTreeIcon(int image)
{
    switch (image) {
    case ImageFolder: {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QColor(150, 110, 0));
        p.setBrush(QColor(240, 200, 70));
        p.drawRect(1, 3, 6, 3);
        p.drawRect(1, 5, 14, 9);
        return QIcon(pixmap);
    }
    case ImageUhf:
        return LetterIcon("U", QColor(220, 0, 0));
    case ImageVhf:
        return LetterIcon("V", QColor(0, 170, 0));
    case ImageAirfield: {
        // Two crossing runways.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(70, 70, 70), 3));
        p.drawLine(2, 13, 13, 2);
        p.drawLine(2, 6, 14, 11);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawLine(2, 13, 13, 2);
        return QIcon(pixmap);
    }
    case ImageTacan:
        return LetterIcon("T", QColor(255, 220, 0));
    case ImageIls:
        return LetterIcon("I", QColor(0, 220, 230));
    default:
        return LetterIcon("?", QColor(255, 140, 0));
    }
}

// One set of numbers serves two labels: ShowIvcStatus uses 1 and 2 for the connection and 3 and 4
// for the running state. 4 has no case of its own and is drawn by the default branch.
QPixmap IvcStatusPicture(int picture)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    switch (picture) {
    case 1: // connected: a green light
        p.setBrush(QColor(0, 200, 0));
        p.drawEllipse(2, 2, 12, 12);
        break;
    case 2: // not connected: a red light
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(2, 2, 12, 12);
        break;
    case 3: // running: a green square
        p.setBrush(QColor(0, 200, 0));
        p.drawRect(2, 2, 12, 12);
        break;
    default: // not running: a grey square, crossed
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(2, 2, 12, 12);
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    }
    return pixmap;
}

// The window is the QObject parent and so deletes this object. buttons_ is built from the member
// ctx_, not from the parameter, which has been moved from by then; members are initialised in
// their order of declaration, so ctx_ has to stay declared ahead of buttons_. The callback
// captures this and uses buttons_ only when it is called.
FreqFrm::FreqFrm(ToolWindow& window, FreqFrmContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)),
      buttons_(PresetButtonContext{ctx_.Store.Data, ctx_.Defaults, ctx_.Shell.Prompts,
                                   QString::fromStdString(MainCaption()), ctx_.DetectBms, ctx_.SimFiles,
                                   [this](int mode, const BmsRadioFiles& files) {
                                       ListCallsignsFrm::ShowModal(buttons_, &ctx_.Shell.Modal, mode, files);
                                   }})
{
    QWidget* content = window.Content();
    BuildTabs(content);
    BuildChannelPanel();
    BuildAirfieldPanel();
    BuildFolderPanel();
    BuildStatusPanel(content);
    // The tab change shows tree 1 and panel 1.
    TabStrip1->setCurrentIndex(0);
    // Called directly because the first tab became current when it was added, so setting index 0
    // again emits no signal and would leave the trees and panels hidden.
    TabChanged(0);
    // Comes after the builders, since from here the store holds a pointer to this object, whose
    // tree functions use the widgets without a null check.
    ctx_.Store.SetTreeView(this);
    RefreshIVCStatus();
}

// The override cursor belongs to the whole application, so a drag cut short by the window's end
// must give it back here. The store is then detached so that it keeps no pointer to a destroyed
// view.
FreqFrm::~FreqFrm()
{
    EndDragCursor();
    ctx_.Store.SetTreeView(nullptr);
}

// ---- Layout ----

void FreqFrm::BuildTabs(QWidget* content)
{
    // The tab strip's pane behind the trees and panels, and its tabs along its top.
    TabPane = Named(new QFrame(content), "TabPane");
    TabPane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    TabStrip1 = Named(new QTabBar(content), "TabStrip1");
    TabStrip1->setFont(ControlFont(6.75));
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    // A click on a tab takes the keyboard focus to the tabs, where the arrow keys change them.
    TabStrip1->setFocusPolicy(Qt::StrongFocus);
    for (const char* caption : {"Custom Channels", "Airports", "Custom Freqs"}) {
        TabStrip1->addTab(caption);
    }
    // The height of 0 is a placeholder; the next line takes the height from the size hint, which
    // depends on the font and style.
    Place(TabStrip1, TabLeft, TabTop, TabWidth, 0);
    TabStrip1->resize(TabStrip1->width(), TabStrip1->sizeHint().height());
    Place(TabPane, TabLeft, TabTop, TabWidth, TabHeight);
    // The pane's top moves down to the last pixel row of the tabs while its bottom stays. QRect's
    // bottom is top + height - 1, hence the + 1 below. With the parent at (0, 0) the pane starts
    // at 32 and is 401 high, so its bottom is 432; tabs ending at 52 leave a height of 432 - 52 +
    // 1 = 381.
    const int tabBottom = TabStrip1->geometry().bottom();
    TabPane->setGeometry(TabPane->x(), tabBottom, TabPane->width(), TabPane->geometry().bottom() - tabBottom + 1);
    TabStrip1->raise();

    // Trees and panels are numbered from 1, so number t belongs to tab index t - 1. TabChanged and
    // FillTree rely on this offset.
    for (int t = 1; t <= TreeCount; ++t) {
        auto* tree = Named(new QTreeWidget(content), QString("TreeView1_%1").arg(t));
        tree->setFont(ControlFont());
        tree->setColumnCount(1);
        tree->header()->hide();
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        // Only the folder tree allows label editing, by a click on a selected row or by the edit
        // key. The row must also carry the editable flag, which FillTree gives to rows that pass
        // CanEditLabel.
        tree->setEditTriggers(t == FolderTree ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                              : QAbstractItemView::NoEditTriggers);
        tree->setIconSize(QSize(16, 16));
        tree->setUniformRowHeights(true);
        tree->setTextElideMode(Qt::ElideNone);
        // The column grows with its longest visible text and does not stretch, so long rows bring
        // a horizontal scroll bar instead of being cut off.
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(false);
        Place(tree, TreeLeft, TreeTop, TreeWidth, TreeHeight);
        tree->hide();
        // The mouse events of an item view arrive at its viewport, so the filter goes there. The
        // address is kept so that eventFilter can identify the tree without calling into it.
        viewports_[static_cast<std::size_t>(t)] = tree->viewport();
        tree->viewport()->installEventFilter(this);
        if (t == FolderTree) {
            folderViewport_ = tree->viewport();
        }
        // This signal comes for any change of an item's data, including text, colours and the
        // private roles, so NodeChanged has to sort out the user's edits.
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { NodeChanged(item); });
        TreeView1[static_cast<std::size_t>(t)] = tree;

        auto* panel = Named(new QFrame(content), QString("Frame1_%1").arg(t));
        panel->setFrameStyle(QFrame::NoFrame);
        Place(panel, TreeLeft, PanelTop, TreeWidth, PanelHeight);
        panel->hide();
        Frame1[static_cast<std::size_t>(t)] = panel;
    }
    // Connected only after the tabs, trees and panels exist. Adding the first tab already changes
    // the current index, and TabChanged would then run on widgets not yet made.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
}

void FreqFrm::BuildChannelPanel()
{
    QFrame* panel = Frame1[ChannelTree];
    cmdLoadChannels = Button(panel, "cmdLoadChannels", "Load from Falcon");
    cmdSaveChannels = Button(panel, "cmdSaveChannels", "Save to Falcon");
    cmdLoadBMS = Button(panel, "cmdLoadBMS", "Load BMS defaults");
    cmdEditChannel = Button(panel, "cmdEditChannel", "Edit Freq");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(cmdLoadChannels, 0, 0);
    grid->addWidget(cmdSaveChannels, 0, 1);
    grid->addWidget(cmdLoadBMS, 1, 0);
    grid->addWidget(cmdEditChannel, 1, 1);
    grid->setRowStretch(2, 1);
    connect(cmdLoadChannels, &QPushButton::clicked, this, [this] { LoadChannelsClicked(); });
    connect(cmdSaveChannels, &QPushButton::clicked, this, [this] { buttons_.SaveChannelsClicked(); });
    connect(cmdLoadBMS, &QPushButton::clicked, this, [this] { LoadBmsClicked(); });
    connect(cmdEditChannel, &QPushButton::clicked, this, [this] { EditChannelClicked(); });
}

void FreqFrm::BuildAirfieldPanel()
{
    QFrame* panel = Frame1[AirfieldTree];
    chkSelectAllAirf = CheckBox(panel, "chkSelectAllAirf", "Select All Airfields");
    chkSelectAllTACANs = CheckBox(panel, "chkSelectAllTACANs", "Select All TACANs");
    chkSelectAllILS1 = CheckBox(panel, "chkSelectAllILS1", "Select All ILS1");
    chkSelectAllILS2 = CheckBox(panel, "chkSelectAllILS2", "Select All ILS2");
    chkSelectAllILS3 = CheckBox(panel, "chkSelectAllILS3", "Select All ILS3");
    chkSelectAllILS4 = CheckBox(panel, "chkSelectAllILS4", "Select All ILS4");
    cmdLoadAirports = Button(panel, "cmdLoadAirports", "Load from Theater");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    grid->addWidget(chkSelectAllAirf, 0, 0);
    grid->addWidget(chkSelectAllTACANs, 1, 0);
    grid->addWidget(chkSelectAllILS1, 0, 1);
    grid->addWidget(chkSelectAllILS2, 1, 1);
    grid->addWidget(chkSelectAllILS3, 0, 2);
    grid->addWidget(chkSelectAllILS4, 1, 2);
    grid->addWidget(cmdLoadAirports, 2, 0, Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    for (SelectAllBox box : SelectAllBoxes) {
        // The toggled signal also fires when code changes a box. ClearCheckboxes depends on that,
        // while UpdateTreeviewCheckBoxes has to suppress it with IsUpdating.
        connect(SelectAllBoxOf(box), &QCheckBox::toggled, this, [this, box](bool on) { SelectAllChanged(box, on); });
    }
    connect(cmdLoadAirports, &QPushButton::clicked, this, [this] {
        // The callback is optional; when it is not set, the click does nothing.
        if (ctx_.LoadFromTheater) {
            ctx_.LoadFromTheater();
        }
    });
}

void FreqFrm::BuildFolderPanel()
{
    QFrame* panel = Frame1[FolderTree];
    cmdAddFreq = Button(panel, "cmdAddFreq", "Add Freq");
    cmdEditFreq = Button(panel, "cmdEditFreq", "Edit Freq");
    cmdDeleteFreq = Button(panel, "cmdDeleteFreq", "Delete Freq");
    cmdAddFolder = Button(panel, "cmdAddFolder", "Add Folder");
    cmdEditFolder = Button(panel, "cmdEditFolder", "Edit Folder");
    cmdDeleteFolder = Button(panel, "cmdDeleteFolder", "Delete Folder");
    cmdMoveAllUp = MoveButton(panel, "cmdMoveAllUp", "Move Selected To Top", true, true);
    cmdMoveUp = MoveButton(panel, "cmdMoveUp", "Move Selected Up", true, false);
    cmdMoveDown = MoveButton(panel, "cmdMoveDown", "Move Selected Down", false, false);
    cmdMoveAllDown = MoveButton(panel, "cmdMoveAllDown", "Move Selected To Bottom", false, true);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(cmdAddFreq, 0, 0);
    grid->addWidget(cmdEditFreq, 0, 1);
    grid->addWidget(cmdDeleteFreq, 0, 2);
    grid->addWidget(cmdAddFolder, 1, 0);
    grid->addWidget(cmdEditFolder, 1, 1);
    grid->addWidget(cmdDeleteFolder, 1, 2);
    auto* moves = new QHBoxLayout();
    moves->setSpacing(1);
    for (QToolButton* b : {cmdMoveAllUp, cmdMoveUp, cmdMoveDown, cmdMoveAllDown}) {
        moves->addWidget(b);
    }
    // The move buttons share one cell that spans both button rows, centred beside them.
    grid->addLayout(moves, 0, 3, 2, 1, Qt::AlignVCenter);
    grid->setRowStretch(2, 1);
    connect(cmdAddFreq, &QPushButton::clicked, this, [this] { AddFreqClicked(); });
    connect(cmdEditFreq, &QPushButton::clicked, this, [this] { EditFreqClicked(); });
    connect(cmdDeleteFreq, &QPushButton::clicked, this, [this] { DeleteFreqClicked(); });
    connect(cmdAddFolder, &QPushButton::clicked, this, [this] { AddFolderClicked(); });
    connect(cmdEditFolder, &QPushButton::clicked, this, [this] { EditFolderClicked(); });
    connect(cmdDeleteFolder, &QPushButton::clicked, this, [this] { DeleteFolderClicked(); });
    // The four buttons differ only in the function they pass; MoveClicked supplies the data and
    // the selected key and does the rebuild.
    connect(cmdMoveAllUp, &QToolButton::clicked, this, [this] { MoveClicked(&MoveSelectedToTop); });
    connect(cmdMoveUp, &QToolButton::clicked, this, [this] { MoveClicked(&MoveSelectedUp); });
    connect(cmdMoveDown, &QToolButton::clicked, this, [this] { MoveClicked(&MoveSelectedDown); });
    connect(cmdMoveAllDown, &QToolButton::clicked, this, [this] { MoveClicked(&MoveSelectedToBottom); });
}

void FreqFrm::BuildStatusPanel(QWidget* content)
{
    FraIVCStatus = Named(new QGroupBox("IVC Status", content), "FraIVCStatus");
    FraIVCStatus->setFont(ControlFont());
    Place(FraIVCStatus, TreeLeft, StatusTop, TreeWidth, StatusHeight);
    Image_IVCRunning = Named(new QLabel(FraIVCStatus), "Image_IVCRunning");
    Image_IVCRunning->setToolTip("Voice client running");
    Image_IVCConnected = Named(new QLabel(FraIVCStatus), "Image_IVCConnected");
    Image_IVCConnected->setToolTip("Voice client connected");
    txtIVC_UHF = Named(new QLineEdit(FraIVCStatus), "txtIVC_UHF");
    txtIVC_UHF->setToolTip("Radio 1 (UHF)");
    txtIVC_VHF = Named(new QLineEdit(FraIVCStatus), "txtIVC_VHF");
    txtIVC_VHF->setToolTip("Radio 2 (VHF)");
    cmdRefresh = Button(FraIVCStatus, "cmdRefresh", "Refresh");
    for (QLineEdit* box : {txtIVC_UHF, txtIVC_VHF}) {
        box->setReadOnly(true);
        box->setFont(ControlFont());
    }
    for (QLabel* image : {Image_IVCRunning, Image_IVCConnected}) {
        image->setFixedSize(16, 16);
    }
    // Starting pictures, not running and not connected, until the constructor's first refresh asks
    // the client.
    Image_IVCRunning->setPixmap(IvcStatusPicture(4));
    Image_IVCConnected->setPixmap(IvcStatusPicture(2));
    auto* row = new QHBoxLayout(FraIVCStatus);
    row->setContentsMargins(6, 0, 6, 3);
    row->setSpacing(6);
    row->addWidget(Image_IVCRunning);
    row->addWidget(Image_IVCConnected);
    row->addWidget(txtIVC_UHF, 1);
    row->addWidget(txtIVC_VHF, 1);
    row->addWidget(cmdRefresh);
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { RefreshIVCStatus(); });
    statusSettle_ = new QTimer(this);
    // A start while the timer is running begins the wait again, so several refreshes in quick
    // succession end in one late reading.
    statusSettle_->setSingleShot(true);
    statusSettle_->setInterval(IvcSettleMs);
    connect(statusSettle_, &QTimer::timeout, this, [this] { ShowIvcStatus(); });
}

// ---- The voice client ----

void FreqFrm::RefreshIVCStatus()
{
    // Read at once so that the display reacts immediately, then a second time when the timer ends,
    // to catch what the client has changed since.
    ShowIvcStatus();
    statusSettle_->start();
}

// Shows the client's present state without starting the timer, so the timer's own call does not
// set off another round.
void FreqFrm::ShowIvcStatus()
{
    const IvcWindowLink& voice = ctx_.Store.VoiceClient();
    if (voice.IsRunning()) {
        Image_IVCRunning->setPixmap(IvcStatusPicture(3));
        txtIVC_UHF->setText(ToQString(voice.GetFrequency(1)));
        txtIVC_VHF->setText(ToQString(voice.GetFrequency(2)));
    } else {
        Image_IVCRunning->setPixmap(IvcStatusPicture(4));
        txtIVC_UHF->clear();
        txtIVC_VHF->clear();
    }
    // Set outside the branch above: the connection picture follows IsConnected alone, whatever the
    // running state.
    Image_IVCConnected->setPixmap(IvcStatusPicture(voice.IsConnected() ? 1 : 2));
}

void FreqFrm::TreeDoubleClicked(int tree)
{
    // Done before anything is sent. The timer it starts reads the client again after 250 ms, by
    // which time the frequencies sent below may show in the boxes.
    RefreshIVCStatus();
    // Works on the selected row, not the one under the pointer. A row without a frequency gives an
    // empty text here, which still has to pass the validity tests below before it is sent.
    const std::string frequency = NodeFrequency(tree, SelectedKey(tree), Data()).value_or(std::string());
    if (!ctx_.Store.VoiceClient().IsConnected()) {
        return;
    }
    // "0" passes both tests and goes to both radios.
    if (IsValidUhf(frequency)) {
        ctx_.Store.IvcSetFrequency(1, frequency);
    }
    if (IsValidVhf(frequency)) {
        ctx_.Store.IvcSetFrequency(2, frequency);
    }
}

void FreqFrm::TreeRightReleased(int tree, const QPoint& at, const QPoint& globalAt)
{
    RefreshIVCStatus();
    const bool connected = ctx_.Store.VoiceClient().IsConnected();
    if (MainWindowOperations* main = ctx_.Shell.Windows.MainOperations()) {
        // The tune commands follow the connection on each right click, even if it hits no row or a
        // row without a frequency.
        main->SetCommandEnabled("mnuTuneUHF", connected);
        main->SetCommandEnabled("mnuTuneVHF", connected);
    }
    // The first point is in viewport coordinates, as itemAt expects; the second is in screen
    // coordinates and serves only to place the menu.
    QTreeWidgetItem* item = TreeView1[static_cast<std::size_t>(tree)]->itemAt(at);
    if (item == nullptr) {
        return;
    }
    const std::optional<std::string> frequency = NodeFrequency(tree, KeyOf(item), Data());
    if (!frequency) {
        return;
    }
    // Stored before the menu opens, so the frequency is in place when a command is chosen. It
    // comes from the row under the pointer, which need not be the selected one.
    ctx_.Store.SetSelectedFrequency(*frequency);
    if (MainWindowWidgets* widgets = ctx_.Shell.Windows.MainWidgets()) {
        widgets->PopUp(ContextMenu::mnupopup4, globalAt);
    }
}

void FreqFrm::TabChanged(int index)
{
    // The keyboard focus in a tree or panel that the change hides stays on the tabs: hidden, its control
    // would hand it on to the next one (the voice client's frequency boxes).
    const QWidget* focus = QApplication::focusWidget();
    // Runs as a separate pass ahead of the hiding, because a hidden widget has already lost its
    // focus. A control inside a panel counts as well, through isAncestorOf.
    for (int t = 1; t <= TreeCount; ++t) {
        for (QWidget* w : {static_cast<QWidget*>(Frame1[static_cast<std::size_t>(t)]),
                           static_cast<QWidget*>(TreeView1[static_cast<std::size_t>(t)])}) {
            if (focus != nullptr && (w == focus || w->isAncestorOf(focus))) {
                TabStrip1->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    for (int t = 1; t <= TreeCount; ++t) {
        Frame1[static_cast<std::size_t>(t)]->hide();
        TreeView1[static_cast<std::size_t>(t)]->hide();
    }
    // Index -1, which a tab bar reports when no tab is current, becomes 0 and fails the range
    // test, so everything stays hidden.
    const auto k = static_cast<std::size_t>(index + 1);
    if (k >= 1 && k <= TreeCount) {
        Frame1[k]->show();
        TreeView1[k]->show();
    }
}

QCheckBox* FreqFrm::SelectAllBoxOf(SelectAllBox box) const
{
    switch (box) {
    case SelectAllBox::Airfields:
        return chkSelectAllAirf;
    case SelectAllBox::Tacans:
        return chkSelectAllTACANs;
    case SelectAllBox::Ils1:
        return chkSelectAllILS1;
    case SelectAllBox::Ils2:
        return chkSelectAllILS2;
    case SelectAllBox::Ils3:
        return chkSelectAllILS3;
    default:
        return chkSelectAllILS4;
    }
}

// ---- Trees ----

std::string FreqFrm::KeyOf(const QTreeWidgetItem* item)
{
    // A null item gives an empty key, so callers can pass the result of itemAt directly, even for
    // a point below the last row.
    return item != nullptr ? item->data(0, KeyRole).toString().toStdString() : std::string();
}

std::string FreqFrm::SelectedKey(int tree) const
{
    if (tree < 1 || tree > TreeCount) {
        return {};
    }
    // The trees allow a single selection, so the list holds one item at most. With nothing
    // selected the key is empty, which the click handlers have to expect.
    const QList<QTreeWidgetItem*> selected = TreeView1[static_cast<std::size_t>(tree)]->selectedItems();
    return selected.isEmpty() ? std::string() : KeyOf(selected.front());
}

QTreeWidgetItem* FreqFrm::Node(int tree, const std::string& key) const
{
    if (tree < 1 || tree > TreeCount) {
        return nullptr;
    }
    // An unknown key gives null. The pointer holds only until the tree is next filled, so callers
    // keep keys and look the item up again.
    return nodes_[static_cast<std::size_t>(tree)].value(QString::fromStdString(key), nullptr);
}

void FreqFrm::RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool /*collapse*/)
{
    // New nodes are made closed, so after every rebuild only the path to the selected node is open.
    for (int t : TreesToRebuild(treeIndex)) {
        FillTree(t, SelectionAfterRebuild(t, selectTree, selectKey, Data()));
    }
}

void FreqFrm::FillTree(int t, const std::string& select)
{
    QTreeWidget* tree = TreeView1[static_cast<std::size_t>(t)];
    QHash<QString, QTreeWidgetItem*>& nodes = nodes_[static_cast<std::size_t>(t)];
    // Everything up to the decrement below changes items by program, and NodeChanged ignores it. A
    // counter rather than a flag lets guarded sections nest without the inner one ending the outer
    // one's protection.
    ++programChange_;
    tree->setUpdatesEnabled(false);
    // Clearing deletes the items, so the key map has to be emptied with it or it would hand out
    // dangling pointers.
    tree->clear();
    nodes.clear();
    if (t == FolderTree) {
        // The highlighted item is gone. With the key left in place, SetDropHighlight would take
        // the same folder for already highlighted and not colour its new item.
        DropHighlight.clear();
    }
    for (const TreeRow& row : TreeRows(t, Data(), ctx_.Defaults.ChannelNames)) {
        // A parent is found only if its row came earlier, so TreeRows has to list parents before
        // their children. A row whose parent is not found lands at the top level.
        QTreeWidgetItem* parent = row.Parent.empty() ? nullptr : nodes.value(QString::fromStdString(row.Parent));
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, ToQString(row.Text));
        item->setIcon(0, FrequencyTreeIcon(row.Image));
        item->setData(0, KeyRole, QString::fromStdString(row.Key));
        if (t == AirfieldTree) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
            // The stored mark must match the check state from the start, or a later unrelated
            // change of the item would look like a user's click to NodeChanged.
            item->setData(0, MarkRole, row.Checked);
        } else if (t == FolderTree && CanEditLabel(row.Key)) {
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
        nodes.insert(QString::fromStdString(row.Key), item);
    }
    if (QTreeWidgetItem* item = nodes.value(QString::fromStdString(select), nullptr)) {
        // Opens the ancestors only; the selected row itself stays closed.
        for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
            up->setExpanded(true);
        }
        tree->setCurrentItem(item);
        item->setSelected(true);
        tree->scrollToItem(item);
    } else {
        // The wanted key is not in the rebuilt tree, so nothing is left selected and SelectedKey
        // returns an empty key.
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
    }
    tree->setUpdatesEnabled(true);
    --programChange_;
    // A rebuilt tree that is not on the chosen tab stays hidden until its tab is chosen.
    tree->setVisible(TabStrip1->currentIndex() + 1 == t);
}

void FreqFrm::Rebuild(const std::optional<TreeRebuild>& change)
{
    // An empty change means the operation needs no rebuild, and the trees keep their items, open
    // folders and selection.
    if (change) {
        RefreshList(change->Tree, change->SelectTree, change->SelectKey, change->Collapse);
    }
}

void FreqFrm::DrawMap()
{
    if (ctx_.DrawMap) {
        ctx_.DrawMap();
    }
}

// ---- Editing ----

void FreqFrm::ShowEditDialog(int mode, bool isNew, const std::string& value, const std::string& description)
{
    const EditFreqResult result = EditFreqFrm::Ask(&ctx_.Shell.Modal, mode, isNew, value, description);
    // EditOK is set every time, the two texts only on OK. After Cancel they still hold the
    // previous dialog's input, so callers must test EditOK first.
    EditOK = result.EditOK;
    if (result.EditOK) {
        EditValue = result.EditValue;
        EditDescription = result.EditDescription;
    }
}

void FreqFrm::EditChannelClicked()
{
    const std::string key = SelectedKey(ChannelTree);
    // ChannelEditText is asked only for keys of at least two characters; a shorter key, or one for
    // which it returns nothing, opens no dialog.
    const auto text = key.size() >= 2 ? ChannelEditText(Data(), key) : std::nullopt;
    if (!text) {
        return;
    }
    ShowEditDialog(EditModeValueOnly, false, *text, "");
    if (EditOK) {
        Rebuild(EditChannel(Data(), key, EditValue));
    }
}

void FreqFrm::LoadBmsClicked()
{
    // Read ahead of the load and passed on to the refresh, so that the same channel is selected
    // again in the new rows.
    const std::string key = SelectedKey(ChannelTree);
    if (buttons_.LoadBmsClicked()) {
        RefreshList(ChannelTree, ChannelTree, key, true);
    }
}

void FreqFrm::LoadChannelsClicked()
{
    if (buttons_.LoadChannelsClicked()) {
        const std::string key = SelectedKey(ChannelTree);
        if (!key.empty()) {
            RefreshList(ChannelTree, ChannelTree, key, true);
        }
    }
}

void FreqFrm::AddFolderClicked()
{
    Rebuild(AddFolder(Data()));
}

void FreqFrm::EditFolderClicked()
{
    const std::string key = SelectedKey(FolderTree);
    // The same test gave the row its editable flag in FillTree, so the editor can open. The typed
    // name does not come back here: it arrives as an item change and NodeChanged passes it to
    // RenameFolder.
    if (CanEditLabel(key)) {
        QTreeWidget* tree = TreeView1[FolderTree];
        tree->setFocus();
        tree->editItem(Node(FolderTree, key), 0);
    }
}

void FreqFrm::AddFreqClicked()
{
    // The target is fixed before the dialog opens, and the new entry is filed relative to this
    // key.
    const std::string key = SelectedKey(FolderTree);
    ShowEditDialog(EditModeDescribed, true, "", "");
    if (EditOK) {
        Rebuild(AddFrequency(Data(), key, EditDescription, EditValue));
    }
}

void FreqFrm::EditFreqClicked()
{
    const std::string key = SelectedKey(FolderTree);
    const FreqEntry* entry = EntryAt(Data(), key);
    if (entry == nullptr) {
        return;
    }
    // Trim's results are passed on as separate strings, and the entry pointer is not used once the
    // dialog has run. EditFrequency finds the entry again by its key.
    ShowEditDialog(EditModeDescribed, false, Trim(entry->Value), Trim(entry->Desc));
    if (EditOK) {
        Rebuild(EditFrequency(Data(), key, EditDescription, EditValue));
    }
}

void FreqFrm::DeleteFreqClicked()
{
    Rebuild(DeleteFrequency(Data(), SelectedKey(FolderTree)));
}

void FreqFrm::DeleteFolderClicked()
{
    const std::string key = SelectedKey(FolderTree);
    // Only a folder that FolderToConfirm returns needs the question; otherwise DeleteFolder is
    // called without asking. The label comes straight from the tree, since the key was just read
    // from a selected row there.
    if (FolderToConfirm(Data(), key) != nullptr) {
        const QString text = "Are you sure you want to delete the " + Node(FolderTree, key)->text(0) +
                             " Folder? All Frequencies under it will be deleted also.";
        // Any answer other than Yes, including closing the box, leaves the folder as it is.
        if (ctx_.Shell.Prompts.Message(text, MsgButtons::YesNo, MsgIcon::None, "Folder delete...") != MsgResult::Yes) {
            return;
        }
    }
    Rebuild(DeleteFolder(Data(), key));
}

void FreqFrm::MoveClicked(std::optional<TreeRebuild> (*move)(RadioData&, const std::string&))
{
    const std::string key = SelectedKey(FolderTree);
    if (!key.empty()) {
        Rebuild(move(Data(), key));
    }
}

// ---- Check marks ----

void FreqFrm::SetMark(QTreeWidgetItem* item, bool checked)
{
    // Check state and stored mark change together under the guard. Without it, setCheckState would
    // call NodeChanged at once, while the two still differ, and the program's own change would be
    // handled as a click.
    ++programChange_;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, MarkRole, checked);
    --programChange_;
}

void FreqFrm::NodeChanged(QTreeWidgetItem* item)
{
    // Drops changes made by FillTree, SetMark and SetDropHighlight, which all raise the counter.
    if (programChange_ > 0 || item == nullptr) {
        return;
    }
    QTreeWidget* tree = item->treeWidget();
    if (tree == TreeView1[AirfieldTree]) {
        const bool checked = item->checkState(0) == Qt::Checked;
        // Only a difference between the visible check and the stored mark counts as a click;
        // changes of icon or text leave both equal.
        if (checked != item->data(0, MarkRole).toBool()) {
            // Stored before NodeCheck runs. Storing it raises the change signal once more, and
            // that nested call finds check and mark equal and stops.
            item->setData(0, MarkRole, checked);
            NodeCheck(item, checked);
        }
    } else if (tree == TreeView1[FolderTree]) {
        // The end of a label edit: a folder takes the text exactly as typed.
        RenameFolder(Data(), KeyOf(item), FromQString(item->text(0)));
    }
}

void FreqFrm::NodeCheck(QTreeWidgetItem* item, bool checked)
{
    const std::string key = KeyOf(item);
    // The first letter of a key tells the kind of row. An empty key is turned into a null
    // character, so it takes the default branch.
    switch (key.empty() ? '\0' : key[0]) {
    case 'A':
    case 'T':
    case 'I':
        SetNodeFlag(Data(), key, checked);
        DrawMap();
        break;
    case 'R':
        if (IsUpdating) {
            return;
        }
        for (int n = 0; n < item->childCount(); ++n) {
            QTreeWidgetItem* child = item->child(n);
            const std::string childKey = KeyOf(child);
            if (!childKey.empty() && childKey[0] == 'A') {
                // SetMark is guarded, so the children do not come back through NodeCheck and the
                // map is redrawn once after the loop, not once per child.
                SetMark(child, checked);
                SetNodeFlag(Data(), childKey, checked);
            }
        }
        DrawMap();
        break;
    default:
        // A tower radio cannot stay checked.
        SetMark(item, false);
        break;
    }
}

void FreqFrm::SelectAllChanged(SelectAllBox box, bool on)
{
    // Set while UpdateTreeviewCheckBoxes adjusts the boxes to the data; acting then would write
    // the summary back over the individual flags.
    if (IsUpdating) {
        return;
    }
    // The iterator also visits rows in closed branches, so rows the user cannot see are changed
    // too. Entries of the data without a row in the tree are not touched.
    QTreeWidgetItemIterator it(TreeView1[AirfieldTree]);
    for (; *it != nullptr; ++it) {
        const std::string key = KeyOf(*it);
        if (KeyOfKind(key, box)) {
            SetNodeFlag(Data(), key, on);
            SetMark(*it, on);
        }
    }
    DrawMap();
}

void FreqFrm::UpdateTreeviewCheckBoxes()
{
    // Works from the data to the screen: flags become marks, then the summaries of the boxes and
    // teams follow. It changes no flag and does not redraw the map. With an empty tree it returns
    // early and leaves the boxes as they are.
    QTreeWidget* tree = TreeView1[AirfieldTree];
    if (tree->topLevelItemCount() == 0) {
        return;
    }
    QTreeWidgetItemIterator it(tree);
    for (; *it != nullptr; ++it) {
        const std::string key = KeyOf(*it);
        // A row without a flag of its own gives nothing here. U and V rows are then forced off,
        // while team rows wait for the summary below.
        if (const auto flag = NodeFlag(Data(), key)) {
            SetMark(*it, *flag);
        } else if (!key.empty() && (key[0] == 'U' || key[0] == 'V')) {
            SetMark(*it, false);
        }
    }
    const CheckSummary summary = SummarizeChecks(Data());
    // setChecked calls SelectAllChanged before it returns. Without this guard, a box that goes off
    // here would clear the flag on all rows of its kind in the tree.
    IsUpdating = true;
    for (std::size_t b = 0; b < SelectAllBoxCount; ++b) {
        SelectAllBoxOf(SelectAllBoxes[b])->setChecked(summary.Boxes[b]);
    }
    for (std::size_t t = 0; t < TeamCount; ++t) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        if (QTreeWidgetItem* team = Node(AirfieldTree, 'R' + std::to_string(t))) {
            // A team row without children stays unchecked, whatever the summary says.
            SetMark(team, summary.Teams[t] && team->childCount() > 0);
        }
    }
    IsUpdating = false;
}

void FreqFrm::ClearCheckboxes()
{
    // Not a program-set state: each box that was checked clears its flag on the airfields the tree holds
    // and redraws the map, as an unchecking click does.
    for (SelectAllBox box : SelectAllBoxes) {
        SelectAllBoxOf(box)->setChecked(false);
    }
}

// ---- Dragging entries onto folders ----

bool FreqFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address alone: the events may come while a tree is being destroyed.
    for (int t = 1; t <= TreeCount; ++t) {
        // Finds which tree the event belongs to; events from other watched objects go to the base
        // class at the end.
        if (watched != viewports_[static_cast<std::size_t>(t)]) {
            continue;
        }
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The tree's own handling (a folder opens or closes) runs as well.
            TreeDoubleClicked(t);
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            TreeRightReleased(t, mouse->position().toPoint(), mouse->globalPosition().toPoint());
            // Returning false lets the tree handle the release as well. The folder tree's drag
            // code is skipped, as it acts on the left button only.
            return false;
        }
        // Only the folder tree can swallow an event, and it does so during a drag; the other trees
        // always get theirs.
        return t == FolderTree ? FolderTreeMouse(event) : false;
    }
    return QObject::eventFilter(watched, event);
}

// One drag runs over three events: the press notes the entry, the first move with the left button
// held starts the drag, and the release ends it. True means the tree does not see the event, false
// leaves normal clicking and selecting to it.
bool FreqFrm::FolderTreeMouse(QEvent* event)
{
    QTreeWidget* tree = TreeView1[FolderTree];
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const std::string key = KeyOf(tree->itemAt(mouse->position().toPoint()));
            // Folders cannot be dragged, so a press on one leaves the key empty, as does a press
            // on blank space, and the move branch then does nothing.
            DragNode = FolderOfKey(key) ? std::string() : key;
            dragging_ = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Left must be the only button held. The entry is looked up again on each move because a
        // rebuild since the press may have removed it.
        if (mouse->buttons() != Qt::LeftButton || DragNode.empty() || Node(FolderTree, DragNode) == nullptr) {
            return false;
        }
        if (!dragging_) {
            dragging_ = true;
            InDrag = true;
            // The dragged entry's picture and text go with the pointer.
            QTreeWidgetItem* item = Node(FolderTree, DragNode);
            const QFontMetrics metrics(tree->font());
            // 16 pixels for the icon and 4 for the gap make the 20. A text 60 pixels wide gives an
            // image 80 wide, of which the text takes the right-hand 60.
            QPixmap image(20 + metrics.horizontalAdvance(item->text(0)), std::max(16, metrics.height()));
            image.fill(Qt::transparent);
            QPainter p(&image);
            item->icon(0).paint(&p, 0, 0, 16, 16);
            p.setFont(tree->font());
            p.drawText(QRect(20, 0, image.width() - 20, image.height()), Qt::AlignVCenter, item->text(0));
            // Painting has to end before the pixmap is handed to the cursor.
            p.end();
            // Override cursors form a stack, so the flag allows one push per drag, which
            // EndDragCursor matches with one pop.
            if (!dragCursor_) {
                QApplication::setOverrideCursor(QCursor(image, 0, 0));
                dragCursor_ = true;
            }
        }
        if (InDrag) {
            const std::string over = KeyOf(tree->itemAt(mouse->position().toPoint()));
            // Over an entry or blank space the last highlighted folder stays the target. A release
            // there still drops into that folder, though the pointer has left it.
            if (FolderOfKey(over)) {
                SetDropHighlight(over);
            }
        }
        // The tree's own selection does not follow the drag.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release without a drag goes on to the tree, so a plain click works as usual.
        if (mouse->button() != Qt::LeftButton || !dragging_) {
            return false;
        }
        dragging_ = false;
        EndDragCursor();
        // A drop outside the folder tree is not handled: the highlight stays for the next drop there.
        if (tree->viewport()->rect().contains(mouse->position().toPoint())) {
            Drop();
        }
        return true;
    }
    default:
        return false;
    }
}

void FreqFrm::SetDropHighlight(const std::string& key)
{
    // Mouse moves arrive in quick succession, mostly over the same folder, so an unchanged key
    // costs nothing further.
    if (key == DropHighlight) {
        return;
    }
    // Colours are item data too. Unguarded, each change would reach NodeChanged, which would take
    // it for a finished label edit and rename the folder.
    ++programChange_;
    if (QTreeWidgetItem* old = Node(FolderTree, DropHighlight)) {
        // An invalid value removes the colour, so the row is drawn in the tree's normal colours
        // again.
        old->setData(0, Qt::BackgroundRole, QVariant());
        old->setData(0, Qt::ForegroundRole, QVariant());
    }
    DropHighlight = key;
    if (QTreeWidgetItem* item = Node(FolderTree, key)) {
        const QPalette palette = TreeView1[FolderTree]->palette();
        item->setBackground(0, palette.brush(QPalette::Highlight));
        item->setForeground(0, palette.brush(QPalette::HighlightedText));
    }
    --programChange_;
}

void FreqFrm::Drop()
{
    // Both keys are copied first: the call below overwrites DropHighlight, and the rebuild at the
    // end refills the tree.
    const std::string target = DropHighlight;
    const std::string entry = DragNode;
    SetDropHighlight("");
    InDrag = false;
    // No target means that the drag never passed over a folder, so the entry stays where it is.
    if (!target.empty()) {
        // Onto its own folder nothing moves.
        Rebuild(MoveEntryToFolder(Data(), entry, target));
    }
}

void FreqFrm::EndDragCursor()
{
    // Does nothing unless a drag cursor is set, so both the release and the destructor can call it
    // without popping a cursor that some other code has set.
    if (dragCursor_) {
        QApplication::restoreOverrideCursor();
        dragCursor_ = false;
    }
}
