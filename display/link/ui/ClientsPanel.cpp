/*
 * Shows the link's clients and AI plots and writes the user's changes straight back into LinkData.
 * Tree nodes carry a key made from the client's id, and a click turns that key into an index into
 * link_.Clients, kept in link_.SelectedPlot, where 0 means no selection. The detail controls act
 * on the client at that index and ask for a redraw of the overlay through the callbacks. Two
 * flags, FillingDetails and FillingAIList, are set while the code itself fills the controls, so
 * that their signals are not taken for input.
 */
#include "display/link/ui/ClientsPanel.h"

#include "appkit/TextConvert.h"
#include "common/NumberText.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

namespace {

// Both are stored on column 0 of a node. KeyRole holds the letter N and the id, and readers drop
// the letter with mid(1) to get the id back.
constexpr int KeyRole = Qt::UserRole;
constexpr int PictureRole = Qt::UserRole + 1;

QString NodeKey(std::int16_t id)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    return ToQString('N' + FormatNumberDot(id, "0"));
}

// The pictures of the status letters: 1 verified, 2 failed, 3 not verified yet.
QIcon StatusIcon(int picture)
{
    // Any other number gives an empty icon, which also keeps the index into the colours below
    // within 0 to 2.
    if (picture < 1 || picture > 3) {
        return {};
    }
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0, 160, 0), QColor(200, 0, 0), QColor(128, 128, 128)};
    p.setBrush(colours[picture - 1]);
    p.setPen(Qt::black);
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(pixmap);
}

QPixmap ConnectionPicture(bool connected)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setBrush(connected ? QColor(0, 200, 0) : QColor(200, 0, 0));
    p.drawRect(2, 2, 11, 11);
    return pixmap;
}

// The lowest byte is red, the next green, the third blue: 0xFF8040 gives red 64, green 128, blue
// 255.
QColor FromRgbLowRed(std::int32_t colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void SetButtonColour(QPushButton* button, std::int32_t colour)
{
    button->setStyleSheet(QString("background-color: %1").arg(FromRgbLowRed(colour).name()));
    // The number is kept beside the style sheet, so the colour can be read back without parsing
    // text.
    button->setProperty("plotColor", colour);
}

} // namespace

