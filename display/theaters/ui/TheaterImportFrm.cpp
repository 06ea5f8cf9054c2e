/*
 * Lets the user choose the colours of a theater map and then imports the theater with them. The
 * choices live in table_: elevation rows with a sea colour for the first tab, a two-colour scheme
 * for the second. Handlers change table_ first and then copy it to the widgets with ShowColours or
 * RedrawColorTable. PrepareForm has to run before Auto Calculate or OK, because both read the
 * source_ it fills. CmdOkClick takes the colours of the tab in front, runs ImportTheater and
 * closes the window only on success. Single rows are entered in a separate editor window that
 * reports back through callbacks.
 */
#include "display/theaters/ui/TheaterImportFrm.h"

#include "appkit/Prompter.h"
#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"
#include "common/FileUtil.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/theaters/ColourExport.h"
#include "display/theaters/Palette.h"
#include "display/theaters/ui/ElevationEntryFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order matters: CmdLoadPaletteClick takes filter number 2 as the PAL format and reads with
// the ACT reader otherwise.
const QString PaletteFilter = "ACT File (*.act)|*.act|PAL File (*.pal)|*.pal";
const QString ColourFileFilter = "Colors export file (*.cxp)|*.cxp";

// Read at the time of the call; a constant at file level would be initialised before main() could
// set the application's name.
QString ProgramTitle()
{
    return QCoreApplication::applicationName();
}

template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// An auto-default button becomes the default one when it gets the focus. Turning that off leaves
// Enter to cmdOK, which the constructor makes the default.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QLabel(caption, parent), name);
}

QPixmap Swatch(std::int32_t colour, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(ToQColor(static_cast<std::uint32_t>(colour)));
    return pixmap;
}

// A preview of a two-colour scheme: land in the middle of the sea.
QPixmap SchemePreview(const BandColours& colours)
{
    QPixmap pixmap(64, 48);
    // Entry 0 of the palette is the sea and entry 1 the land.
    pixmap.fill(ToQColor(static_cast<std::uint32_t>(colours.Palette[0])));
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(static_cast<std::uint32_t>(colours.Palette[1])));
    // Centred on the 64 by 48 picture: (64 - 40) / 2 = 12 and (48 - 32) / 2 = 8.
    painter.drawEllipse(12, 8, 40, 32);
    return pixmap;
}

} // namespace

