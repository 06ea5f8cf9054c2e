/*
 * Builds and drives the two windows of the objective import, and the object that opens them in
 * turn. RunImportMode asks for a campaign file, LoadAndShow reads it into the shared campaign_ and
 * opens the chooser, and the chooser's Next hides it and runs the options window through
 * RunOptions. The options window collects the drawing settings and starts RunObjectiveImport with
 * itself as the progress display. The outcome comes back as a bool: true closes the chooser, false
 * shows it again with its check marks kept. Attach has to come first, because loading and
 * importing use the prompts and window hooks it stores.
 */
#include "display/theaters/ui/ObjectiveImportFrm.h"

#include "appkit/TextConvert.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/mapview/AreaSymbols.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Twips per pixel at 96 dpi. Sizes written in twips are divided by it, so a column of 780 becomes
// 52 pixels wide.
constexpr int Twips = 15;
// Item data role that holds a row's key, by which ColumnClick finds the same objective again after
// the list was rebuilt.
constexpr int KeyRole = Qt::UserRole;

// Returns the same pointer with its concrete type, so that a widget can be created, named and
// stored in one expression.
template <typename T> T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// An option button drawn as a push button.
QPushButton* OptionButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setCheckable(true);
    // Push buttons in a QDialog are auto-default, so Enter could press one. With this off, Enter
    // does not switch a filter by accident.
    button->setAutoDefault(false);
    return button;
}

// A bold caption in the given colour (RGB, red in the low byte).
void CaptionColour(QWidget* widget, std::int32_t colour)
{
    // The bytes are taken from the low end upwards and written as two hex digits with a leading
    // zero: 255 gives #ff0000, red, and 0 gives #000000, black.
    widget->setStyleSheet(QString("font-weight: bold; color: #%1%2%3")
                              .arg(colour & 0xFF, 2, 16, QChar('0'))
                              .arg((colour >> 8) & 0xFF, 2, 16, QChar('0'))
                              .arg((colour >> 16) & 0xFF, 2, 16, QChar('0')));
}

} // namespace

// ---- The chooser ----

