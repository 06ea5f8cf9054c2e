/*
 * Builds the theater and bullseye windows out of Qt widgets, fills them from the settings and
 * passes their button presses on to TheaterTools. The list windows number their rows from 1, as
 * the settings do, and keep the chosen row in SelectedIndex, where 0 stands for an empty list. The
 * details dialogs are filled by Populate, which reads IsNew (and FromMap for a bullseye), so these
 * flags have to be set before the call. Nothing here writes to the settings: what the user types
 * stays in the fields until an operation of TheaterTools takes it.
 */
#include "display/theaters/ui/TheaterWindows.h"

#include "appkit/TextConvert.h"
#include "common/NumberText.h"
#include "display/base/TheaterFiles.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/theaters/ui/TheaterTools.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Column widths are given in twips, 15 to a pixel at 96 dpi: 645 / 15 is 43 pixels, 2265 / 15 is
// 151.
constexpr int Twips = 15;
constexpr int PreviewSide = 193; // pixels

// The marker of the active row: a small filled circle drawn by the program.
QIcon ActiveMarker()
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn. The circle
    // leaves a margin of 3 pixels on each side: 3 + 10 + 3 = 16.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 128, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(3, 3, 10, 10);
    return QIcon(pixmap);
}

// The parent owns the button and deletes it, so the windows keep plain pointers. The object name
// lets the control be found with findChild or a style sheet.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Uses the window's present size, so it has to run after resize. The screen's own origin is added
// because a second screen need not start at 0: on a screen 1920 wide that starts at x 1920, a
// window 274 wide goes to 1920 + (1920 - 274) / 2 = 2743.
void CentreOnScreen(QWidget* window)
{
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->geometry();
        window->move(area.x() + (area.width() - window->width()) / 2,
                     area.y() + (area.height() - window->height()) / 2);
    }
}

// The list windows' four buttons along the bottom.
std::array<QPushButton*, 4> ListButtons(QWidget* window, QVBoxLayout* layout)
{
    std::array<QPushButton*, 4> buttons{};
    const char* captions[] = {"Add...", "Edit...", "Delete", "Close"};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        // The temporary byte array behind constData() lives until the end of this statement, long
        // enough for Button to copy the name into the object. The names run from Command1_0 to
        // Command1_3.
        buttons[static_cast<std::size_t>(i)] =
            Button(window, QString("Command1_%1").arg(i).toLatin1().constData(), captions[i]);
        row->addWidget(buttons[static_cast<std::size_t>(i)]);
    }
    layout->addLayout(row);
    return buttons;
}

} // namespace

// ---- Theaters ----

MdfTheatersFrm::MdfTheatersFrm(TheaterTools& tools) : tools_(tools)
{
    setObjectName("MdfTheatersFrm");
    setWindowTitle("Theaters");
    // The window has no parent widget, so it is a top-level window, and TheaterTools owns it
    // through a unique_ptr.
    setWindowFlag(Qt::Tool);
    auto* layout = new QVBoxLayout(this);
    ListView1 = new ReportList(this);
    ListView1->setHeaderLabels({"#", "Name", "Size"});
    ListView1->setColumnWidth(0, 645 / Twips);
    ListView1->setColumnWidth(1, 2265 / Twips);
    ListView1->setColumnWidth(2, 600 / Twips);
    layout->addWidget(ListView1);
    Command1 = ListButtons(this, layout);
    // The three columns take 3510 / 15 = 234 pixels; 40 more are added for what surrounds them,
    // which gives a width of 274.
    resize((645 + 2265 + 600) / Twips + 40, 260);
    CentreOnScreen(this);
    SetFormTopMost(this);

    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* row) { SelectedIndex = ReportList::RowNumber(row); });
    // The row is stored before the operation is called, so that TheaterListActivate finds the
    // double-clicked row in SelectedIndex.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        SelectedIndex = ReportList::RowNumber(row);
        tools_.TheaterListActivate();
    });
    // Add and Edit share one operation; the argument is true for a new theater and false for the
    // selected one.
    connect(Command1[0], &QPushButton::clicked, this, [this] { tools_.TheaterListAdd(true); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { tools_.TheaterListAdd(false); });
    connect(Command1[2], &QPushButton::clicked, this, [this] { tools_.TheaterListDelete(); });
    // Close merely hides the window. The object and its rows stay, so it can be shown again
    // without being built anew.
    connect(Command1[3], &QPushButton::clicked, this, [this] { hide(); });
}

