/*
 * Builds the area editor's window and links its widgets to the edit session. What the user types,
 * ticks or picks goes to the session by a call, while OK, Cancel and the line and point dialogs go
 * through the tools object. In the other direction Sync copies the session's state into the
 * widgets. The flag syncing_ is up while it does so, because some Qt signals also fire on changes
 * made by code and would otherwise report the session's own state back to it. Nothing here calls
 * Sync, so whoever owns the window has to run it after a change of the session.
 */
#include "display/areas/ui/AreasDetailsFrm.h"

#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"
#include "display/areas/ui/AreaControls.h"
#include "display/areas/ui/AreaTools.h"
#include "display/base/ui/FontDialog.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/mapview/AreaSymbols.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Twips per pixel at 96 dots per inch; the sizes below are given in twips and divided by this,
// with the fraction dropped.
constexpr int Twips = 15;

// Turns a stored font description into a Qt font for the text box's preview.
QFont FontOf(const FontSpec& spec)
{
    QFont font(ToQString(spec.Name));
    // Qt accepts only point sizes above zero, so a font whose size was never set (0) or is
    // negative is shown at 8 points.
    font.setPointSizeF(spec.Size > 0 ? spec.Size : 8);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setStrikeOut(spec.Strikethru);
    font.setUnderline(spec.Underline);
    return font;
}

// A text box shows text unless it does so already, so that the cursor stays where the user left it.
void Show(QLineEdit* box, const std::string& text)
{
    const QString shown = ToQString(text);
    if (box->text() != shown) {
        box->setText(shown);
    }
}

QLabel* Caption(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QLabel(caption, parent), name);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QPushButton(caption, parent), name);
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

// A hint under a frame's fields.
QLabel* Hint(QWidget* parent, const char* name, const QString& caption)
{
    QLabel* label = Caption(parent, name, caption);
    label->setWordWrap(true);
    label->setStyleSheet("color: rgb(0, 0, 160);");
    return label;
}

// Makes a list whose columns have fixed starting widths. The widths are meant to match the columns
// one to one, in order, since the running column number is the only link between them.
ReportList* PointList(QWidget* parent, const char* name, const QStringList& columns, std::initializer_list<int> widths)
{
    auto* list = Named(new ReportList(parent), name);
    list->setHeaderLabels(columns);
    int column = 0;
    int total = 0;
    for (int twips : widths) {
        list->setColumnWidth(column++, twips / Twips);
        total += twips / Twips;
    }
    // Wide enough for all columns plus 24 pixels. For the region's list 705 twips give 47 pixels
    // and four times 1080 give 4 * 72 = 288, so the minimum is 335 + 24 = 359.
    list->setMinimumSize(total + 24, 150);
    return list;
}

// "Color:" and its button at the right of a row.
QHBoxLayout* ColorRow(QLabel* caption, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(caption);
    row->addWidget(button);
    return row;
}

} // namespace

