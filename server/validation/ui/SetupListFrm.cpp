/*
 * Shows the catalog's setups as rows with a check box and passes each command on to the catalog,
 * the prompter or the owner's callbacks. Rows hold no setup data, only a key made from the setup's
 * one-based number, so the list has to be refilled whenever those numbers may have changed. Adding
 * runs in two halves: AddSetup opens the name window and returns, and FinishAdd continues from the
 * window's finished signal with the name left in TmpSetupName. The filling_ flag separates changes
 * made by the code from ticks made by the user.
 */
#include "server/validation/ui/SetupListFrm.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item data role that holds a row's key, such as "3s" for setup 3.
constexpr int KeyRole = Qt::UserRole;
const QString SetupFilter = QStringLiteral("Setup files (*.stp)|*.stp|All Files (*.*)|*.*");

// Decides both the status picture and whether BMS setups can be edited, so the two agree.
bool BmsFound(const SimInstalls& installs)
{
    return installs.BmsInstall.Kind == SimKindBms;
}

bool FreeFalconFound(const SimInstalls& installs)
{
    return installs.Falcon4Install.Kind == SimKindFalcon4WithDxl;
}

} // namespace

// ---- name window ----

frmInputName::frmInputName(QString& target, QWidget* parent) : QDialog(parent), target_(target)
{
    setObjectName(QStringLiteral("frmInputName"));
    setWindowTitle(QStringLiteral("Setup Name"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    lblEnterThe = new QLabel(QStringLiteral("Enter the name of the new setup"), this);
    lblEnterThe->setObjectName(QStringLiteral("lblEnterThe"));
    txtText1 = new QLineEdit(this);
    txtText1->setObjectName(QStringLiteral("txtText1"));
    txtText1->setMinimumWidth(260);
    // Lets eventFilter below see the focus events of the text field.
    txtText1->installEventFilter(this);
    cmdOK = NamedButton(QStringLiteral("OK"), "cmdOK", this);
    cmdOK->setDefault(true);
    cmdCancel = NamedButton(QStringLiteral("Cancel"), "cmdCancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblEnterThe);
    layout->addWidget(txtText1);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // Written before accept, because accept emits finished and the list window reads the
        // target in that handler. The target is a reference to the caller's string, so that string
        // must outlive this window.
        target_ = txtText1->text();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &frmInputName::reject);
}

void frmInputName::reject()
{
    // Cancel, Escape and the close box all leave no name, so nothing is added.
    target_.clear();
    // Comes after the clearing, since this call emits finished and FinishAdd takes an empty name
    // as a cancelled one.
    QDialog::reject();
}

bool frmInputName::eventFilter(QObject* watched, QEvent* event)
{
    // Typing replaces the proposed name.
    if (watched == txtText1 && event->type() == QEvent::FocusIn) {
        txtText1->selectAll();
    }
    // The event is passed on, so the text field still handles the focus change itself.
    return QDialog::eventFilter(watched, event);
}

void frmInputName::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Puts the cursor into the field at once, so the operator can type over the proposed name
    // without clicking first.
    txtText1->setFocus();
    txtText1->selectAll();
}

// ---- setup list ----

SetupListFrm::SetupListFrm(SetupWindowContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context))
{
    setObjectName(QStringLiteral("SetupListFrm"));
    setWindowTitle(QStringLiteral("List of Setups"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    // The order matters: Load picks 0 or 1 for an installation found or missing, and AddRow picks
    // 2 or 3 for the simulator of a setup.
    images_ = {DrawSetupPicture(SetupPicture::Installed), DrawSetupPicture(SetupPicture::Missing),
               DrawSetupPicture(SetupPicture::BmsSetup), DrawSetupPicture(SetupPicture::FreeFalconSetup)};

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("SetupName")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setMinimumSize(280, 220);

    FraAddSetup = new QGroupBox(this);
    FraAddSetup->setObjectName(QStringLiteral("FraAddSetup"));
    OptFalconType[0] = new QRadioButton(QStringLiteral("BMS"), FraAddSetup);
    OptFalconType[0]->setObjectName(QStringLiteral("OptFalconType0"));
    OptFalconType[1] = new QRadioButton(QStringLiteral("FF"), FraAddSetup);
    OptFalconType[1]->setObjectName(QStringLiteral("OptFalconType1"));
    OptFalconType[0]->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        imgStatus[static_cast<std::size_t>(i)] = new QLabel(FraAddSetup);
        imgStatus[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("imgStatus%1").arg(i));
        imgStatus[static_cast<std::size_t>(i)]->setFixedSize(16, 16);
    }
    imgStatus[0]->setToolTip(QStringLiteral("Falcon BMS"));
    imgStatus[1]->setToolTip(QStringLiteral("FreeFalcon"));
    cmdAddSetup = NamedButton(QStringLiteral("Add Setup"), "cmdAddSetup", FraAddSetup);
    auto* add = new QGridLayout(FraAddSetup);
    add->addWidget(imgStatus[0], 0, 0);
    add->addWidget(OptFalconType[0], 0, 1);
    add->addWidget(imgStatus[1], 1, 0);
    add->addWidget(OptFalconType[1], 1, 1);
    add->addWidget(cmdAddSetup, 2, 0, 1, 2);

    cmdEditSetup = NamedButton(QStringLiteral("Edit Setup"), "cmdEditSetup", this);
    cmdExportSetup = NamedButton(QStringLiteral("Export Setup"), "cmdExportSetup", this);
    cmdImportSetup = NamedButton(QStringLiteral("Import Setup"), "cmdImportSetup", this);
    Command2 = NamedButton(QStringLiteral("Delete Setup"), "Command2", this);
    Command1 = NamedButton(QStringLiteral("Close"), "Command1", this);

    auto* side = new QVBoxLayout;
    side->addWidget(FraAddSetup);
    side->addWidget(cmdEditSetup);
    side->addWidget(cmdExportSetup);
    side->addWidget(cmdImportSetup);
    side->addWidget(Command2);
    side->addStretch();
    side->addWidget(Command1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(side);

    // This signal also comes when the code itself changes a row, not only on a user's click;
    // ItemChanged tells the two apart by filling_.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemChanged(item); });
    connect(cmdAddSetup, &QPushButton::clicked, this, &SetupListFrm::AddSetup);
    connect(cmdEditSetup, &QPushButton::clicked, this, &SetupListFrm::EditSetup);
    connect(cmdExportSetup, &QPushButton::clicked, this, &SetupListFrm::ExportSetup);
    connect(cmdImportSetup, &QPushButton::clicked, this, &SetupListFrm::ImportSetup);
    connect(Command2, &QPushButton::clicked, this, &SetupListFrm::DeleteSetup);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    // Runs last, because it sets pictures on the labels and fills the tree built above.
    Load();
}

void SetupListFrm::Load()
{
    // Detection comes before the pictures are chosen, so they show its result; without the
    // callback the installations are used as they stand.
    if (context_.DetectInstalls) {
        context_.DetectInstalls();
    }
    imgStatus[0]->setPixmap(images_[BmsFound(context_.Installs) ? 0 : 1]);
    imgStatus[1]->setPixmap(images_[FreeFalconFound(context_.Installs) ? 0 : 1]);
    RefreshSetupList();
}

// Appends the row of one setup, given by its one-based number. The flag and check state calls
// below can emit itemChanged, so callers set filling_ around this method.
void SetupListFrm::AddRow(std::size_t setup)
{
    const SetupInfo& info = context_.Catalog.Setups()[setup];
    auto* row = new QTreeWidgetItem(ListView1, QStringList{ToQString(info.Name)});
    // The number comes first and a letter last: setup 12 is stored as "12s", and the readers cut
    // off the last character before converting.
    row->setData(0, KeyRole, QStringLiteral("%1s").arg(setup));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, info.Enabled ? Qt::Checked : Qt::Unchecked);
    // A setup with any other simulator code gets no picture.
    if (info.CurSet == SetupBms) {
        row->setIcon(0, images_[2]);
    } else if (info.CurSet == SetupFreeFalcon) {
        row->setIcon(0, images_[3]);
    }
}

void SetupListFrm::RefreshSetupList()
{
    // Read before the list is cleared, since clearing drops the current row. What is kept is the
    // position, not the setup: after number 2 of 4 is deleted, the row that is now number 2 is
    // selected.
    const std::size_t selected = SelectedSetup();
    filling_ = true;
    ListView1->clear();
    const std::size_t count = context_.Catalog.Setups().Count();
    for (std::size_t i = 1; i <= count; ++i) {
        AddRow(i);
    }
    filling_ = false;
    if (count > 0) {
        // A row stays selected whenever the list has rows.
        const std::size_t keep = selected >= 1 && selected <= count ? selected : 1;
        // Setups count from 1 and rows from 0. If setup 4 of 4 was deleted, count is 3 and 4 is
        // out of range, so keep becomes 1 and row 0 is selected.
        ListView1->setCurrentItem(ListView1->topLevelItem(static_cast<int>(keep - 1)));
    }
}

// Goes by the tree's current item and reads the number back from its key, so "12s" gives 12.
std::size_t SetupListFrm::SelectedSetup() const
{
    const QTreeWidgetItem* row = ListView1->currentItem();
    if (row == nullptr) {
        return 0;
    }
    const QString key = row->data(0, KeyRole).toString();
    return static_cast<std::size_t>(key.left(key.size() - 1).toULongLong());
}

// Stores a tick or untick made by the user in the catalog, and puts the check box back if that
// fails.
void SetupListFrm::ItemChanged(QTreeWidgetItem* item)
{
    if (filling_) {
        return;
    }
    const QString key = item->data(0, KeyRole).toString();
    const std::size_t setup = static_cast<std::size_t>(key.left(key.size() - 1).toULongLong());
    // A key that does not start with a usable number converts to 0 and is rejected here, as is a
    // number past the end of the catalog.
    if (setup < 1 || setup > context_.Catalog.Setups().Count()) {
        return;
    }
    const bool enabled = item->checkState(0) == Qt::Checked;
    // The signal also reports changes other than the check state; when the catalog already agrees
    // there is nothing to store.
    if (context_.Catalog.Setups()[setup].Enabled == enabled) {
        return;
    }
    if (Status saved = context_.Catalog.SetEnabled(setup, enabled); !saved) {
        // The check box returns to the state the catalog still has. The flag keeps this correction
        // from entering ItemChanged as a new user change. The row is put right before the error
        // box opens, so it does not show the unsaved state meanwhile.
        filling_ = true;
        item->setCheckState(0, enabled ? Qt::Unchecked : Qt::Checked);
        filling_ = false;
        ReportFileError(context_.Prompts, saved.Error());
    }
}

// First half of adding a setup: ask about a missing installation, propose a name and open the name
// window. Nothing is stored here; that is left to FinishAdd.
void SetupListFrm::AddSetup()
{
    // One name window at a time, since they would all write into the same TmpSetupName.
    if (nameWindow_ != nullptr) {
        return;
    }
    const bool bms = OptFalconType[0]->isChecked();
    const bool installed = bms ? BmsFound(context_.Installs) : FreeFalconFound(context_.Installs);
    // A missing simulator does not forbid the setup, it only needs a Yes; any other answer ends
    // the command with nothing changed.
    if (!installed) {
        const QString text =
            QStringLiteral("You selected to add a %1 setup but you don't seem to have this Falcon version installed in "
                           "your system. You won't be able to edit this setup. Do you want to continue adding this "
                           "setup?")
                .arg(bms ? QStringLiteral("BMS") : QStringLiteral("FreeFalcon"));
        if (context_.Prompts.Message(text, MsgButtons::YesNo, MsgIcon::Information, QStringLiteral("Attention..."),
                                     ModalBracket::None) != MsgResult::Yes) {
            return;
        }
    }
    // Set before the window is made, because the window keeps a reference to this string and
    // writes its result there.
    TmpSetupName = ToQString(context_.Catalog.ProposeName());
    // Modal for the operator; the server goes on serving its peers while the window is open.
    nameWindow_ = new frmInputName(TmpSetupName, this);
    nameWindow_->setAttribute(Qt::WA_DeleteOnClose);
    nameWindow_->txtText1->setText(TmpSetupName);
    connect(nameWindow_, &QDialog::finished, this, [this] {
        // Cleared before FinishAdd, which may show message boxes: the name window deletes itself
        // after closing, and NameWindow must not return it any more. The finished signal comes
        // after OK and Cancel alike.
        nameWindow_ = nullptr;
        FinishAdd();
    });
    // Returns at once; the rest happens in the handler above.
    nameWindow_->open();
}

// Second half of adding a setup. The name is checked for being empty, then for being usable, then
// for being taken, and only a name that passes all three reaches the catalog. A rejected name ends
// the command, and the operator has to start again with Add Setup.
void SetupListFrm::FinishAdd()
{
    if (TmpSetupName.isEmpty()) {
        return; // cancelled
    }
    // The checks and Add all work on this converted name, not on the raw text, so what was checked
    // is also what is stored.
    const std::string name = TypedSetupName(FromQString(TmpSetupName));
    if (const std::string problem = TypedSetupNameProblem(name); !problem.empty()) {
        context_.Prompts.Message(ToQString(problem), MsgButtons::Ok, MsgIcon::Critical,
                                 QStringLiteral("Invalid name..."), ModalBracket::None);
        return;
    }
    if (context_.Catalog.NameTaken(name)) {
        context_.Prompts.Message(QStringLiteral("The name you provided allready exists. Please repeat the action, "
                                                "providing a different name."),
                                 MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Duplicate name..."),
                                 ModalBracket::None);
        return;
    }
    // The choice is read again from the radio buttons; the name window was modal to this window,
    // so the operator could not change it in between.
    const std::int32_t curSet = OptFalconType[0]->isChecked() ? SetupBms : SetupFreeFalcon;
    if (Status added = context_.Catalog.Add(name, curSet); !added) {
        ReportFileError(context_.Prompts, added.Error());
        return;
    }
    filling_ = true;
    // Relies on Add putting the new setup at the end: its number is then the new count, and the
    // other rows keep their keys. Going from 3 to 4 setups adds the row "4s".
    AddRow(context_.Catalog.Setups().Count());
    filling_ = false;
    // Needed for the first setup of an empty list, so that the commands for a selected row have
    // one to work on.
    if (ListView1->currentItem() == nullptr) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    }
}