// Throws the old rows away and builds them again from the settings, so it has to be called after a
// change to the theaters or to CurrentMap for the window to show it.
void MdfTheatersFrm::RefreshGrid(std::int32_t selectRow)
{
    const SettingsRecord& settings = tools_.Context().Settings;
    ListView1->clear();
    const QIcon marker = ActiveMarker();
    // Maps is indexed from 1, so the loop runs up to and including Count(), and i serves as row
    // number, row key and index alike.
    for (std::size_t i = 1; i <= settings.Maps.Count(); ++i) {
        const TheaterRecord& theater = settings.Maps[i];
        auto* row = new QTreeWidgetItem(ListView1);
        row->setData(0, Qt::UserRole, QString("D%1").arg(i));
        row->setText(0, QString::number(i));
        row->setText(1, ToQString(theater.DisplayName));
        row->setText(2, QString::fromStdString(FormatNumberDot(theater.Size, "0")));
        if (static_cast<std::int32_t>(i) == settings.CurrentMap) {
            row->setIcon(0, marker);
        }
    }
    const std::int32_t count = static_cast<std::int32_t>(settings.Maps.Count());
    // A row outside the list falls back to the first one: with 5 theaters 3 stays 3, while 0 or 7
    // becomes 1. An empty list gives 0. This covers the case where the last row has just been
    // deleted and its old number is passed in.
    SelectedIndex = selectRow > 0 && selectRow <= count ? selectRow : (count > 0 ? 1 : 0);
    ListView1->SelectRow(SelectedIndex);
}

// ---- Theater details ----

TheateDetailsFrm::TheateDetailsFrm(TheaterTools& tools) : tools_(tools)
{
    setObjectName("TheateDetailsFrm");
    setWindowFlag(Qt::Tool);
    auto* grid = new QGridLayout(this);
    // Qt's default tab order is the order in which widgets are created, so moving these lines
    // changes how the Tab key walks through the dialog.
    Label1 = Caption(this, "Label1", "Theater Name:");
    Text1 = Edit(this, "Text1");
    Label3 = Caption(this, "Label3", "Theater Size:");
    Text3 = Edit(this, "Text3");
    Label4 = Caption(this, "Label4", "Theater INI file:");
    Label5 = Caption(this, "Label5", "Default Bullseye:");
    Label6 = Caption(this, "Label6", "Bulls X:");
    Text6 = Edit(this, "Text6");
    Label7 = Caption(this, "Label7", "Bulls Y:");
    Text7 = Edit(this, "Text7");
    lblTheaterPicture = Caption(this, "lblTheaterPicture", "Theater Picture");
    Picture1 = Caption(this, "Picture1", "");
    Picture1->setFixedSize(PreviewSide, PreviewSide);
    Picture1->setFrameShape(QFrame::Box);
    cmdChange = Button(this, "cmdChange", "Change...");
    Label8 = Caption(this, "Label8", "");
    lblLowerLeft = Caption(this, "lblLowerLeft", "Lower-Left Coordinates");
    lblLatitude = Caption(this, "lblLatitude", "Latitude");
    txtCoordLat = Edit(this, "txtCoordLat");
    lblLongtidute = Caption(this, "lblLongtidute", "Longtidute");
    txtCoordLong = Edit(this, "txtCoordLong");
    cmdGetCoords = Button(this, "cmdGetCoords", "Get Coords From Map File");
    // The index follows the button's name, so element 0 of Command1 stays null and must not be
    // used.
    Command1[1] = Button(this, "Command1_1", "OK");
    Command1[2] = Button(this, "Command1_2", "Cancel");

    // The size takes digits only; the bullseye position digits and a decimal separator.
    Text3->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Text3));
    // The pattern limits the characters that can be typed, not their order: an empty field or
    // 1.2.3 also passes, so accepted text is not necessarily a number. Text set by the program
    // does not go through the validator.
    const QRegularExpression position("[0-9.,]*");
    Text6->setValidator(new QRegularExpressionValidator(position, Text6));
    Text7->setValidator(new QRegularExpressionValidator(position, Text7));

    // r is the current grid row, and the last widget of a row moves it on with r++. The name is in
    // row 0, the size in row 1, the bullseye position in row 4 and the picture's caption in row 5.
    // A widget added to a row belongs before the one that carries the r++.
    int r = 0;
    grid->addWidget(Label1, r, 0);
    grid->addWidget(Text1, r++, 1, 1, 3);
    grid->addWidget(Label3, r, 0);
    grid->addWidget(Text3, r++, 1);
    grid->addWidget(Label4, r++, 0, 1, 4);
    grid->addWidget(Label5, r++, 0, 1, 4);
    grid->addWidget(Label6, r, 0);
    grid->addWidget(Text6, r, 1);
    grid->addWidget(Label7, r, 2);
    grid->addWidget(Text7, r++, 3);
    grid->addWidget(lblTheaterPicture, r++, 0, 1, 4);
    grid->addWidget(Picture1, r, 0, 3, 2);
    grid->addWidget(cmdChange, r, 2, 1, 2);
    grid->addWidget(Label8, r + 1, 2, 1, 2);
    // Skips the three rows that the picture spans: it starts in row 6, so the lower-left heading
    // goes to row 9.
    r += 3;
    grid->addWidget(lblLowerLeft, r++, 0, 1, 4);
    grid->addWidget(lblLatitude, r, 0);
    grid->addWidget(txtCoordLat, r, 1);
    grid->addWidget(lblLongtidute, r, 2);
    grid->addWidget(txtCoordLong, r++, 3);
    grid->addWidget(cmdGetCoords, r++, 0, 1, 4);
    grid->addWidget(Command1[1], r, 2);
    grid->addWidget(Command1[2], r, 3);
    SetFormTopMost(this);

    connect(cmdChange, &QPushButton::clicked, this, [this] { tools_.TheaterDetailsChange(); });
    connect(cmdGetCoords, &QPushButton::clicked, this, [this] { tools_.TheaterDetailsGetCoords(); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { tools_.TheaterDetailsOk(); });
    connect(Command1[2], &QPushButton::clicked, this, [this] { tools_.TheaterDetailsCancel(); });
}