// Builds every widget once; later changes only alter their content. The window keeps references to
// the tools and the session, so both must outlive it. Child widgets belong to their Qt parents and
// are deleted with the window. The steps have an order: the frames must exist before they are
// filled, and everything must be in the layout before the size is measured at the end.
AreasDetailsFrm::AreasDetailsFrm(AreaTools& tools, AreaEditSession& session) : tools_(tools), session_(session)
{
    setObjectName("AreasDetailsFrm");
    // CustomizeWindowHint drops the default title bar buttons, so the window gets just the title
    // and the close button named here; the latter ends in closeEvent.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(VerdanaFont());

    Label24 = Caption(this, "Label24", "Area Name:");
    Text13 = Named(new QLineEdit(this), "Text13");
    Text13->setMaxLength(100);
    auto* kinds = new QButtonGroup(this);
    // The empty first entry makes the index equal to the kind's number, 1 to 5, as in Option1.
    const char* kindCaptions[] = {"", "Region", "Circle", "Icon", "Text", "Flight Plan"};
    for (int k = 1; k <= 5; ++k) {
        Option1[k] =
            Named(new QRadioButton(kindCaptions[k], this), QString("Option1_%1").arg(k).toLatin1().constData());
        kinds->addButton(Option1[k], k);
        // The signal clicked comes only from the user, not from setChecked, so Sync can set these
        // buttons without choosing a kind in the session.
        connect(Option1[k], &QRadioButton::clicked, this,
                [this, k] { session_.ChooseKind(static_cast<std::int16_t>(k)); });
    }
    // The order in which pages are added is their index: kind k has page k - 1, and the blank page
    // added last is page 5. Sync relies on this.
    Frames = Named(new QStackedWidget(this), "Frames");
    for (int f = 0; f < 5; ++f) {
        Frame1[f] = Named(new QFrame(Frames), QString("Frame1_%1").arg(f).toLatin1().constData());
        Frames->addWidget(Frame1[f]);
    }
    // The page shown for a kind that has no frame.
    Frames->addWidget(new QWidget(Frames));
    BuildRegionFrame(Frame1[0]);
    BuildCircleFrame(Frame1[1]);
    BuildIconFrame(Frame1[2]);
    BuildTextFrame(Frame1[3]);
    BuildFlightPlanFrame(Frame1[4]);
    Command2[0] = Button(this, "Command2_0", "OK");
    Command2[1] = Button(this, "Command2_1", "Cancel");
    connect(Command2[0], &QPushButton::clicked, this, [this] { tools_.EditorOk(); });
    connect(Command2[1], &QPushButton::clicked, this, [this] { tools_.EditorCancel(); });
    // The signal textEdited is not sent for setText, which is why the line edits need no check of
    // syncing_.
    connect(Text13, &QLineEdit::textEdited, this,
            [this](const QString& text) { session_.EditBox(AreaBox::Text13, FromQString(text)); });

    auto* layout = new QVBoxLayout(this);
    auto* name = new QHBoxLayout;
    name->addWidget(Label24);
    name->addWidget(Text13, 1);
    layout->addLayout(name);
    auto* kindRow = new QHBoxLayout;
    for (int k = 1; k <= 5; ++k) {
        kindRow->addWidget(Option1[k]);
    }
    kindRow->addStretch();
    layout->addLayout(kindRow);
    layout->addWidget(Frames, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2[0]);
    buttons->addWidget(Command2[1]);
    layout->addLayout(buttons);
    // At least the size the window was drawn for, more where this platform's fonts need it.
    const QSize hint = sizeHint();
    // The drawn size is 5910 / 15 = 394 by 5330 / 15 = 355 pixels. The size is fixed from here on,
    // so text that Sync changes later has to fit into what was measured now.
    setFixedSize(std::max(hint.width(), 5910 / Twips), std::max(hint.height(), 5330 / Twips));
    SetFormTopMost(this);
}

// Makes a box for a number and ties it to one of the session's boxes. The pair kept in
// numberBoxes_ serves three ends: Sync fills the box from it, eventFilter finds the box by it to
// screen keys, and the same entry tells the session which box lost the focus. A number box made
// without this method would get none of that.
QLineEdit* AreasDetailsFrm::NumberBox(QWidget* parent, const char* name, AreaBox box)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->installEventFilter(this);
    numberBoxes_.emplace_back(edit, box);
    connect(edit, &QLineEdit::textEdited, this,
            [this, box](const QString& text) { session_.EditBox(box, FromQString(text)); });
    return edit;
}

// Makes a colour button and keeps it for Sync, which paints the area's colour on it. All these
// buttons do the same thing, as an area has one colour whatever its kind.
QPushButton* AreasDetailsFrm::ColorButton(QWidget* parent, const char* name)
{
    QPushButton* button = Button(parent, name, "");
    button->setFixedSize(24, 20);
    button->setToolTip("Color");
    // The button takes the first free slot. There are five slots for the five frames; a sixth
    // button would find none and Sync would not paint it, while a slot left empty would reach
    // ShowColourSwatch as null.
    for (QPushButton*& slot : colorButtons_) {
        if (slot == nullptr) {
            slot = button;
            break;
        }
    }
    connect(button, &QPushButton::clicked, this, [this] { ChooseColor(); });
    return button;
}