ImportObjFrm::ImportObjFrm(ObjectiveImportWizard& wizard) : wizard_(wizard), chooser_(wizard.Campaign())
{
    setObjectName("ImportObjFrm");
    setWindowTitle("Import Objectives");
    // The window frees itself on closing, and the wizard's QPointer to it then turns null without
    // further code.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    FraTeams = Named(new QFrame(this), "FraTeams");
    auto* teamGrid = new QGridLayout(FraTeams);
    teamGrid->setContentsMargins(0, 0, 0, 0);
    teams_ = new QButtonGroup(this);
    // Buttons 0 to 7 are teams and 8 stands for all of them. The button id goes to the chooser as
    // the team filter unchanged, so the numbering has to stay. "Team" is only a caption until
    // Populate writes the campaign's names.
    for (int i = 0; i <= 8; ++i) {
        OptTeam[static_cast<std::size_t>(i)] =
            OptionButton(i == 8 ? "All Teams" : "Team", QString("OptTeam_%1").arg(i), FraTeams);
        teams_->addButton(OptTeam[static_cast<std::size_t>(i)], i);
        teamGrid->addWidget(OptTeam[static_cast<std::size_t>(i)], 0, i);
    }
    layout->addWidget(FraTeams);

    auto* middle = new QHBoxLayout;
    auto* typeGrid = new QGridLayout;
    typeGrid->setSpacing(2);
    types_ = new QButtonGroup(this);
    // The 33 type buttons fill columns of eleven from top to bottom: button 12 gets row 12 % 11 =
    // 1 and column 12 / 11 = 1.
    for (int i = 0; i <= 32; ++i) {
        QPushButton* button =
            OptionButton(TypeFilterCaption(static_cast<std::uint8_t>(i)), QString("OptTypes_%1").arg(i), this);
        OptTypes[static_cast<std::size_t>(i)] = button;
        types_->addButton(button, i);
        typeGrid->addWidget(button, i % 11, i / 11);
    }
    OptTypes[0]->setChecked(true);
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addLayout(typeGrid);
    typeColumn->addStretch();
    middle->addLayout(typeColumn);

    ListView1 = Named(new QTreeWidget(this), "ListView1");
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({"#", "Name", "Type", "Owner"});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    // The chooser does the sorting. If the view sorted by itself, its row numbers would no longer
    // match the chooser's rows, and ItemChanged would check the wrong objective.
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(true);
    const int widths[] = {780, 2955, 1665, 901};
    for (int c = 0; c < 4; ++c) {
        ListView1->setColumnWidth(c, widths[c] / Twips);
    }
    // The column widths come to 52 + 197 + 111 + 60 = 420 pixels, so the minimum of 444 shows them
    // all with 24 to spare.
    ListView1->setMinimumWidth((780 + 2955 + 1665 + 901) / Twips + 24);
    middle->addWidget(ListView1, 1);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    chkSelectAll = Named(new QCheckBox("Select All", this), "chkSelectAll");
    lblObjectivesSelected = Named(new QLabel(ToQString(ObjectivesSelectedText(0)), this), "lblObjectivesSelected");
    cmdCancel = Named(new QPushButton("Cancel", this), "cmdCancel");
    cmdCancel->setAutoDefault(false);
    cmdImport = Named(new QPushButton("Next >", this), "cmdImport");
    cmdImport->setAutoDefault(false);
    bottom->addWidget(chkSelectAll);
    bottom->addSpacing(16);
    bottom->addWidget(lblObjectivesSelected);
    bottom->addStretch();
    bottom->addWidget(cmdCancel);
    bottom->addWidget(cmdImport);
    layout->addLayout(bottom);

    // idClicked reports clicks by the user and not setChecked() calls, so presetting a button in
    // the constructor or in Populate does not refill the list.
    connect(teams_, &QButtonGroup::idClicked, this, [this](int id) { OptTeamClick(id); });
    connect(types_, &QButtonGroup::idClicked, this, [this](int id) { OptTypesClick(id); });
    // Header sections count from 0 and the chooser's sort columns from 1; FillList subtracts the
    // one again for the sort arrow.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int section) { ColumnClick(section + 1); });
    connect(ListView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { ItemChanged(item, column); });
    connect(chkSelectAll, &QCheckBox::clicked, this, [this] { SelectAllClick(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { CmdImportClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CmdCancelClick(); });

    // Load: ascending by "#" from the start.
    SetFormTopMost(this);
    ListView1->header()->setSortIndicator(0, Qt::AscendingOrder);
    resize(sizeHint().expandedTo(QSize(900, 560)));
}

// LoadAndShow calls this after a successful load and before the window is shown. The chooser has
// to take in the campaign first, because the list is filled from its rows.
void ImportObjFrm::Populate()
{
    chooser_.Populate();
    RefreshObjectiveList();
    const std::array<std::string, 8>& names = wizard_.Campaign().CampaignTeamNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        OptTeam[i]->setText(ToQString(names[i]));
    }
    OptTeam[8]->setText("All Teams");
    OptTeam[8]->setChecked(true);
}

// Used when the set of rows changes. The former current row may be gone, so the first one becomes
// current; an empty list is left without a current row.
void ImportObjFrm::RefreshObjectiveList()
{
    FillList();
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    }
}

// Rebuilds the view so that item r stands for row r of the chooser, which ItemChanged relies on.
// The check marks are copied from the chooser, and filling_ keeps ItemChanged from writing them
// back meanwhile. clear() deletes the old items, so callers must save what they need from the
// current item beforehand.
void ImportObjFrm::FillList()
{
    filling_ = true;
    ListView1->clear();
    const std::vector<ObjectiveListRow>& rows = chooser_.Rows();
    QList<QTreeWidgetItem*> items;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ObjectiveListRow& row = rows[r];
        auto* item = new QTreeWidgetItem(
            {ToQString(row.Number), ToQString(row.Name), ToQString(row.TypeName), ToQString(row.OwnerName)});
        item->setData(0, KeyRole, ToQString(row.Key));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, chooser_.IsChecked(r) ? Qt::Checked : Qt::Unchecked);
        items.append(item);
    }
    ListView1->addTopLevelItems(items);
    ListView1->header()->setSortIndicator(chooser_.SortColumn() - 1,
                                          chooser_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    filling_ = false;
    // ItemChanged is muted during the refill, so the count is brought up to date here; after
    // "Select All" this is the call that changes the label.
    ShowCount();
}