// Serves both uses of the dialog, told apart by IsNew. A new theater gets default values and a
// black picture; an existing one gets its stored values and its picture file. The same dialog
// object is filled again and again, so whatever differs between the two uses is set on both paths.
void TheateDetailsFrm::Populate(std::int32_t editIndex)
{
    editIndex_ = editIndex;
    Label4->setVisible(!IsNew);
    // The first bullseye is asked for just when a theater is created. The casts give the braced
    // list one element type, which the loop needs because it mixes labels and edits.
    for (QWidget* w : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7),
                       static_cast<QWidget*>(Text6), static_cast<QWidget*>(Text7)}) {
        w->setVisible(IsNew);
    }
    const SettingsRecord& settings = tools_.Context().Settings;
    if (IsNew) {
        setWindowTitle("New Theater");
        Text1->setText("New Theater");
        Text3->setText("1024");
        Text6->setText("0");
        Text7->setText("0");
        txtCoordLat->setText("0.00000000");
        txtCoordLong->setText("0.00000000");
        Result<TheaterPicture> black = TheaterPicture::Black(1024, true);
        // The picture is marked as chosen so that it counts as one to be written on OK. If it
        // could not be made, an empty picture is passed instead and SetHeldPicture leaves the mark
        // off.
        SetHeldPicture(black ? std::move(black.Value()) : TheaterPicture(), true);
        return;
    }
    // With an index outside 1 to Count() the texts and the held picture stay as they were;
    // editIndex_ and the visible rows have already been changed by then.
    if (editIndex < 1 || static_cast<std::size_t>(editIndex) > settings.Maps.Count()) {
        return;
    }
    const TheaterRecord& theater = settings.Maps[static_cast<std::size_t>(editIndex)];
    setWindowTitle("Theater: " + ToQString(theater.DisplayName));
    Text1->setText(ToQString(theater.DisplayName));
    Text3->setText(QString::fromStdString(FormatNumberDot(theater.Size, "0")));
    Label4->setText("Theater INI file: " + ToQString(theater.IniFile));
    txtCoordLat->setText(QString::fromStdString(FormatNumberDot(theater.Lat0, "0.00000000")));
    txtCoordLong->setText(QString::fromStdString(FormatNumberDot(theater.Lon0, "0.00000000")));
    // The theater's own picture is only shown: a picture that is missing or cannot be read is said so and
    // left as it is (OK stores the other details), never replaced by a blank one under its name.
    TheaterPicture picture;
    // The path is missing when the stored picture name is not a plain file name. That case is
    // turned into a failed Result, so it takes the same route as a file that cannot be loaded: one
    // message, then an empty picture.
    const auto path = TheaterFiles(tools_.Context().AppPath, theater).PicturePath();
    Result<TheaterPicture> loaded =
        path ? TheaterPicture::Load(*path)
             : Result<TheaterPicture>::Fail("The picture name " + theater.Picture + " is not a plain file name.");
    if (loaded) {
        picture = std::move(loaded.Value());
    } else {
        tools_.Context().Prompts.Message(ToQString(loaded.Error() +
                                                   "\nThe theater keeps its picture file as it is; Change chooses "
                                                   "a new one."),
                                         MsgButtons::Ok, MsgIcon::Exclamation, "Theater picture");
    }
    // The chosen argument is left at false, so a picture loaded from the theater's own file is not
    // marked for writing.
    SetHeldPicture(std::move(picture));
}