// Wires one list and its four buttons to the functions given, so that the region and the flight
// plan share the same behaviour. The buttons come back in the order add, edit, delete, reset, and
// the callers' std::tie must name its members in that order.
AreasDetailsFrm::ListButtons
AreasDetailsFrm::ListCommands(QFrame* frame, ReportList* list, const std::array<const char*, 4>& names,
                              const QString& noun, std::function<int()> selected, std::function<void(int)> click,
                              std::function<void(int)> open, std::function<void()> remove, std::function<void()> reset)
{
    QPushButton* add = Button(frame, names[0], "Add " + noun);
    QPushButton* edit = Button(frame, names[1], "Edit " + noun);
    QPushButton* del = Button(frame, names[2], "Del " + noun);
    QPushButton* resetAll = Button(frame, names[3], "Reset All");
    // Row 0 stands for a new entry, since real rows count from 1.
    connect(add, &QPushButton::clicked, this, [open] { open(0); });
    connect(edit, &QPushButton::clicked, this, [selected, open] {
        // The selection is asked for at the time of the click. Without this test, 0 for "nothing
        // selected" would open the dialog for a new entry.
        if (selected() != 0) {
            open(selected());
        }
    });
    connect(del, &QPushButton::clicked, this, std::move(remove));
    connect(resetAll, &QPushButton::clicked, this, std::move(reset));
    connect(list, &QTreeWidget::currentItemChanged, this, [this, click](QTreeWidgetItem* row) {
        // Rebuilding the list or selecting a row in SyncRows also changes the current item; only a
        // change made by the user may reach the session. The row is null when the list loses its
        // current item, for example when it is cleared.
        if (!syncing_ && row != nullptr) {
            click(ReportList::RowNumber(row));
        }
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [open](QTreeWidgetItem* row) { open(ReportList::RowNumber(row)); });
    return {add, edit, del, resetAll};
}

// Fills the region's page: the list of lines with check marks, its buttons, the bulk delete
// options and the colour.
void AreasDetailsFrm::BuildRegionFrame(QFrame* frame)
{
    ListView1 = PointList(frame, "ListView1", {"#", "X1", "Y1", "X2", "Y2"}, {705, 1080, 1080, 1080, 1080});
    // In bulk delete the lines are only checked, never opened.
    std::tie(Command3, Command4, Command5, Command1) = ListCommands(
        frame, ListView1, {"Command3", "Command4", "Command5", "Command1"}, "Line",
        [this] { return session_.SelectedLine(); }, [this](int row) { session_.ClickLine(row); },
        [this](int row) {
            if (!session_.BulkDelete()) {
                tools_.OpenLineDialog(row);
            }
        },
        [this] { session_.DeleteLine(); }, [this] { session_.ResetLines(); });
    chkBulkDelete = Check(frame, "chkBulkDelete", "Bulk Delete");
    chkSelectAll = Check(frame, "chkSelectAll", "Select All");
    chkSingleClick = Check(frame, "chkSingleClick", "Single Click Map Input");
    Label7 = Caption(frame, "Label7", "Color:");
    cmdRegionColor = ColorButton(frame, "cmdRegionColor");
    Label6 = Hint(frame, "Label6", "");
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    // The list covers rows 0 to 4 and columns 0 to 2, which leaves column 3 for the four buttons;
    // column 2 takes the spare width.
    grid->addWidget(ListView1, 0, 0, 5, 3);
    grid->addWidget(Command3, 0, 3);
    grid->addWidget(Command4, 1, 3);
    grid->addWidget(Command5, 2, 3);
    grid->addWidget(Command1, 3, 3);
    grid->addWidget(chkBulkDelete, 5, 0);
    grid->addWidget(chkSelectAll, 5, 1);
    grid->addWidget(chkSingleClick, 6, 0, 1, 2);
    grid->addLayout(ColorRow(Label7, cmdRegionColor), 6, 2, 1, 2);
    grid->addWidget(Label6, 7, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    // "Del Checked" takes more room than "Del Line".
    Command5->setMinimumWidth(std::max(Command5->sizeHint().width(), 1395 / Twips));

    connect(chkBulkDelete, &QCheckBox::clicked, this, [this](bool on) { session_.SetBulkDelete(on); });
    connect(chkSelectAll, &QCheckBox::clicked, this, [this](bool on) { session_.SetSelectAll(on); });
    connect(chkSingleClick, &QCheckBox::clicked, this, [this](bool on) { session_.SetSingleClick(on); });
    // This signal fires for any change of a row, also for the marks that SyncRows sets, so those
    // are held back by syncing_. What remains is the user's tick, passed on with the row's number
    // and its new state.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) {
        if (!syncing_) {
            session_.CheckLine(ReportList::RowNumber(row), row->checkState(0) == Qt::Checked);
        }
    });
}