ImportTheaterFrm::ImportTheaterFrm(TheaterImportContext context) : ctx_(std::move(context))
{
    setObjectName("ImportTheaterFrm");
    setWindowTitle("Theater Config");
    // Every way of closing also deletes the window, and its destructor takes an open editor along.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    lblTheaterName = Caption(this, "lblTheaterName", "Theater Name:");
    lblTheaterSize = Caption(this, "lblTheaterSize", "Theater Size");
    layout->addWidget(lblTheaterName);
    layout->addWidget(lblTheaterSize);
    TabStrip1 = Named(new QTabBar(this), "TabStrip1");
    TabStrip1->addTab("Multi Colors");
    TabStrip1->addTab("Two Colors");
    layout->addWidget(TabStrip1);

    // These create Frame1 and Frame2, so they have to run before the layout takes the frames in.
    BuildMultiColours();
    BuildTwoColours();
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);

    auto* bottom = new QHBoxLayout;
    cmdBack = Button(this, "cmdBack", "< Back");
    cmdCancel = Button(this, "cmdCancel", "Cancel");
    cmdOK = Button(this, "cmdOK", "OK");
    cmdOK->setDefault(true);
    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(cmdBack);
    bottom->addWidget(cmdCancel);
    bottom->addWidget(cmdOK);
    layout->addLayout(bottom);

    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStripClick(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { CmdBackClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CmdCancelClick(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { CmdOkClick(); });

    // Load: the default colours, the multi-colour frame shown, an empty table.
    SetFormTopMost(this);
    // The tab signal is connected only after the tabs were added, so the first tab's frame has to
    // be brought up by hand.
    Frame1->setVisible(true);
    Frame2->setVisible(false);
    ShowColours();
    RedrawColorTable();
}

// The editor has no parent to delete it, and its callbacks hold a pointer to this window, so it
// must not outlive it.
ImportTheaterFrm::~ImportTheaterFrm()
{
    delete editor_.data();
}

MultiColEditorfrm* ImportTheaterFrm::Editor() const
{
    return editor_.data();
}

void ImportTheaterFrm::BuildMultiColours()
{
    Frame1 = Named(new QFrame(this), "Frame1");
    auto* grid = new QGridLayout(Frame1);
    ListView1 = Named(new QTreeWidget(Frame1), "ListView1");
    ListView1->setHeaderLabels({"Color", "Height"});
    ListView1->setRootIsDecorated(false);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(ListView1, 0, 0, 6, 1);
    cmdAdd = Button(Frame1, "cmdAdd", "Add");
    cmdEdit = Button(Frame1, "cmdEdit", "Edit");
    cmdDelete = Button(Frame1, "cmdDelete", "Delete");
    grid->addWidget(cmdAdd, 0, 1);
    grid->addWidget(cmdEdit, 1, 1);
    grid->addWidget(cmdDelete, 2, 1);

    auto* sea = new QHBoxLayout;
    lblSeaColor = Caption(Frame1, "lblSeaColor", "Sea Color:");
    cmdSeaColor = Button(Frame1, "cmdSeaColor", QString());
    cmdSeaColor->setFixedSize(24, 24);
    sea->addWidget(lblSeaColor);
    sea->addWidget(cmdSeaColor);
    sea->addStretch();
    grid->addLayout(sea, 6, 0);

    auto* count = new QHBoxLayout;
    lblColors = Caption(Frame1, "lblColors", "Colors");
    txtColors = Named(new QLineEdit("255", Frame1), "txtColors");
    // Lets through digits and the empty field. The range is not limited while typing;
    // CmdAutoCalculateClick tests it.
    txtColors->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), txtColors));
    txtColors->setMaximumWidth(60);
    lblcolnum = Caption(Frame1, "lblcolnum", "(1-255)");
    cmdAutoCalculate = Button(Frame1, "cmdAutoCalculate", "Auto Calculate");
    count->addWidget(lblColors);
    count->addWidget(txtColors);
    count->addWidget(lblcolnum);
    count->addWidget(cmdAutoCalculate);
    count->addStretch();
    grid->addLayout(count, 7, 0, 1, 2);

    auto* palette = new QHBoxLayout;
    cmdLoadPalette = Button(Frame1, "cmdLoadPalette", "Load Palette");
    lblPaletteTo = Caption(Frame1, "lblPaletteTo", "Palette to use: Default");
    palette->addWidget(cmdLoadPalette);
    palette->addWidget(lblPaletteTo, 1);
    grid->addLayout(palette, 8, 0, 1, 2);

    auto* files = new QHBoxLayout;
    cmdExportColors = Button(Frame1, "cmdExportColors", "Export Criteria");
    cmdImportColors = Button(Frame1, "cmdImportColors", "Import Criteria");
    files->addWidget(cmdExportColors);
    files->addWidget(cmdImportColors);
    files->addStretch();
    grid->addLayout(files, 9, 0, 1, 2);

    // The user role holds the row number that RedrawColorTable gave the item; 0 tells the table
    // that nothing is selected. This signal also comes for a click on the row that is already
    // current.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        table_.Select(item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0);
    });
    // Covers moves by keyboard, which give no itemClicked. It passes null when no item is current
    // any more.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        table_.Select(item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0);
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { CmdEditClick(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { CmdAddClick(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { CmdEditClick(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { CmdDeleteClick(); });
    connect(cmdSeaColor, &QPushButton::clicked, this, [this] { CmdSeaColorClick(); });
    connect(cmdAutoCalculate, &QPushButton::clicked, this, [this] { CmdAutoCalculateClick(); });
    connect(cmdLoadPalette, &QPushButton::clicked, this, [this] { CmdLoadPaletteClick(); });
    connect(cmdExportColors, &QPushButton::clicked, this, [this] { CmdExportColorsClick(); });
    connect(cmdImportColors, &QPushButton::clicked, this, [this] { CmdImportColorsClick(); });
}

void ImportTheaterFrm::BuildTwoColours()
{
    Frame2 = Named(new QFrame(this), "Frame2");
    auto* grid = new QGridLayout(Frame2);
    auto* group = new QButtonGroup(Frame2);
    const char* names[] = {"Light", "Dark", "Custom"};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(names[i], Frame2);
        option->setObjectName(QString("Opt2colorstype_%1").arg(i));
        group->addButton(option, i);
        grid->addWidget(option, i, 0);
        Opt2colorstype[static_cast<std::size_t>(i)] = option;
        // toggled fires for the button going off as well as for the one going on; only the latter
        // may write the scheme. The button number is cast to TwoColourScheme, so the captions must
        // keep the order of its values.
        connect(option, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                table_.Scheme = static_cast<TwoColourScheme>(i);
            }
        });
    }
    // Done after the connections, so the handler runs and sets the scheme in table_ to match the
    // button.
    Opt2colorstype[0]->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        // A temporary table set to scheme i supplies the preview colours, which leaves table_
        // untouched. Custom has no preview, so the loop stops at two.
        ElevationColourTable scheme;
        scheme.Scheme = static_cast<TwoColourScheme>(i);
        auto* preview = new QLabel(Frame2);
        preview->setObjectName(QString("Pic2Colors_%1").arg(i));
        preview->setPixmap(SchemePreview(scheme.TwoColours()));
        // A QLabel has no clicked signal; its mouse events are picked up in eventFilter.
        preview->installEventFilter(this);
        grid->addWidget(preview, i, 1);
        Pic2Colors[static_cast<std::size_t>(i)] = preview;
    }
    lblColorFor = Caption(Frame2, "lblColorFor", "Color for sea");
    cmdColor1 = Button(Frame2, "cmdColor1", QString());
    cmdColor1->setFixedSize(24, 24);
    lblColorland = Caption(Frame2, "lblColorland", "Color for land");
    cmdColor2 = Button(Frame2, "cmdColor2", QString());
    cmdColor2->setFixedSize(24, 24);
    grid->addWidget(lblColorFor, 3, 0);
    grid->addWidget(cmdColor1, 3, 1);
    grid->addWidget(lblColorland, 4, 0);
    grid->addWidget(cmdColor2, 4, 1);
    grid->setRowStretch(5, 1);
    connect(cmdColor1, &QPushButton::clicked, this, [this] { CmdCustomColorClick(0); });
    connect(cmdColor2, &QPushButton::clicked, this, [this] { CmdCustomColorClick(1); });
}