// Checks that the selected setup can be edited, then hands its number to the owner through onEdit;
// this window does not open the editor itself.
void SetupListFrm::EditSetup()
{
    const std::size_t setup = SelectedSetup();
    // Covers both an empty selection, reported as 0, and a row whose number the catalog no longer
    // has.
    if (setup == 0 || setup > context_.Catalog.Setups().Count()) {
        return;
    }
    const std::int32_t curSet = context_.Catalog.Setups()[setup].CurSet;
    if (curSet == SetupBms && !BmsFound(context_.Installs)) {
        context_.Prompts.Message(QStringLiteral("BMS is not installed. Can't edit selected setup."), MsgButtons::Ok,
                                 MsgIcon::Critical, QStringLiteral("Dunmarle"), ModalBracket::None);
        return;
    }
    if (curSet == SetupFreeFalcon && !FreeFalconFound(context_.Installs)) {
        context_.Prompts.Message(QStringLiteral("FreeFalcon is not installed. Can't edit selected setup."),
                                 MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Dunmarle"), ModalBracket::None);
        return;
    }
    // A setup of another code (only an imported file can have one) has no installation to be made from;
    // storing it from the editor would replace its lines with a lone CURSET line.
    if (curSet != SetupBms && curSet != SetupFreeFalcon) {
        context_.Prompts.Message(QStringLiteral("The simulator of this setup is unknown. Can't edit selected setup."),
                                 MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Dunmarle"), ModalBracket::None);
        return;
    }
    if (onEdit) {
        onEdit(setup);
    }
}

void SetupListFrm::ExportSetup()
{
    const std::size_t setup = SelectedSetup();
    if (setup == 0 || setup > context_.Catalog.Setups().Count()) {
        return;
    }
    FileRequest request;
    request.Title = QStringLiteral("Export Setup");
    request.Filter = SetupFilter;
    // Proposes the setup's own file name; the operator can choose another in the dialog.
    request.FileName = ToQString(context_.Catalog.Setups()[setup].FileName);
    request.Bracket = ModalBracket::None;
    const std::optional<FileChoice> chosen = context_.Prompts.SaveFile(request);
    // No choice means the dialog was cancelled, which ends the command without a message.
    if (!chosen) {
        return;
    }
    // The path goes on as UTF-16, so letters outside the local code page survive.
    if (Status saved = context_.Catalog.Export(setup, chosen->Path.toStdU16String()); !saved) {
        ReportFileError(context_.Prompts, saved.Error());
    }
}

void SetupListFrm::ImportSetup()
{
    FileRequest request;
    request.Title = QStringLiteral("Import Setup");
    request.Filter = SetupFilter;
    request.Bracket = ModalBracket::None;
    const std::optional<FileChoice> chosen = context_.Prompts.OpenFile(request);
    if (!chosen) {
        return;
    }
    const Result<ImportReport> imported = context_.Catalog.Import(chosen->Path.toStdU16String());
    if (!imported) {
        ReportFileError(context_.Prompts, imported.Error());
        return;
    }
    // The list is refilled before the message below, so the imported setup is already visible
    // while the box is open.
    RefreshSetupList();
    // The import itself has succeeded at this point; the box only tells how many checks were left
    // out, for example "2 file check(s) of the imported setup ...".
    if (imported->DroppedChecks > 0) {
        context_.Prompts.Message(
            QStringLiteral("%1 file check(s) of the imported setup named files outside the simulator's folder and "
                           "were left out.")
                .arg(imported->DroppedChecks),
            MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Import Setup"), ModalBracket::None);
    }
}

void SetupListFrm::DeleteSetup()
{
    const std::size_t setup = SelectedSetup();
    if (setup == 0 || setup > context_.Catalog.Setups().Count()) {
        return;
    }
    const Status deleted = context_.Catalog.Delete(setup);
    // Done whether or not the deletion succeeded, and before the error box, so the rows match the
    // catalog in both cases. Keys are positions in the catalog, so after a deletion they have to
    // be built anew.
    RefreshSetupList();
    if (!deleted) {
        ReportFileError(context_.Prompts, deleted.Error());
    }
}

void SetupListFrm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The owner is told only when the close was accepted, and as the last step, so nothing here
    // touches the window after the callback.
    if (event->isAccepted() && onClosed) {
        onClosed();
    }
}