// Fills the circle's page. Its three boxes come from NumberBox and its button from ColorButton,
// which already connect them, so nothing is connected here.
void AreasDetailsFrm::BuildCircleFrame(QFrame* frame)
{
    Label4 = Caption(frame, "Label4", "X:");
    Text3 = NumberBox(frame, "Text3", AreaBox::Text3);
    Label5 = Caption(frame, "Label5", "Y:");
    Text4 = NumberBox(frame, "Text4", AreaBox::Text4);
    Label9 = Caption(frame, "Label9", "Radius:");
    Text5 = NumberBox(frame, "Text5", AreaBox::Text5);
    lblNm = Caption(frame, "lblNm", "nm");
    Label2 = Caption(frame, "Label2", "Color:");
    cmdCircleColor = ColorButton(frame, "cmdCircleColor");
    Label8 = Hint(frame, "Label8", "Click on the map to define the center...");
    auto* grid = new QGridLayout(frame);
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(Text3, 0, 1);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(Text4, 1, 1);
    grid->addWidget(Label9, 2, 0);
    grid->addWidget(Text5, 2, 1);
    grid->addWidget(lblNm, 2, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(cmdCircleColor, 3, 1, Qt::AlignLeft);
    grid->addWidget(Label8, 4, 0, 1, 4);
    // Column 3 and row 5 hold no field and take all spare room, which keeps the fields together at
    // the upper left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);
}

// Fills the icon's page: a grid of symbol buttons of which one is checked at a time, the place and
// the colour.
void AreasDetailsFrm::BuildIconFrame(QFrame* frame)
{
    Frame2 = Named(new QFrame(frame), "Frame2");
    Frame2->setFrameShape(QFrame::StyledPanel);
    auto* icons = new QGridLayout(Frame2);
    icons->setSpacing(1);
    // A button group is exclusive by default: checking one symbol unchecks the one before, so Sync
    // only has to check the right one.
    auto* group = new QButtonGroup(this);
    for (int n = 1; n <= 35; ++n) {
        auto* button = Named(new QToolButton(Frame2), QString("Option3_%1").arg(n).toLatin1().constData());
        button->setCheckable(true);
        button->setIcon(QPixmap::fromImage(AreaSymbolPicture(static_cast<std::int16_t>(n), 42)));
        button->setIconSize(QSize(42, 42));
        button->setToolTip(AreaSymbolName(n));
        group->addButton(button, n);
        // Stored before the hidden buttons are left out, so that every index from 1 to 35 has a
        // button and Sync can use it without a null test. Index 0 stays null.
        Option3[n] = button;
        // The four icons without a symbol keep their buttons hidden.
        if (n > AreaSymbolCount) {
            button->hide();
            continue;
        }
        // Eight symbols to a row, counted from 1: symbol 8 goes to row 0, column 7, and symbol 9
        // to row 1, column 0.
        icons->addWidget(button, (n - 1) / 8, (n - 1) % 8);
        connect(button, &QToolButton::clicked, this, [this, n] { session_.SelectIcon(static_cast<std::int16_t>(n)); });
    }
    Label13 = Caption(frame, "Label13", "X:");
    Text8 = NumberBox(frame, "Text8", AreaBox::Text8);
    Label12 = Caption(frame, "Label12", "Y:");
    Text7 = NumberBox(frame, "Text7", AreaBox::Text7);
    Label15 = Caption(frame, "Label15", "Color:");
    cmdPointColor = ColorButton(frame, "cmdPointColor");
    Label11 = Hint(frame, "Label11", "Click on the map to define the point...");
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Frame2, 0, 0, 1, 6);
    grid->addWidget(Label13, 1, 0);
    grid->addWidget(Text8, 1, 1);
    grid->addWidget(Label12, 1, 2);
    grid->addWidget(Text7, 1, 3);
    grid->addWidget(Label15, 1, 4, Qt::AlignRight);
    grid->addWidget(cmdPointColor, 1, 5);
    grid->addWidget(Label11, 2, 0, 1, 6);
    grid->setRowStretch(3, 1);
}