void ImportObjFrm::ShowCount()
{
    lblObjectivesSelected->setText(ToQString(ObjectivesSelectedText(chooser_.CheckedCount())));
}

void ImportObjFrm::OptTeamClick(int index)
{
    chooser_.SetTeamFilter(static_cast<std::uint8_t>(index));
    RefreshObjectiveList();
}

void ImportObjFrm::OptTypesClick(int index)
{
    chooser_.SetTypeFilter(static_cast<std::uint8_t>(index));
    RefreshObjectiveList();
}

// Sorting moves the rows, so the current objective is remembered by its key and not by its
// position. The key is copied out before FillList deletes the item that holds it.
void ImportObjFrm::ColumnClick(int column)
{
    chooser_.SortByColumn(column, true);
    QTreeWidgetItem* current = ListView1->currentItem();
    const QString key = current != nullptr ? current->data(0, KeyRole).toString() : QString();
    FillList();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        if (ListView1->topLevelItem(i)->data(0, KeyRole).toString() == key) {
            ListView1->setCurrentItem(ListView1->topLevelItem(i));
        }
    }
}

void ImportObjFrm::ItemChanged(QTreeWidgetItem* item, int column)
{
    // itemChanged fires for a change to any data of an item. Only the check mark, which sits in
    // column 0, concerns the chooser.
    if (filling_ || column != 0) {
        return;
    }
    // The position in the view is the index into the chooser's rows; -1 means that the item is not
    // a top-level row.
    const int row = ListView1->indexOfTopLevelItem(item);
    if (row < 0) {
        return;
    }
    chooser_.SetChecked(static_cast<std::size_t>(row), item->checkState(0) == Qt::Checked);
    ShowCount();
}

// Sets the marks in the chooser and then rebuilds the view from it, instead of changing item after
// item. The current row is remembered by position, taken before FillList deletes the item.
void ImportObjFrm::SelectAllClick()
{
    chooser_.SetAllChecked(chkSelectAll->isChecked());
    QTreeWidgetItem* current = ListView1->currentItem();
    const int row = current != nullptr ? ListView1->indexOfTopLevelItem(current) : -1;
    FillList();
    if (row >= 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(row));
    }
}

// Needs at least one checked objective. The window is hidden and not closed, because closing would
// delete it together with the check marks that the user finds again after "< Back".
void ImportObjFrm::CmdImportClick()
{
    const std::int32_t count = chooser_.CheckedCount();
    if (count == 0) {
        wizard_.Prompts().Message("You haven't selected any Objective...", MsgButtons::Ok, MsgIcon::None, "Ooops");
        return;
    }
    hide();
    // Returns only when the options window has ended; true means that the import ran, and then the
    // chooser is no longer needed.
    if (wizard_.RunOptions(static_cast<float>(count))) {
        close();
    } else {
        show();
        SetFormTopMost(this);
    }
}

void ImportObjFrm::CmdCancelClick()
{
    close();
}

// Escape arrives here and not at the button, so it is sent the same way as Cancel.
void ImportObjFrm::reject()
{
    CmdCancelClick();
}

// Closing needs no confirmation; the dialog's own close handling would route the close through reject()
// again.
void ImportObjFrm::closeEvent(QCloseEvent* event)
{
    event->accept();
}

// ---- The options window ----