// The link is held by reference and has to outlive the panel. RedrawOverlay is called without a
// test and must be set, while ChooseColor, AutoFriends and ContextMenu may be left empty.
ClientsPanel::ClientsPanel(LinkData& link, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), link_(link), callbacks_(std::move(callbacks))
{
    setObjectName("ClientsPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* connectionRow = new QHBoxLayout;
    ImageCon = new QLabel(this);
    ImageCon->setObjectName("ImageCon");
    ImageCon->setPixmap(ConnectionPicture(true));
    ImageDiscon = new QLabel(this);
    ImageDiscon->setObjectName("ImageDiscon");
    ImageDiscon->setPixmap(ConnectionPicture(false));
    connectionRow->addWidget(ImageCon);
    connectionRow->addWidget(ImageDiscon);
    connectionRow->addStretch();
    layout->addLayout(connectionRow);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse presses in the tree arrive at its viewport, not at the tree widget, so the filter has
    // to sit there.
    TreeView1->viewport()->installEventFilter(this);
    layout->addWidget(TreeView1, 2);

    FraClientDetails = new QFrame(this);
    FraClientDetails->setObjectName("FraClientDetails");
    auto* details = new QGridLayout(FraClientDetails);
    details->setContentsMargins(0, 0, 0, 0);
    Label10 = new QLabel("USER:", FraClientDetails);
    Label10->setObjectName("Label10");
    Label6 = new QLabel("Callsign:", FraClientDetails);
    Label6->setObjectName("Label6");
    Text1 = new QLineEdit(FraClientDetails);
    Text1->setObjectName("Text1");
    Label7 = new QLabel("Color:", FraClientDetails);
    Label7->setObjectName("Label7");
    cmdPlotColor = new QPushButton(FraClientDetails);
    cmdPlotColor->setObjectName("cmdPlotColor");
    Check1 = new QCheckBox("Show All History Points", FraClientDetails);
    Check1->setObjectName("Check1");
    chkHide = new QCheckBox("Hide", FraClientDetails);
    chkHide->setObjectName("chkHide");
    details->addWidget(Label10, 0, 0, 1, 2);
    details->addWidget(Label6, 1, 0);
    details->addWidget(Text1, 1, 1);
    details->addWidget(Label7, 2, 0);
    details->addWidget(cmdPlotColor, 2, 1);
    details->addWidget(Check1, 3, 0, 1, 2);
    details->addWidget(chkHide, 4, 0, 1, 2);
    layout->addWidget(FraClientDetails);
    // The window has one size, whether a client is selected or not: grown at a selection it would cover the
    // windows below or beside it. The detail controls keep their room while hidden, and the user's name
    // is cut short to the window's width (whole in its tooltip).
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(cmdPlotColor), static_cast<QWidget*>(Check1),
                       static_cast<QWidget*>(chkHide)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // With the Ignored policy the length of the text no longer asks for width, so a long name
    // cannot widen the window.
    Label10->setSizePolicy(QSizePolicy::Ignored, Label10->sizePolicy().verticalPolicy());
    Label10->installEventFilter(this);

    Label2 = new QLabel("AI PLOTS", this);
    Label2->setObjectName("Label2");
    Label3 = new QLabel("Check the FRIENDLY Plots", this);
    Label3->setObjectName("Label3");
    List1 = new QListWidget(this);
    List1->setObjectName("List1");
    Command2 = new QPushButton("Reset", this);
    Command2->setObjectName("Command2");
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(List1, 2);
    layout->addWidget(Command2);

    // itemClicked comes after the press that eventFilter sees, so the press clears the old
    // selection first and the click then sets the new one.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { NodeClicked(node); });
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* node = TreeView1->itemAt(at);
        if (node == nullptr || !callbacks_.ContextMenu) {
            return;
        }
        const std::optional<std::int16_t> id = ReadClientId(FromQString(node->data(0, KeyRole).toString().mid(1)));
        if (id) {
            // The index is 0 when the node's client is no longer in the list.
            callbacks_.ContextMenu(FindClientIndex(link_.Clients, *id));
        }
    });
    // textEdited is sent for typing but not for setText, so filling in the name in NodeClicked
    // needs no flag here.
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (ClientPlot* c = Selected()) {
            c->DisplayName = FromQString(text);
            callbacks_.RedrawOverlay();
        }
    });
    connect(cmdPlotColor, &QPushButton::clicked, this, [this] {
        ClientPlot* c = Selected();
        if (c == nullptr || !callbacks_.ChooseColor) {
            return;
        }
        if (const std::optional<std::int32_t> colour = callbacks_.ChooseColor(c->Color)) {
            // The box may have let messages run: look the client up again.
            if (ClientPlot* still = Selected()) {
                still->Color = *colour;
                SetButtonColour(cmdPlotColor, *colour);
                callbacks_.RedrawOverlay();
            }
        }
    });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        // toggled is also sent for setChecked, so without this test selecting a client would write
        // its own values back and redraw the overlay.
        if (FillingDetails) {
            return;
        }
        if (ClientPlot* c = Selected()) {
            c->ShowAllHistory = on;
            callbacks_.RedrawOverlay();
        }
    });
    connect(chkHide, &QCheckBox::toggled, this, [this](bool on) {
        // The index is tested before the cast, as a negative value would turn into a huge unsigned
        // one. HidePlot and ShowPlot check the upper end.
        if (FillingDetails || link_.SelectedPlot <= 0) {
            return;
        }
        if (on) {
            HidePlot(static_cast<std::size_t>(link_.SelectedPlot));
        } else {
            ShowPlot(static_cast<std::size_t>(link_.SelectedPlot));
        }
    });
    connect(List1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
    connect(Command2, &QPushButton::clicked, this, [this] { ResetFriends(); });

    SetConnected(false);
    HidePlotControl();
}