// Fills the text's page. The text itself is a multi-line box and so is not among the number boxes;
// it has its own connection here and its own step in Sync.
void AreasDetailsFrm::BuildTextFrame(QFrame* frame)
{
    Label1 = Caption(frame, "Label1", "Text");
    Text1 = Named(new QPlainTextEdit(frame), "Text1");
    Text1->setFixedHeight(80);
    Label14 = Caption(frame, "Label14", "X:");
    Text6 = NumberBox(frame, "Text6", AreaBox::Text6);
    Label10 = Caption(frame, "Label10", "Y:");
    Text2 = NumberBox(frame, "Text2", AreaBox::Text2);
    cmdChangeFont = Button(frame, "cmdChangeFont", "Change Font");
    Label16 = Caption(frame, "Label16", "Color:");
    cmdTextColor = ColorButton(frame, "cmdTextColor");
    Label3 = Hint(frame, "Label3", "Click on the map to define the upper left point...");
    auto* grid = new QGridLayout(frame);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(Text1, 1, 0, 1, 4);
    grid->addWidget(Label14, 2, 0);
    grid->addWidget(Text6, 2, 1);
    grid->addWidget(cmdChangeFont, 2, 3);
    grid->addWidget(Label10, 3, 0);
    grid->addWidget(Text2, 3, 1);
    grid->addLayout(ColorRow(Label16, cmdTextColor), 3, 3);
    grid->addWidget(Label3, 4, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    connect(cmdChangeFont, &QPushButton::clicked, this, [this] { ChangeTextFont(); });
    // The text holds at most 100 characters, on any number of lines.
    connect(Text1, &QPlainTextEdit::textChanged, this, [this] {
        // A plain text box has no signal for the user's edits alone, so text put in by Sync must
        // be told apart by the flag.
        if (!syncing_) {
            session_.EditBox(AreaBox::Text1, FromQString(Text1->toPlainText()));
        }
    });
}

// Fills the flight plan's page: the list of points with its buttons, the waypoint altitude options
// and the colour. Its rows have no check marks, and unlike the region's lines they can be opened
// at any time.
void AreasDetailsFrm::BuildFlightPlanFrame(QFrame* frame)
{
    ListView2 =
        PointList(frame, "ListView2", {"#", "X", "Y", "ELEVATION", "POINT TYPE"}, {450, 1005, 1005, 1515, 1400});
    std::tie(cmdAddPointFP, cmdEditPointFP, cmdDelPointFP, cmdResetAllFP) = ListCommands(
        frame, ListView2, {"cmdAddPointFP", "cmdEditPointFP", "cmdDelPointFP", "cmdResetAllFP"}, "Point",
        [this] { return session_.SelectedPoint(); }, [this](int row) { session_.ClickPoint(row); },
        [this](int row) { tools_.OpenPointDialog(row); }, [this] { session_.DeletePoint(); },
        [this] { session_.ResetPoints(); });
    chkShowWaypointElevation = Check(frame, "chkShowWaypointElevation", "Show Waypoint Alt");
    cmdFontFPAlt = Button(frame, "cmdFontFPAlt", "Font");
    Label23 = Caption(frame, "Label23", "Color:");
    cmdFPColor = ColorButton(frame, "cmdFPColor");
    lblClickOnFP = Hint(frame, "lblClickOnFP", "Click on the map to add points...");
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(ListView2, 0, 0, 1, 5);
    grid->addWidget(cmdAddPointFP, 1, 0);
    grid->addWidget(cmdEditPointFP, 1, 1);
    grid->addWidget(cmdDelPointFP, 1, 2);
    grid->addWidget(cmdResetAllFP, 1, 3);
    grid->addWidget(chkShowWaypointElevation, 2, 0, 1, 2);
    grid->addWidget(cmdFontFPAlt, 2, 2);
    grid->addLayout(ColorRow(Label23, cmdFPColor), 2, 3, 1, 2);
    grid->addWidget(lblClickOnFP, 3, 0, 1, 5);
    // The buttons keep their own width; the room left goes to the right.
    grid->setColumnStretch(4, 1);
    connect(chkShowWaypointElevation, &QCheckBox::clicked, this, [this](bool on) { session_.SetShowWaypointAlt(on); });
    connect(cmdFontFPAlt, &QPushButton::clicked, this, [this] { ChangeWaypointAltFont(); });
}

// Brings a list in line with the session's rows while changing as little as possible. The vector
// shown remembers what the list holds, so it stays right only as long as this method alone fills
// the list. Rows equal in their cells are kept, which spares the scroll position and the user's
// place; otherwise the whole list is built anew.
void AreasDetailsFrm::SyncRows(ReportList* list, const std::vector<EditorRow>& rows, std::vector<EditorRow>& shown,
                               int selected, bool checkable)
{
    // Check marks are left out of the comparison on purpose. The sizes are compared first because
    // std::equal with three iterators would read past the end of a shorter second list.
    const bool sameCells = rows.size() == shown.size() &&
                           std::equal(rows.begin(), rows.end(), shown.begin(),
                                      [](const EditorRow& a, const EditorRow& b) { return a.Cells == b.Cells; });
    if (sameCells && checkable) {
        // Only check marks changed (perhaps the user's own click): the rows stay, their marks follow.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // List rows count from 1 and the vector from 0, so entry 0 belongs to row 1.
            if (QTreeWidgetItem* row = list->Row(static_cast<int>(i + 1))) {
                row->setCheckState(0, rows[i].Checked ? Qt::Checked : Qt::Unchecked);
            }
        }
        shown = rows;
    } else if (!sameCells) {
        // One differing cell is enough to get here. Clearing also drops the selection, which is
        // put back below.
        list->clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QStringList cells;
            for (const std::string& cell : rows[i].Cells) {
                cells << ToQString(cell);
            }
            QTreeWidgetItem* row = list->AddRow(cells, static_cast<int>(i + 1));
            if (checkable) {
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                row->setCheckState(0, rows[i].Checked ? Qt::Checked : Qt::Unchecked);
            }
        }
        shown = rows;
    }
    // The selection is touched only when it differs. The second part covers a row that is still
    // highlighted although the session has none selected.
    if (list->SelectedRow() != selected || (selected == 0 && !list->selectedItems().isEmpty())) {
        list->clearSelection();
        // Clearing the highlight leaves the current item in place. Without this step a later click
        // on that same row would be no change of the current item and would not reach the session.
        list->setCurrentItem(nullptr);
        list->SelectRow(selected);
    }
}