// Turns a mouse release on one of the two previews into a click. True ends the event there;
// whatever else comes in goes on to the base class.
bool ImportTheaterFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 2; ++i) {
            if (watched == Pic2Colors[static_cast<std::size_t>(i)]) {
                Pic2ColorsClick(i);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closing needs no confirmation; the dialog's own close handling is not used because it would route
// the close through reject() again.
void ImportTheaterFrm::closeEvent(QCloseEvent* event)
{
    event->accept();
}

// Escape arrives here and takes the same way as the Cancel button.
void ImportTheaterFrm::reject()
{
    CmdCancelClick();
}

void ImportTheaterFrm::Tell(const QString& text, const QString& title)
{
    ctx_.Prompts.Message(text, MsgButtons::Ok, MsgIcon::None, title);
}

// Copies the three single colours from table_ to their buttons. The list of elevation rows is not
// touched; RedrawColorTable does that.
void ImportTheaterFrm::ShowColours()
{
    ShowColourSwatch(cmdSeaColor, table_.SeaColor);
    ShowColourSwatch(cmdColor1, table_.CustomSeaColor);
    ShowColourSwatch(cmdColor2, table_.CustomLandColor);
}

// Looks up the theater and keeps the result in source_, from which Auto Calculate later takes the
// greatest height and OK the data to import.
void ImportTheaterFrm::PrepareForm(std::int32_t theaterIndex)
{
    source_ = PrepareImportSource(ctx_.Installs.BmsInstall, ctx_.SimFiles, theaterIndex);
    lblTheaterName->setText("Theater name: " + ToQString(source_.TheaterName));
    lblTheaterSize->setText("Theater size: " + QString::number(source_.TheaterSize));
}

// Rebuilds the list from table_, including the selection. The list's signals are blocked because
// setCurrentItem() would otherwise call table_.Select() through currentItemChanged in the middle
// of the rebuild; here the table alone decides what is selected.
void ImportTheaterFrm::RedrawColorTable()
{
    ListView1->blockSignals(true);
    ListView1->clear();
    std::int32_t index = 0;
    for (const ElevationColor& row : table_.Rows()) {
        ++index;
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, ToQString(ColorToHex(row.Color)));
        item->setText(1, QString::number(row.Elevation));
        // The numbers start at 1 for the first item, which leaves 0 free for "nothing selected".
        item->setData(0, Qt::UserRole, index);
        item->setIcon(0, QIcon(Swatch(row.Color, 16, 16)));
        if (index == table_.SelectedRow()) {
            ListView1->setCurrentItem(item);
        }
    }
    ListView1->blockSignals(false);
    ShowColourSwatch(cmdSeaColor, table_.SeaColor);
}

// Only swaps the visible frame. Both sets of colours stay in table_, so changing tabs loses
// nothing, and CmdOkClick asks the tab strip again.
void ImportTheaterFrm::TabStripClick()
{
    const bool multi = TabStrip1->currentIndex() == 0;
    Frame1->setVisible(multi);
    Frame2->setVisible(!multi);
}

// Replaces any earlier editor. The first callback hands over the entered row and the second brings
// this window back; as the window hides itself here, it stays out of sight until the editor calls
// the second one.
void ImportTheaterFrm::OpenEditor(bool isNew, std::int32_t color, std::int16_t elevation)
{
    delete editor_.data();
    editor_ = new MultiColEditorfrm(
        ctx_.Prompts, [this](bool n, std::int32_t c, std::int16_t e) { ReturnSub(n, c, e); }, [this] { show(); });
    editor_->Populate(isNew, color, elevation);
    // The editor is shown before this window hides, so there is no moment without a visible
    // window.
    editor_->show();
    hide();
}

// Called by the editor. The table takes the row in, and the redraw then numbers the items afresh
// to match it.
void ImportTheaterFrm::ReturnSub(bool isNew, std::int32_t color, std::int16_t elevation)
{
    table_.ReturnSub(isNew, color, elevation);
    RedrawColorTable();
}

void ImportTheaterFrm::CmdAddClick()
{
    // Tested before the editor opens, so the user does not fill in a row that the table could not
    // take.
    if (table_.Full()) {
        Tell("Can't have more than 255 elements", ProgramTitle());
        return;
    }
    OpenEditor(true, 0, 0);
}

void ImportTheaterFrm::CmdEditClick()
{
    const std::int32_t selected = table_.SelectedRow();
    // 0 means that no row is selected; the click then does nothing.
    if (selected == 0) {
        return;
    }
    const ElevationColor& row = table_.Rows()[static_cast<std::size_t>(selected)];
    OpenEditor(false, row.Color, row.Elevation);
}

void ImportTheaterFrm::CmdDeleteClick()
{
    table_.DeleteSelected();
    // The numbers stored in the remaining items no longer fit once a row is gone, so the list is
    // rebuilt and numbered again.
    RedrawColorTable();
}

void ImportTheaterFrm::CmdSeaColorClick()
{
    ColorRequest request;
    // The mask keeps the three colour bytes and drops the top one: 0xFF0000FF becomes 0x0000FF.
    request.Initial = static_cast<std::uint32_t>(table_.SeaColor) & 0xFFFFFFU;
    if (const std::optional<std::uint32_t> chosen = ctx_.Prompts.ChooseColor(request)) {
        table_.SeaColor = static_cast<std::int32_t>(*chosen);
        ShowColours();
    }
}

void ImportTheaterFrm::CmdCustomColorClick(int which)
{
    // Switches to Custom first, so that the colour being edited belongs to the scheme in use. The
    // switch stays even if no colour is chosen afterwards.
    Opt2colorstype[2]->setChecked(true);
    // A reference into table_, so the choice below is written straight to the sea colour (0) or
    // the land colour.
    std::int32_t& colour = which == 0 ? table_.CustomSeaColor : table_.CustomLandColor;
    ColorRequest request;
    request.Initial = static_cast<std::uint32_t>(colour) & 0xFFFFFFU;
    if (const std::optional<std::uint32_t> chosen = ctx_.Prompts.ChooseColor(request)) {
        colour = static_cast<std::int32_t>(*chosen);
        ShowColours();
    }
}

void ImportTheaterFrm::Pic2ColorsClick(int index)
{
    // Checking the button raises toggled, and that handler sets the scheme; nothing more is needed
    // here.
    Opt2colorstype[static_cast<std::size_t>(index)]->setChecked(true);
}

void ImportTheaterFrm::CmdLoadPaletteClick()
{
    FileRequest request;
    request.Title = "Open Palette";
    request.Filter = PaletteFilter;
    const std::optional<FileChoice> chosen = ctx_.Prompts.OpenFile(request);
    if (!chosen) {
        return;
    }
    // The path goes over as UTF-16, which keeps characters outside the system's code page.
    const std::filesystem::path file = chosen->Path.toStdU16String();
    // The reader follows the filter chosen in the dialog, not the file's extension.
    Result<PaletteColours> colours = Result<PaletteColours>::Fail({});
    if (chosen->FilterIndex == 2) {
        const Result<RiffPaletteRecord> pal = LoadRiffPalette(file);
        // Both formats are brought to the same PaletteColours and both keep their error text, so a
        // single test below serves the two readers.
        colours = pal ? Result<PaletteColours>(ColoursOf(*pal)) : Result<PaletteColours>::Fail(pal.Error());
    } else {
        const Result<ActPaletteRecord> act = LoadActPalette(file);
        colours = act ? Result<PaletteColours>(ColoursOf(*act)) : Result<PaletteColours>::Fail(act.Error());
    }
    if (!colours) {
        Tell(ToQString(colours.Error()), "Error...");
        return;
    }
    // Reached only with a palette that was read in full; after an error the table and the label
    // keep what they had.
    table_.ApplyPalette(*colours);
    ShowColours();
    lblPaletteTo->setText("Palette to use: " + ToQString(FromFsPath(file.filename())));
}

void ImportTheaterFrm::CmdExportColorsClick()
{
    FileRequest request;
    request.Title = "Save Criteria Export File";
    request.Filter = ColourFileFilter;
    request.InitialFolder = QString::fromStdU16String(ctx_.AppPath.u16string());
    request.OverwritePrompt = true;
    request.Bracket = ModalBracket::HideOnly;
    const std::optional<FileChoice> chosen = ctx_.Prompts.SaveFile(request);
    if (!chosen) {
        return;
    }
    // A failed save is told with its reason, a successful one passes without a message.
    if (Status saved = SaveColourExport(chosen->Path.toStdU16String(), table_.Export()); !saved) {
        Tell(ToQString(saved.Error()), "Error...");
    }
}

void ImportTheaterFrm::CmdImportColorsClick()
{
    FileRequest request;
    request.Title = "Open Criteria Export File";
    request.Filter = ColourFileFilter;
    request.InitialFolder = QString::fromStdU16String(ctx_.AppPath.u16string());
    const std::optional<FileChoice> chosen = ctx_.Prompts.OpenFile(request);
    if (!chosen) {
        return;
    }
    const ColourExportRead read = LoadColourExport(chosen->Path.toStdU16String());
    // A wrong header gets a fixed message, other failures bring their own text. Both return before
    // Apply, so a bad file leaves the current colours as they are.
    if (read.Error == ColourExportError::Header) {
        Tell("Invalid file...", ProgramTitle());
        return;
    }
    if (read.Error != ColourExportError::None) {
        Tell(ToQString(read.Message), "Error...");
        return;
    }
    table_.Apply(read.Colours);
    RedrawColorTable();
}

void ImportTheaterFrm::CmdAutoCalculateClick()
{
    const std::string text = FromQString(txtColors->text());
    // The field accepts any number of digits, so the value is held in 64 bits and tested before
    // the table sees the text; 0 is refused.
    const std::int64_t k = DigitsValue(text);
    if (k < 1 || k > static_cast<std::int64_t>(MaxElevationColors)) {
        Tell("Invalid number of colors. Should be between 1 and 255", ProgramTitle());
        return;
    }
    // The theater's greatest height, from which the table works out the elevations for the
    // requested number of colours.
    const std::int16_t top = SourceMaxHeight(source_);
    if (table_.AutoCalculate(text, top, ctx_.AppPath) == AutoCalculateOutcome::GradientMissing) {
        std::error_code ec;
        // The outcome is the same for an absent and an unusable file; looking for the file picks
        // the message that fits. With the error code exists() does not throw, and a failed lookup
        // counts as not found.
        if (std::filesystem::exists(ctx_.AppPath / "gradient.act", ec)) {
            Tell("The file gradient.act in the program folder is damaged: it must hold 255 colours of three bytes.",
                 "Error...");
        } else {
            Tell("The file gradient.act was not found in program folder. Please reinstall the progam.", "Error...");
        }
    }
    RedrawColorTable();
}

void ImportTheaterFrm::CmdBackClick()
{
    // Calling an empty std::function throws, hence the test. The callback runs while this window
    // is still open.
    if (ctx_.Back) {
        ctx_.Back();
    }
    close();
}

void ImportTheaterFrm::CmdCancelClick()
{
    close();
}

// Locks the controls for the length of the import and shows the bar in their place. The bar goes
// back to 0 both ways, so a second try starts from empty.
void ImportTheaterFrm::SetBusy(bool busy)
{
    // The list type is spelled out because the widgets are of different classes and share only the
    // base QWidget.
    for (QWidget* control : std::initializer_list<QWidget*>{Frame1, Frame2, cmdOK, cmdCancel, cmdBack, TabStrip1}) {
        control->setEnabled(!busy);
    }
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(busy);
}

bool ImportTheaterFrm::CmdOkClick()
{
    const bool multi = TabStrip1->currentIndex() == 0;
    // Only the first tab can lack colours; the two-colour schemes always supply a pair, so an
    // empty table does not stop them.
    if (multi && table_.Count() == 0) {
        Tell("You need at least one color for this to work...", ProgramTitle());
        return false;
    }
    SetBusy(true);
    const BandColours colours = multi ? table_.MultiColours() : table_.TwoColours();
    // The keyboard hook and the window procedures are off while the simulator's data are read.
    if (ctx_.Hooks != nullptr) {
        ctx_.Hooks->UnhookWindows();
    }
    const Result<std::size_t> imported =
        ImportTheater(source_, colours, ctx_.AppPath, ctx_.Settings, [this](float percent) {
            // Cuts off the fraction and keeps the value within the bar's range: 99.9 shows as 99,
            // and 100.5 as 100.
            ProgressBar1->setValue(std::clamp(static_cast<int>(percent), 0, 100));
            // Draws at once. An ordinary update would wait for the event loop, to which control
            // does not return while this handler is at work.
            ProgressBar1->repaint();
        });
    // Put back before the result is looked at, so that both outcomes, and the error box, find the
    // hooks in place.
    if (ctx_.Hooks != nullptr) {
        ctx_.Hooks->HookWindows();
    }
    if (!imported) {
        // Unlocks the window before the message, and the window stays open with its colours for
        // another try. After a success there is no unlocking, since the window closes.
        SetBusy(false);
        Tell("The theater could not be imported.\n" + ToQString(imported.Error()), "Error...");
        return false;
    }
    // Runs after the import has succeeded and before the window goes, so the theater lists are
    // rebuilt with the new entry.
    if (ctx_.TheaterAdded) {
        ctx_.TheaterAdded();
    }
    // The deletion that follows closing is left to the event loop, so this object still exists
    // when the handler returns.
    close();
    return true;
}