// Clients counts from 1, so valid selections run from 1 to Count(). The pointer refers into the
// list and is fetched anew for each use, because the list can be replaced between two events.
ClientPlot* ClientsPanel::Selected()
{
    const std::int32_t i = link_.SelectedPlot;
    if (i <= 0 || static_cast<std::size_t>(i) > link_.Clients.Count()) {
        return nullptr;
    }
    return &link_.Clients[static_cast<std::size_t>(i)];
}

// Searches the top-level nodes by key, not by name, so two clients with the same name stay apart.
QTreeWidgetItem* ClientsPanel::Node(std::int16_t id) const
{
    const QString key = NodeKey(id);
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = TreeView1->topLevelItem(i);
        if (node->data(0, KeyRole).toString() == key) {
            return node;
        }
    }
    return nullptr;
}

void ClientsPanel::AddNode(const ClientPlot& client)
{
    // A client that already has a node gets it refreshed, so an id does not appear twice.
    if (Node(client.ID) != nullptr) {
        UpdateNode(client);
        return;
    }
    // The constructor appends the node to the tree, which then owns it. The key must be set before
    // UpdateNode, which finds the node by it.
    auto* node = new QTreeWidgetItem(TreeView1);
    node->setData(0, KeyRole, NodeKey(client.ID));
    UpdateNode(client);
}

void ClientsPanel::UpdateNode(const ClientPlot& client)
{
    QTreeWidgetItem* node = Node(client.ID);
    if (node == nullptr) {
        return;
    }
    const int picture = StatusLetterToImage(client.Status);
    node->setText(0, ToQString(client.Name));
    node->setData(0, PictureRole, picture);
    node->setIcon(0, StatusIcon(picture));
}

void ClientsPanel::RemoveNode(std::int16_t id)
{
    // Deleting an item takes it out of its tree, and deleting nullptr does nothing, so an unknown
    // id is harmless.
    delete Node(id);
}

void ClientsPanel::FillAIList()
{
    // The items are already in the list when their check state is set, so itemChanged is sent for
    // them; without the flag, filling the list would edit FriendlyList.
    FillingAIList = true;
    List1->clear();
    for (const AIPlot& a : link_.AIPlots) {
        auto* item = new QListWidgetItem(ToQString(a.Name), List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A tick means friendly: Hostile 0 is ticked, any other value is not.
        item->setCheckState(a.Hostile == 0 ? Qt::Checked : Qt::Unchecked);
    }
    FillingAIList = false;
}

// Empties just the display: the lists in link_ and the selected index stay as they are.
void ClientsPanel::Clear()
{
    TreeView1->clear();
    FillingAIList = true;
    List1->clear();
    FillingAIList = false;
    HidePlotControl();
}

void ClientsPanel::RefreshClientsTree()
{
    // One element more than there are clients, because the index starts at 1. With nodes N3 and N5
    // and the clients 5 and 8, N3 is removed, N5 marks element 1 as present, and client 8 gets a
    // new node.
    std::vector<bool> present(link_.Clients.Count() + 1, false);
    QList<QTreeWidgetItem*> gone;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = TreeView1->topLevelItem(i);
        const std::optional<std::int16_t> id = ReadClientId(FromQString(node->data(0, KeyRole).toString().mid(1)));
        const std::size_t index = id ? FindClientIndex(link_.Clients, *id) : 0;
        if (index != 0) {
            present[index] = true;
        } else {
            // Nodes are collected and deleted after the loop, since deleting one here would shift
            // the following nodes and the loop would skip one. The current item is compared while
            // it still exists.
            gone.append(node);
            if (node == TreeView1->currentItem()) {
                HidePlotControl();
            }
        }
    }
    qDeleteAll(gone);
    for (std::size_t i = 1; i <= link_.Clients.Count(); ++i) {
        if (!present[i]) {
            AddNode(link_.Clients[i]);
        }
    }
}

void ClientsPanel::SetConnected(bool connected)
{
    ImageCon->setVisible(connected);
    ImageDiscon->setVisible(!connected);
}