// Shows the whole session state, whatever changed, so it may be called after any action. It also
// fills the pages that are not on view, so switching the kind needs no extra work.
void AreasDetailsFrm::Sync()
{
    syncing_ = true;
    const AreaRecord& area = session_.Area();
    setWindowTitle(ToQString(session_.Caption()));
    Show(Text13, session_.Box(AreaBox::Text13));
    const int kind = session_.Kind();
    const bool known = kind >= 1 && kind <= 5;
    for (int k = 1; k <= 5; ++k) {
        Option1[k]->setChecked(k == kind);
    }
    // Kind 3 shows page 2, for example; any number outside 1 to 5 shows the blank page 5.
    Frames->setCurrentIndex(known ? kind - 1 : 5);
    for (const auto& [box, which] : numberBoxes_) {
        Show(box, session_.Box(which));
    }
    const QString text = ToQString(session_.Box(AreaBox::Text1));
    // Setting the text moves the cursor to the start, so it is done only when the session holds
    // something other than the box; the cursor then goes to the end, where typing can go on.
    if (Text1->toPlainText() != text) {
        Text1->setPlainText(text);
        Text1->moveCursor(QTextCursor::End);
    }
    // The text box doubles as a preview: it takes the area's font here and its colour below.
    Text1->setFont(FontOf(area.TextFont));
    QPalette palette = Text1->palette();
    palette.setColor(QPalette::Text, ToQColor(static_cast<std::uint32_t>(area.Color)));
    Text1->setPalette(palette);
    for (QPushButton* button : colorButtons_) {
        ShowColourSwatch(button, area.Color);
    }
    // The index is checked before it is used on the array; an area whose icon is outside 1 to 35
    // leaves the buttons as they are.
    if (area.IconIndex >= 1 && area.IconIndex <= 35) {
        Option3[static_cast<std::size_t>(area.IconIndex)]->setChecked(true);
    }
    // Region
    SyncRows(ListView1, session_.LineRows(), shownLines_, session_.SelectedLine(), true);
    const bool bulk = session_.BulkDelete();
    chkBulkDelete->setChecked(bulk);
    // "Select All" concerns the check marks for bulk delete and is shown only in that mode.
    chkSelectAll->setVisible(bulk);
    chkSelectAll->setChecked(session_.SelectAll());
    chkSingleClick->setChecked(session_.SingleClick());
    // In bulk delete only the delete button keeps working, and its caption below says that it
    // takes the checked lines.
    for (QPushButton* b : {Command3, Command4, Command1}) {
        b->setEnabled(!bulk);
    }
    Command5->setText(bulk ? "Del Checked" : "Del Line");
    Label6->setText(ToQString(session_.Instruction()));
    Label6->setVisible(session_.InstructionVisible());
    // Flight plan
    SyncRows(ListView2, session_.PointRows(), shownPoints_, session_.SelectedPoint(), false);
    chkShowWaypointElevation->setChecked(area.ShowWaypointAlt);
    syncing_ = false;
}