// Takes the picture over first, since the mark, the preview and the size label are all worked out
// from heldPicture_. An empty picture can't count as chosen, whatever the caller passes.
void TheateDetailsFrm::SetHeldPicture(TheaterPicture picture, bool chosen)
{
    heldPicture_ = std::move(picture);
    pictureChosen_ = chosen && !heldPicture_.Empty();
    ShowPreview();
    Label8->setText(QString("Picture size: %1").arg(heldPicture_.Height()));
}

void TheateDetailsFrm::ShowPreview()
{
    // Just the preview is scaled, to the fixed square of the label; heldPicture_ keeps its full
    // size. A picture 1024 pixels wide is shrunk about 5.3 times. An image that is null clears the
    // label, so the picture of the theater shown before does not stay behind.
    const QImage image = heldPicture_.ToImage();
    if (image.isNull()) {
        Picture1->setPixmap(QPixmap());
        return;
    }
    Picture1->setPixmap(
        QPixmap::fromImage(image.scaled(Picture1->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

// Looks at the name alone; the numbers in the other fields are not examined here.
bool TheateDetailsFrm::CheckInputData()
{
    if (Text1->text().isEmpty()) {
        tools_.Context().Prompts.Message("Theater needs a name...", MsgButtons::Ok, MsgIcon::None, "Error");
        return false;
    }
    return true;
}

// A close event also arrives when close() is called on a window that is already hidden. The
// visibility test keeps Cancel from running a second time for a dialog that was left through its
// buttons and hidden.
void TheateDetailsFrm::closeEvent(QCloseEvent* event)
{
    // The close box is a Cancel: the theater list comes back and nothing is stored.
    if (isVisible()) {
        tools_.TheaterDetailsCancel();
    }
    // Accepting the event hides the window but does not delete it, so the dialog can be filled and
    // shown again.
    event->accept();
}

// ---- Bullseyes ----

MdfBullsFrm::MdfBullsFrm(TheaterTools& tools) : tools_(tools)
{
    setObjectName("MdfBullsFrm");
    setWindowTitle("Bullseyes");
    setWindowFlag(Qt::Tool);
    auto* layout = new QVBoxLayout(this);
    ListView1 = new ReportList(this);
    ListView1->setHeaderLabels({"#", "Name", "X", "Y"});
    ListView1->setColumnWidth(0, 525 / Twips);
    ListView1->setColumnWidth(1, 1215 / Twips);
    ListView1->setColumnWidth(2, 900 / Twips);
    ListView1->setColumnWidth(3, 900 / Twips);
    layout->addWidget(ListView1);
    Command1 = ListButtons(this, layout);
    // The four columns take 3540 / 15 = 236 pixels, so the window is 276 wide. The size is set
    // before centring, which depends on it.
    resize((525 + 1215 + 900 + 900) / Twips + 40, 260);
    CentreOnScreen(this);
    SetFormTopMost(this);

    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* row) { SelectedIndex = ReportList::RowNumber(row); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        SelectedIndex = ReportList::RowNumber(row);
        tools_.BullseyeListActivate();
    });
    connect(Command1[0], &QPushButton::clicked, this, [this] { tools_.BullseyeListAdd(true); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { tools_.BullseyeListAdd(false); });
    connect(Command1[2], &QPushButton::clicked, this, [this] { tools_.BullseyeListDelete(); });
    connect(Command1[3], &QPushButton::clicked, this, [this] { hide(); });
}

// Lists the bullseyes of the current theater, so it has to run again when another theater becomes
// current, not just when a bullseye changes.
void MdfBullsFrm::RefreshGrid(std::int32_t selectRow)
{
    ListView1->clear();
    const TheaterRecord* theater = tools_.Context().Settings.CurrentTheater();
    // Without a current theater the count is 0, the loop that uses the pointer does not run, and
    // the list ends up empty with SelectedIndex 0.
    const std::int32_t count = theater != nullptr ? static_cast<std::int32_t>(theater->Bullseyes.Count()) : 0;
    const QIcon marker = ActiveMarker();
    // The user's own number format, without digit grouping.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    for (std::int32_t i = 1; i <= count; ++i) {
        const BullseyeRecord& bullseye = theater->Bullseyes[static_cast<std::size_t>(i)];
        auto* row = new QTreeWidgetItem(ListView1);
        row->setData(0, Qt::UserRole, QString("D%1").arg(i));
        row->setText(0, QString::number(i));
        row->setText(1, ToQString(bullseye.Name));
        // With a German locale 1234.5 is shown as 1234,50. This text is for reading; the details
        // dialog formats the stored numbers anew instead of taking them from the row.
        row->setText(2, locale.toString(bullseye.X, 'f', 2));
        row->setText(3, locale.toString(bullseye.Y, 'f', 2));
        // CurrentBull counts from 1 like the rows, so a value of 0 marks no row.
        if (i == theater->CurrentBull) {
            row->setIcon(0, marker);
        }
    }
    // The selection shown and SelectedIndex always agree, so Edit and Delete act on the row the user sees.
    SelectedIndex = selectRow > 0 && selectRow <= count ? selectRow : (count > 0 ? 1 : 0);
    ListView1->SelectRow(SelectedIndex);
}

BullsDetailsFrm::BullsDetailsFrm(TheaterTools& tools) : tools_(tools)
{
    setObjectName("BullsDetailsFrm");
    setWindowFlag(Qt::Tool);
    auto* grid = new QGridLayout(this);
    // Text1 takes the name, Text2 the X and Text3 the Y coordinate. The captions created below
    // without a member are owned by the dialog and can be reached by object name.
    Text1 = Edit(this, "Text1");
    Text2 = Edit(this, "Text2");
    Text3 = Edit(this, "Text3");
    Label3 = Caption(this, "Label3", "Enter the X and Y coordinates as they appear in Falcon 4, or click on the map");
    Label3->setWordWrap(true);
    Command1[1] = Button(this, "Command1_1", "OK");
    Command1[2] = Button(this, "Command1_2", "Cancel");
    grid->addWidget(Caption(this, "Label1", "Name"), 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Caption(this, "Label2", "X coordinate:"), 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(Caption(this, "Label4", "Y coordinate"), 2, 0);
    grid->addWidget(Text3, 2, 1);
    grid->addWidget(Label3, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1[1]);
    buttons->addWidget(Command1[2]);
    grid->addLayout(buttons, 4, 0, 1, 2);
    SetFormTopMost(this);

    connect(Command1[1], &QPushButton::clicked, this, [this] { tools_.BullseyeDetailsOk(); });
    connect(Command1[2], &QPushButton::clicked, this, [this] { tools_.BullseyeDetailsCancel(); });
}

// mapX and mapY count just for a new bullseye with FromMap set; otherwise a new one starts at 0,
// and an existing one shows its stored position.
void BullsDetailsFrm::Populate(std::int32_t editIndex, double mapX, double mapY)
{
    editIndex_ = editIndex;
    // The theater is noted when the dialog is filled, so it stays known which theater the bullseye
    // belongs to even if another one becomes current while the dialog is open.
    theaterIndex_ = tools_.Context().Settings.CurrentMap;
    if (IsNew) {
        setWindowTitle("New Bullseye");
        Text1->setText("New");
        Text2->setText(FromMap ? QString::fromStdString(FormatNumberDot(mapX, "0.00")) : "0");
        Text3->setText(FromMap ? QString::fromStdString(FormatNumberDot(mapY, "0.00")) : "0");
        return;
    }
    const TheaterRecord* theater = tools_.Context().Settings.CurrentTheater();
    // The null test comes first because the count is read through the pointer. On this early
    // return the fields keep their former text.
    if (theater == nullptr || editIndex < 1 || static_cast<std::size_t>(editIndex) > theater->Bullseyes.Count()) {
        return;
    }
    const BullseyeRecord& bullseye = theater->Bullseyes[static_cast<std::size_t>(editIndex)];
    setWindowTitle("Bullseye: " + ToQString(bullseye.Name));
    Text1->setText(ToQString(bullseye.Name));
    Text2->setText(QString::fromStdString(FormatNumberDot(bullseye.X, "0.00")));
    Text3->setText(QString::fromStdString(FormatNumberDot(bullseye.Y, "0.00")));
}

// Works like the theater dialog's handler: Cancel runs if the dialog is still on screen, and the
// close then hides it without deleting it.
void BullsDetailsFrm::closeEvent(QCloseEvent* event)
{
    // The close box is a Cancel.
    if (isVisible()) {
        tools_.BullseyeDetailsCancel();
    }
    event->accept();
}