ImportObjOptionsFrm::ImportObjOptionsFrm(ObjectiveImportWizard& wizard, float selectedCount)
    : SelectedCount(selectedCount), wizard_(wizard)
{
    // Unlike the chooser, this window does not delete itself on closing: RunOptions still reads
    // Imported() after exec() and then deletes it.
    setObjectName("ImportObjOptionsFrm");
    setWindowTitle("Import Options");
    auto* layout = new QVBoxLayout(this);

    // The order is fixed: the position 0, 1 or 2 is the button id, and CmdImportClick turns the
    // same numbers into ObjectiveDrawing.
    const char* captions[] = {"Import as Single Icon", "Import as Lines", "Import as Auto Icon"};
    auto* kinds = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        OptImportType[static_cast<std::size_t>(i)] =
            Named(new QRadioButton(captions[i], this), QString("OptImportType_%1").arg(i));
        kinds->addButton(OptImportType[static_cast<std::size_t>(i)], i);
    }

    layout->addWidget(OptImportType[0]);
    Frame2 = Named(new QFrame(this), "Frame2");
    auto* iconGrid = new QGridLayout(Frame2);
    iconGrid->setSpacing(2);
    icons_ = new QButtonGroup(this);
    // Icon numbers start at 1, so Option3[0] stays nullptr. The grid holds twelve in a row: icon
    // 13 gets row 12 / 12 = 1 and column 12 % 12 = 0.
    for (int n = 1; n <= 35; ++n) {
        auto* button = Named(new QToolButton(Frame2), QString("Option3_%1").arg(n));
        button->setCheckable(true);
        button->setIcon(QPixmap::fromImage(AreaSymbolPicture(static_cast<std::int16_t>(n), 28)));
        button->setIconSize(QSize(28, 28));
        button->setToolTip(AreaSymbolName(n));
        Option3[static_cast<std::size_t>(n)] = button;
        icons_->addButton(button, n);
        // The four icons without a symbol keep their buttons hidden.
        if (n > AreaSymbolCount) {
            button->hide();
            continue;
        }
        iconGrid->addWidget(button, (n - 1) / 12, (n - 1) % 12);
    }
    Option3[1]->setChecked(true);
    layout->addWidget(Frame2);

    auto* lines = new QHBoxLayout;
    lines->addWidget(OptImportType[1]);
    lines->addStretch();
    lblMaxZ = Named(new QLabel("MaxZ", this), "lblMaxZ");
    txtMaxZ = Named(new QLineEdit("0", this), "txtMaxZ");
    txtMaxZ->setToolTip(
        "Only the points with elevation (feet) smaller or equal with this value will be drawn. Default value 0.");
    txtMaxZ->setMaximumWidth(80);
    lblSimplFactor = Named(new QLabel("Simpl. Factor", this), "lblSimplFactor");
    txtSimplFactor = Named(new QLineEdit("0.01", this), "txtSimplFactor");
    txtSimplFactor->setToolTip("Lines which are within this range (km) will be disregarded.");
    txtSimplFactor->setMaximumWidth(80);
    lines->addWidget(lblMaxZ);
    lines->addWidget(txtMaxZ);
    lines->addSpacing(12);
    lines->addWidget(lblSimplFactor);
    lines->addWidget(txtSimplFactor);
    layout->addLayout(lines);

    layout->addWidget(OptImportType[2]);
    lblDependingOn = Named(new QLabel(" (depending on Obj Type)", this), "lblDependingOn");
    layout->addWidget(lblDependingOn);

    auto* bottom = new QHBoxLayout;
    lblColor = Named(new QLabel("Color:", this), "lblColor");
    cmdCol = Named(new QPushButton(this), "cmdCol");
    cmdCol->setAutoDefault(false);
    cmdCol->setFixedSize(48, 24);
    ShowColourSwatch(cmdCol, color_);
    cmdBack = Named(new QPushButton("< Back", this), "cmdBack");
    cmdBack->setAutoDefault(false);
    cmdImport = Named(new QPushButton("Import", this), "cmdImport");
    cmdImport->setDefault(true);
    bottom->addWidget(lblColor);
    bottom->addWidget(cmdCol);
    bottom->addStretch();
    bottom->addWidget(cmdBack);
    bottom->addWidget(cmdImport);
    layout->addLayout(bottom);

    // The progress panel covers the window while the import runs.
    Frame1 = Named(new QFrame(this), "Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    // A child widget normally lets its parent show through; the filled background hides the
    // controls underneath. The panel is in no layout, so CmdImportClick gives it its place and
    // size.
    Frame1->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(Frame1);
    lblWORKING = Named(new QLabel("WORKING...", Frame1), "lblWORKING");
    QFont big = lblWORKING->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() * 2);
    lblWORKING->setFont(big);
    lblWORKING->setAlignment(Qt::AlignCenter);
    lblLabel1 = Named(new QLabel("Label1", Frame1), "lblLabel1");
    lblLabel2 = Named(new QLabel("", Frame1), "lblLabel2");
    PB1 = Named(new QProgressBar(Frame1), "PB1");
    PB1->setRange(0, 100);
    PB1->setValue(0);
    panel->addStretch();
    panel->addWidget(lblWORKING);
    panel->addWidget(lblLabel1);
    panel->addWidget(lblLabel2);
    panel->addWidget(PB1);
    panel->addStretch();
    Frame1->hide();

    connect(kinds, &QButtonGroup::idClicked, this, [this](int id) { OptImportTypeClick(id); });
    connect(cmdCol, &QPushButton::clicked, this, [this] { CmdColClick(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { CmdBackClick(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { CmdImportClick(); });

    OptImportType[0]->setChecked(true);
    // setChecked() does not raise idClicked, so the captions are coloured by a direct call.
    OptImportTypeClick(0);
    SetFormTopMost(this);
}

// Paints the chosen kind's caption red (255) and the others black (0). The note about the
// objective type belongs to the third kind and follows it.
void ImportObjOptionsFrm::OptImportTypeClick(int index)
{
    for (int i = 0; i < 3; ++i) {
        CaptionColour(OptImportType[static_cast<std::size_t>(i)], i == index ? 255 : 0);
    }
    CaptionColour(lblDependingOn, index == 2 ? 255 : 0);
}

void ImportObjOptionsFrm::CmdColClick()
{
    ColorRequest request;
    request.Initial = static_cast<std::uint32_t>(color_);
    // Without a chosen colour the previous one stays, and so does the swatch.
    if (const std::optional<std::uint32_t> chosen = wizard_.Prompts().ChooseColor(request)) {
        color_ = static_cast<std::int32_t>(*chosen);
        ShowColourSwatch(cmdCol, color_);
    }
}

// "< Back", Escape and the title bar's close all end here. The rejected result ends exec() with
// imported_ still false, so RunOptions returns false and the chooser comes back. During a run the
// request is dropped, because the import is still reporting to this window.
void ImportObjOptionsFrm::CmdBackClick()
{
    if (running_) {
        return;
    }
    done(QDialog::Rejected);
}

void ImportObjOptionsFrm::CmdImportClick()
{
    // Window events run during the import: a second click must not start another run.
    if (running_ || imported_) {
        return;
    }
    // Window events run during the import; a quit meanwhile waits until every checked objective is in.
    const ApplicationEnd::Hold importing = HoldStep(wizard_.Prompts().Host());
    // From here until it is cleared, Back, Escape and the title bar's close have no effect,
    // although ProcessEvents keeps delivering them.
    running_ = true;
    cmdImport->setEnabled(false);
    cmdBack->setEnabled(false);
    wizard_.Hooks().UnhookWindows();
    ObjectiveImportOptions options;
    // The radio buttons become 1 for lines, 2 for the automatic icon and 0 in the remaining case,
    // the single icon.
    options.Drawing = static_cast<ObjectiveDrawing>(OptImportType[1]->isChecked()   ? 1
                                                    : OptImportType[2]->isChecked() ? 2
                                                                                    : 0);
    // checkedId() gives -1 when no button is checked; the lower bound turns that into icon 1.
    options.Icon = static_cast<std::int16_t>(std::max(icons_->checkedId(), 1));
    options.Color = color_;
    // Both fields are handed over as typed, as text and not as numbers.
    options.MaxZText = FromQString(txtMaxZ->text());
    options.SimplFactorText = FromQString(txtSimplFactor->text());
    options.SelectedCount = SelectedCount;
    // Worked out at the start of the run, since the user may have resized the window. 90 twips are
    // 6 pixels and 120 are 8, so the panel is 12 pixels narrower and 16 lower than the window.
    Frame1->setGeometry(90 / Twips, 120 / Twips, width() - 2 * 90 / Twips, height() - 2 * 120 / Twips);
    Frame1->raise();
    Frame1->show();
    // Does not return before the import has ended. The progress interface is a private base, so
    // this window can be passed as one only from inside the class.
    RunObjectiveImport(wizard_.Campaign(), wizard_.Areas(), wizard_.Outlines(), options, *this);
    wizard_.Hooks().HookWindows();
    running_ = false;
    // Has to be set before the window ends, because RunOptions reads it as soon as exec() returns.
    imported_ = true;
    done(QDialog::Accepted);
}

void ImportObjOptionsFrm::reject()
{
    CmdBackClick();
}

// The title bar's close goes back to the chooser like "< Back", but not while the import runs.
void ImportObjOptionsFrm::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    // The base class turns the close into reject(), which leads to CmdBackClick.
    QDialog::closeEvent(event);
}

// Rounds to the nearest whole percent, so 99.6 fills the bar.
void ImportObjOptionsFrm::SetProgress(float percent)
{
    PB1->setValue(static_cast<int>(std::lround(percent)));
}

// Shows or hides both lines together; their text is kept while they are hidden.
void ImportObjOptionsFrm::ShowLabels(bool shown)
{
    lblLabel1->setVisible(shown);
    lblLabel2->setVisible(shown);
}

void ImportObjOptionsFrm::SetLabels(const std::string& label1, const std::string& label2)
{
    lblLabel1->setText(ToQString(label1));
    lblLabel2->setText(ToQString(label2));
}

// Called by the running import so that the panel is redrawn. It also delivers clicks and close
// requests, which is why the handlers test running_.
void ImportObjOptionsFrm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

// ---- The wizard's objectives mode ----

ObjectiveImportWizard::ObjectiveImportWizard(AreaModel& areas, OutlineSource& outlines)
    : areas_(areas), outlines_(outlines)
{
}

// The windows hold references to this object and must not outlive it. A window that is already
// gone left a null pointer, and deleting that does nothing.
ObjectiveImportWizard::~ObjectiveImportWizard()
{
    delete options_.data();
    delete chooser_.data();
}

// Keeps addresses and no copies, so the objects behind them have to live as long as the wizard
// uses them.
void ObjectiveImportWizard::Attach(const DisplayContext& display, WindowHooks& hooks)
{
    prompts_ = &display.Prompts;
    modal_ = &display.Modal;
    hooks_ = &hooks;
}

// The result says whether the first page may close, not whether anything was imported. Once a file
// is chosen, it is the result of LoadAndShow.
bool ObjectiveImportWizard::RunImportMode(std::int16_t importMode, const SimImportFolders& folders)
{
    if (importMode != ImportModeObjectives || prompts_ == nullptr) {
        return true;
    }
    const std::optional<std::filesystem::path> campaignFile = AskCampaignFile(*prompts_, folders);
    if (!campaignFile) {
        return false; // cancelled: the page stays as it was
    }
    // After a failure the page stays open, so that another theater or file can be chosen.
    return LoadAndShow(folders, *campaignFile);
}

bool ObjectiveImportWizard::LoadAndShow(const SimImportFolders& folders, const std::filesystem::path& campaignFile)
{
    if (prompts_ == nullptr || options_ != nullptr) {
        return false; // not attached, or an import is under way
    }
    // The old chooser was built on campaign_, which the load is about to change, so it goes first.
    delete chooser_.data();
    // From here there is no early return: the hooks are put back at the end after a failed load as
    // well.
    hooks_->UnhookWindows();
    // The loader gets its folders through campaign_, so they have to be in place before the call.
    campaign_.Folders = folders;
    const std::optional<LoadFailure> failed = LoadCampaignObjectives(campaign_, *prompts_, campaignFile);
    if (failed) {
        prompts_->Message(ToQString(LoadFailureText(*failed)), MsgButtons::Ok, MsgIcon::None,
                          QCoreApplication::applicationName());
    }
    // A load that stopped at a database file it could not read has told the user which: no chooser opens
    // on the empty list, and the page stays open.
    const bool loaded = !failed && campaign_.Complete;
    if (loaded) {
        chooser_ = new ImportObjFrm(*this);
        // Filled before it is shown, so the window does not appear with an empty list and
        // placeholder team names.
        chooser_->Populate();
        chooser_->show();
    }
    hooks_->HookWindows();
    return loaded;
}

// Blocks until the options window ends. While options_ is set, LoadAndShow refuses to load, which
// keeps campaign_ unchanged under a running import.
bool ObjectiveImportWizard::RunOptions(float selectedCount)
{
    options_ = new ImportObjOptionsFrm(*this, selectedCount);
    {
        // The inner braces end the modal bracket right after exec(), before the window is read and
        // deleted.
        ModalScope modal(modal_, ModalBracket::FlagOnly);
        options_->exec();
    }
    // Events run inside exec() and the window may have been destroyed there, for instance by the
    // wizard's destructor; the QPointer is then null.
    const bool imported = options_ != nullptr && options_->Imported();
    delete options_.data();
    return imported;
}