// Serves all five colour buttons. If the dialog returns no colour, the session is not touched.
void AreasDetailsFrm::ChooseColor()
{
    ColorRequest request;
    // The stored colour is a signed number; it is made unsigned and cut to its lower 24 bits
    // before the dialog gets it, and the answer is cut the same way.
    request.Initial = static_cast<std::uint32_t>(session_.Area().Color) & 0xFFFFFFU;
    request.Bracket = ModalBracket::HideAndFlag;
    if (const std::optional<std::uint32_t> chosen = tools_.Prompts().ChooseColor(request)) {
        session_.SetColor(static_cast<std::int32_t>(*chosen & 0xFFFFFFU));
    }
}

// Works on copies of the font and colour, so the area changes only by the call to SetTextFont
// after the dialog has returned.
void AreasDetailsFrm::ChangeTextFont()
{
    FontSpec font = session_.Area().TextFont;
    std::int32_t color = session_.Area().Color;
    ShowFontDialog(tools_.Prompts(), font, color);
    session_.SetTextFont(font, color);
}

// Same course as ChangeTextFont with the waypoint altitude's font; the colour is the area's single
// one here too, so it goes along to the session.
void AreasDetailsFrm::ChangeWaypointAltFont()
{
    FontSpec font = session_.Area().WaypointAltFont;
    std::int32_t color = session_.Area().Color;
    ShowFontDialog(tools_.Prompts(), font, color);
    session_.SetWaypointAltFont(font, color);
}

// Sees the events of the number boxes before they do. Returning true swallows a key; everything
// else goes on to the box as usual.
bool AreasDetailsFrm::eventFilter(QObject* watched, QEvent* event)
{
    for (const auto& [box, which] : numberBoxes_) {
        if (watched != box) {
            continue;
        }
        if (event->type() == QEvent::KeyPress) {
            // Only digits, "," and "." are typed into a number box; keys without a character still work.
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            // Arrow keys carry no text and Backspace carries an unprintable character, so both
            // pass; a letter such as "x" is printable and is stopped if NumberBoxAccepts refuses
            // it.
            if (!typed.isEmpty() && typed[0].isPrint() && !NumberBoxAccepts(typed[0].toLatin1())) {
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The session learns that the box was left, and the event still travels on so that the
            // box can drop its cursor.
            session_.LeaveBox(which);
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The window never closes by itself: the event is refused, and an open session is ended the way
// the Cancel button does it. With no session open, nothing happens.
void AreasDetailsFrm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (session_.IsOpen()) {
        tools_.EditorCancel();
    }
}