void ClientsPanel::ShowPlotControl()
{
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(cmdPlotColor), static_cast<QWidget*>(Check1),
                       static_cast<QWidget*>(chkHide)}) {
        w->setVisible(true);
    }
}

void ClientsPanel::ShowUser(const QString& text)
{
    // The whole text is kept because the label holds the shortened one; after a resize the text is
    // cut again from this copy, so a wider label shows more of it.
    userText_ = text;
    Label10->setToolTip(text);
    Label10->setText(Label10->fontMetrics().elidedText(text, Qt::ElideRight, Label10->contentsRect().width()));
}

void ClientsPanel::HidePlotControl()
{
    ShowUser("USER:");
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(cmdPlotColor), static_cast<QWidget*>(Check1),
                       static_cast<QWidget*>(chkHide)}) {
        w->setVisible(false);
    }
}

void ClientsPanel::ShowPlot(std::size_t index)
{
    // An index outside 1 to Count() is ignored without a redraw. The Hide box is not changed from
    // here.
    if (index >= 1 && index <= link_.Clients.Count()) {
        link_.Clients[index].Visible = true;
        callbacks_.RedrawOverlay();
    }
}

void ClientsPanel::HidePlot(std::size_t index)
{
    if (index >= 1 && index <= link_.Clients.Count()) {
        link_.Clients[index].Visible = false;
        callbacks_.RedrawOverlay();
    }
}

void ClientsPanel::NodeClicked(QTreeWidgetItem* node)
{
    if (node == nullptr) {
        return;
    }
    const std::optional<std::int16_t> id = ReadClientId(FromQString(node->data(0, KeyRole).toString().mid(1)));
    // A key that gives no id and an id without a client both end as 0, which is stored as no
    // selection and hides the details.
    const std::size_t i = id ? FindClientIndex(link_.Clients, *id) : 0;
    link_.SelectedPlot = static_cast<std::int32_t>(i);
    if (i == 0) {
        HidePlotControl();
        return;
    }
    ShowPlotControl();
    const ClientPlot& c = link_.Clients[i];
    ShowUser(ToQString("USER: " + c.Name));
    Text1->setText(ToQString(c.DisplayName));
    SetButtonColour(cmdPlotColor, c.Color);
    // Just the two check boxes need the flag: their toggled signals would otherwise reach the
    // handlers while the values are being shown.
    FillingDetails = true;
    Check1->setChecked(c.ShowAllHistory);
    chkHide->setChecked(!c.Visible);
    FillingDetails = false;
}

// Runs for a press of any mouse button. On a node the click that follows selects again; on empty
// space the selection stays cleared.
void ClientsPanel::TreePressed()
{
    link_.SelectedPlot = 0;
    HidePlotControl();
}

void ClientsPanel::ResetFriends()
{
    // When AutoFriends is set and returns true, nothing more is done here: the ticks and
    // FriendlyList are left to it.
    if (callbacks_.AutoFriends && callbacks_.AutoFriends()) {
        return;
    }
    // The flag keeps the unticking from removing names one at a time; the list is emptied in one
    // step afterwards.
    FillingAIList = true;
    for (int i = 0; i < List1->count(); ++i) {
        List1->item(i)->setCheckState(Qt::Unchecked);
    }
    FillingAIList = false;
    link_.FriendlyList.Clear();
}

// Carries a user's tick over to FriendlyList by the item's text, so the text has to stay the plain
// AI name that FillAIList put there.
void ClientsPanel::ItemChanged(QListWidgetItem* item)
{
    if (FillingAIList || item == nullptr) {
        return;
    }
    const std::string name = FromQString(item->text());
    if (item->checkState() == Qt::Checked) {
        AddToFriendlyList(link_.FriendlyList, name);
    } else {
        DeleteFromFriendlyList(link_.FriendlyList, name);
    }
}

bool ClientsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        TreePressed();
    }
    if (watched == Label10 && event->type() == QEvent::Resize) {
        ShowUser(userText_);
    }
    // The events are watched but not consumed, so the tree still gets the press and can send its
    // click.
    return QWidget::eventFilter(watched, event);
}
