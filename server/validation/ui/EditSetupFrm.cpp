/*
 * Lets the operator choose the theater, configuration entries and files that make up one setup,
 * and stores them as check lines. InitData must run first: it finds the installation for the
 * setup's kind and fills the rows, the folder tree and the selection from it. Ticks in the file
 * list go into selection_, which outlives the list as it is refilled for each folder shown, and
 * filling_ keeps the handlers quiet while code changes the widgets. OK copies the choices,
 * computes one checksum per event-loop pass and then replaces the setup in the catalog; a failure
 * leaves the editor open.
 */
#include "server/validation/ui/EditSetupFrm.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

namespace {

// Holds a different text in each tree: "c" and a one-based entry number in the configuration list,
// the simulator's own path with backslashes in the folder tree.
constexpr int KeyRole = Qt::UserRole;
// Holds the folder's path on the host file system, which is what the directory listing needs; the
// simulator's path under KeyRole cannot be opened directly.
constexpr int PathRole = Qt::UserRole + 1;
// 4350 twips at 15 twips per pixel.
constexpr int FileColumnWidth = 4350 / 15;
// Folders deeper than this are not listed (a loop of links cannot make the tree endless).
constexpr int MaxFolderDepth = 64;

// Both conversions go through UTF-16, the form QString holds, so a path stored in a tree item can
// be turned back by FsPath.
QString FsText(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path FsPath(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

// The entries of a folder of one kind, in name order without regard to case.
std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder, bool folders)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // The error_code forms keep this from throwing on a folder that cannot be read: such a folder
    // gives an empty list, and an error part way ends the loop with the entries found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        // Both tests follow links, so a link to a folder counts as a folder. Anything that is
        // neither a folder nor a regular file, such as a link whose target is gone, is in neither
        // list.
        if (folders ? isFolder : (!isFolder && it->is_regular_file(typeError))) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return Cp1252Lower(FromFsPath(a.filename())) < Cp1252Lower(FromFsPath(b.filename()));
    });
    return found;
}

void SetBold(QTreeWidgetItem* item, bool bold)
{
    for (int column = 0; column < item->columnCount(); ++column) {
        QFont font = item->font(column);
        // Setting a font raises itemChanged, and for a configuration row that leads back through
        // CfgTicked into this function. Skipping columns that already have the wanted weight is
        // what ends that recursion.
        if (font.bold() != bold) {
            font.setBold(bold);
            item->setFont(column, font);
        }
    }
}

// The frame comes back hidden and owned by its parent. The callers put it in no layout, so
// PlaceOverlay is free to set its position over other widgets.
QGroupBox* WaitFrame(const QString& text, const char* frameName, const char* labelName, QLabel** label, QWidget* parent)
{
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(QLatin1String(frameName));
    // Without its own background the widgets beneath would show through the message.
    frame->setAutoFillBackground(true);
    *label = new QLabel(text, frame);
    (*label)->setObjectName(QLatin1String(labelName));
    (*label)->setAlignment(Qt::AlignCenter);
    QFont font = (*label)->font();
    font.setBold(true);
    (*label)->setFont(font);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(*label);
    frame->hide();
    return frame;
}

} // namespace

EditSetupFrm::EditSetupFrm(SetupWindowContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context))
{
    setObjectName(QStringLiteral("EditSetupFrm"));
    setWindowTitle(QStringLiteral("Setup Details"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);

    lblSetupName = new QLabel(QStringLiteral("Setup Name:"), this);
    lblSetupName->setObjectName(QStringLiteral("lblSetupName"));
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    chkVerifyActive = new QCheckBox(QStringLiteral("Verify Active Theater"), this);
    chkVerifyActive->setObjectName(QStringLiteral("chkVerifyActive"));
    ComTheaters = new QComboBox(this);
    ComTheaters->setObjectName(QStringLiteral("ComTheaters"));
    ComTheaters->setMinimumContentsLength(20);
    ComTheaters->setEnabled(false);

    FraConfigValues = new QGroupBox(QStringLiteral("Config Values"), this);
    FraConfigValues->setObjectName(QStringLiteral("FraConfigValues"));
    ListCFG = new QTreeWidget(FraConfigValues);
    ListCFG->setObjectName(QStringLiteral("ListCFG"));
    ListCFG->setHeaderLabels({QStringLiteral("Config Entry"), QStringLiteral("Value")});
    ListCFG->setRootIsDecorated(false);
    ListCFG->setUniformRowHeights(true);
    ListCFG->setColumnWidth(0, 210);
    chkSelectAllCFG = new QCheckBox(QStringLiteral("Select all"), FraConfigValues);
    chkSelectAllCFG->setObjectName(QStringLiteral("chkSelectAllCFG"));
    auto* config = new QVBoxLayout(FraConfigValues);
    config->addWidget(ListCFG);
    config->addWidget(chkSelectAllCFG);

    FraFiles = new QGroupBox(QStringLiteral("Files"), this);
    FraFiles->setObjectName(QStringLiteral("FraFiles"));
    FolderView = new QTreeWidget(FraFiles);
    FolderView->setObjectName(QStringLiteral("FolderView"));
    FolderView->setHeaderHidden(true);
    FileView = new QTreeWidget(FraFiles);
    FileView->setObjectName(QStringLiteral("FileView"));
    FileView->setHeaderLabels({QStringLiteral("FileName")});
    FileView->setRootIsDecorated(false);
    FileView->setUniformRowHeights(true);
    chkSelectAllFiles = new QCheckBox(QStringLiteral("Select all"), FraFiles);
    chkSelectAllFiles->setObjectName(QStringLiteral("chkSelectAllFiles"));
    chkExpandAll = new QCheckBox(QStringLiteral("Expand All"), FraFiles);
    chkExpandAll->setObjectName(QStringLiteral("chkExpandAll"));
    lblFilesSelected = new QLabel(QStringLiteral("0 files selected"), FraFiles);
    lblFilesSelected->setObjectName(QStringLiteral("lblFilesSelected"));
    FraRefreshing = WaitFrame(QStringLiteral("Refreshing..... Please Wait"), "FraRefreshing", "lblRefredhingPlease",
                              &lblRefredhingPlease, FraFiles);
    auto* files = new QGridLayout(FraFiles);
    files->addWidget(FolderView, 0, 0);
    files->addWidget(FileView, 0, 1, 1, 2);
    files->addWidget(chkExpandAll, 1, 0);
    files->addWidget(chkSelectAllFiles, 1, 1);
    files->addWidget(lblFilesSelected, 1, 2, Qt::AlignRight);
    files->setColumnStretch(0, 2);
    files->setColumnStretch(1, 2);
    files->setColumnStretch(2, 1);

    cmdOK = NamedButton(QStringLiteral("OK"), "cmdOK", this);
    cmdCancel = NamedButton(QStringLiteral("Cancel"), "cmdCancel", this);
    Frame1 = WaitFrame(QStringLiteral("PLEASE WAIT, CALCULATING SETUP LIST..."), "Frame1", "lblPLEASEWAIT",
                       &lblPLEASEWAIT, this);

    auto* top = new QGridLayout;
    top->addWidget(lblSetupName, 0, 0);
    top->addWidget(txtName, 0, 1);
    top->addWidget(chkVerifyActive, 1, 0);
    top->addWidget(ComTheaters, 1, 1, Qt::AlignLeft);
    top->setColumnStretch(1, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(FraConfigValues, 2);
    middle->addWidget(FraFiles, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(1000, 560);

    // toggled also fires when code changes the box, so the list of theaters follows InitData as
    // well as the operator.
    connect(chkVerifyActive, &QCheckBox::toggled, ComTheaters, &QWidget::setEnabled);
    connect(ListCFG, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { CfgTicked(row); });
    connect(FileView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { FileTicked(row); });
    // A click lists the folder again even when it is already the current one, which picks up files
    // that have changed on disk. The currentItemChanged handler below covers moves made with the
    // keyboard.
    connect(FolderView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { ShowFolder(node); });
    connect(FolderView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        // filling_ is on when ShowFolder itself moves the current item; without this test it would
        // be entered a second time. The node is null when the tree is left with no current item.
        if (!filling_ && node != nullptr) {
            ShowFolder(node);
        }
    });
    folderIcon_ = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon closed = folderIcon_;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    connect(FolderView, &QTreeWidget::itemExpanded, this, [this, open](QTreeWidgetItem* node) {
        // The root keeps the drive icon that InitData gives it; only the folders below switch
        // between open and closed.
        if (node != FolderView->topLevelItem(0)) {
            node->setIcon(0, open);
        }
    });
    connect(FolderView, &QTreeWidget::itemCollapsed, this, [this, closed](QTreeWidgetItem* node) {
        if (node != FolderView->topLevelItem(0)) {
            node->setIcon(0, closed);
        }
    });
    // clicked fires for the operator's own action and not for setChecked, so code can change these
    // boxes without ticking rows or expanding the tree.
    connect(chkSelectAllFiles, &QCheckBox::clicked, this, &EditSetupFrm::SelectAllFiles);
    connect(chkSelectAllCFG, &QCheckBox::clicked, this, &EditSetupFrm::SelectAllCfg);
    connect(chkExpandAll, &QCheckBox::clicked, this, &EditSetupFrm::ExpandAll);
    connect(cmdOK, &QPushButton::clicked, this, &EditSetupFrm::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

// The number is one-based. Out of range, the call changes nothing, so in a new editor editedSetup_
// stays 0 and Ok does nothing.
void EditSetupFrm::InitData(std::size_t n)
{
    const OneBasedList<SetupInfo>& setups = context_.Catalog.Setups();
    if (n < 1 || n > setups.Count()) {
        return;
    }
    const SetupInfo& setup = setups[n];
    editedSetup_ = n;
    curSet_ = setup.CurSet;
    txtName->setText(ToQString(setup.Name));
    ComTheaters->clear();

    // Stays null for a setup of any other kind. The base folder is then empty, the lists have no
    // entries from an installation, and no problem is reported for their absence.
    const SimInstall* install = nullptr;
    std::string cfgFile;
    if (setup.CurSet == SetupFreeFalcon) {
        install = &context_.Installs.Falcon4Install;
        cfgFile = install->BaseDir + "FalconSP.cfg";
    } else if (setup.CurSet == SetupBms) {
        install = &context_.Installs.BmsInstall;
        cfgFile = install->BaseDir + "user\\config\\falcon bms.cfg";
    }
    baseFolder_ = install != nullptr ? install->BaseDir : std::string();
    // Folder keys are made by appending to this text, so it must end with a backslash unless it is
    // empty: "C:\Sim" becomes "C:\Sim\", and a subfolder "data" then gets "C:\Sim\data\".
    if (!baseFolder_.empty() && !baseFolder_.ends_with('\\')) {
        baseFolder_.push_back('\\');
    }
    baseFs_ = baseFolder_.empty() ? std::filesystem::path() : context_.SimFiles.ToFsPath(baseFolder_);
    if (install != nullptr) {
        for (const SimTheaterDef& theater : install->Theaters) {
            ComTheaters->addItem(ToQString(theater.Name));
        }
    }

    // The configuration entries.
    filling_ = true;
    cfgEntries_.Clear();
    ListCFG->clear();
    // Problems are gathered and shown in one box at the end, so a missing configuration file does
    // not keep the folders and files from loading.
    std::string problems;
    if (install != nullptr) {
        const std::filesystem::path cfg = context_.SimFiles.FindFile(cfgFile);
        Result<OneBasedList<CfgEntry>> read =
            cfg.empty() ? Result<OneBasedList<CfgEntry>>::Fail("The configuration file " + cfgFile + " was not found.")
                        : LoadCfgFile(cfg);
        if (read) {
            cfgEntries_ = std::move(read).Value();
        } else {
            problems += read.Error() + "\n";
        }
    }
    for (std::size_t i = 1; i <= cfgEntries_.Count(); ++i) {
        CfgEntry& entry = cfgEntries_[i];
        auto* row = new QTreeWidgetItem(ListCFG, QStringList{ToQString(entry.Key), ToQString(entry.Value)});
        // CfgTicked finds the entry again through this key: row 3 carries "c3", and dropping the
        // first character gives index 3.
        row->setData(0, KeyRole, QStringLiteral("c%1").arg(i));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        entry.Ticked = IsCfgEntryInSetup(setup, entry.Key);
        row->setCheckState(0, entry.Ticked ? Qt::Checked : Qt::Unchecked);
        SetBold(row, entry.Ticked);
    }

    // The folder tree of the base folder.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paints at once, because the folder walk below keeps the event loop from running until it is
    // done.
    repaint();
    FolderView->clear();
    auto* root = new QTreeWidgetItem(FolderView, QStringList{ToQString(baseFolder_)});
    root->setData(0, KeyRole, ToQString(baseFolder_));
    root->setData(0, PathRole, FsText(baseFs_));
    root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    std::error_code error;
    if (!baseFs_.empty() && std::filesystem::is_directory(baseFs_, error)) {
        AddSubFolders(baseFs_, root, 0);
    } else if (install != nullptr) {
        problems += "The simulator's folder " + baseFolder_ + " was not found.\n";
    }
    root->setExpanded(true);

    // The files of the setup that are still there, and the theater it verifies.
    selection_.Clear();
    if (!baseFs_.empty()) {
        for (const std::string& file : ExistingChecksumFiles(setup, baseFs_)) {
            selection_.Select(file);
        }
    }
    const std::optional<std::string> theater = VerifiedTheater(setup);
    if (theater) {
        int index = ComTheaters->findText(ToQString(*theater));
        // A theater the installation does not list is added to the box, so that pressing OK
        // without touching it keeps the theater the setup already verifies.
        if (index < 0) {
            ComTheaters->addItem(ToQString(*theater));
            index = ComTheaters->count() - 1;
        }
        ComTheaters->setCurrentIndex(index);
    }
    chkVerifyActive->setChecked(theater.has_value());
    // setChecked raises toggled only when the state changes, so the enabled state is also set
    // directly.
    ComTheaters->setEnabled(theater.has_value());
    filling_ = false;

    // The bold marks depend on the selection, so they are set only now that it is complete. Going
    // through the whole tree also covers folders that are still collapsed.
    for (QTreeWidgetItemIterator it(FolderView); *it != nullptr; ++it) {
        UpdateNode(*it);
    }
    FolderView->setCurrentItem(root);
    ShowFolder(root);
    QApplication::restoreOverrideCursor();
    ShowCount();

    if (!problems.empty()) {
        // Each problem ends with a line break; this drops the last one. The box comes after the
        // wait cursor has been restored, so the operator does not answer it under that cursor.
        problems.pop_back();
        context_.Prompts.Message(ToQString(problems), MsgButtons::Ok, MsgIcon::Exclamation,
                                 QStringLiteral("Setup Details"), ModalBracket::None);
    }
}

// Builds the tree depth first. Each child's key is the parent's key plus its name and a backslash,
// so the parent must have its key before this is called. InitData starts at depth 0, and a call at
// depth 64 adds nothing.
void EditSetupFrm::AddSubFolders(const std::filesystem::path& folder, QTreeWidgetItem* node, int depth)
{
    if (depth >= MaxFolderDepth) {
        return;
    }
    const std::string key = FromQString(node->data(0, KeyRole).toString());
    for (const std::filesystem::path& sub : Entries(folder, true)) {
        const std::string name = FromFsPath(sub.filename());
        auto* child = new QTreeWidgetItem(node, QStringList{ToQString(name)});
        child->setData(0, KeyRole, ToQString(key + name + "\\"));
        child->setData(0, PathRole, FsText(sub));
        child->setIcon(0, folderIcon_);
        // A linked folder is listed but not walked into: a link back up would never end.
        std::error_code error;
        if (!std::filesystem::is_symlink(sub, error)) {
            AddSubFolders(sub, child, depth + 1);
        }
    }
}

// Walks the whole tree and compares keys without regard to case, as Windows paths do. A nonempty
// folder must end with a backslash to match. Gives null when the folder is not in the tree.
QTreeWidgetItem* EditSetupFrm::FolderNode(const std::string& relativeFolder) const
{
    const QString key = ToQString(baseFolder_ + relativeFolder);
    for (QTreeWidgetItemIterator it(FolderView); *it != nullptr; ++it) {
        if ((*it)->data(0, KeyRole).toString().compare(key, Qt::CaseInsensitive) == 0) {
            return *it;
        }
    }
    return nullptr;
}

// A folder is bold while the selection counts at least one file for it, so unticking the last one
// makes it plain again.
void EditSetupFrm::UpdateNode(QTreeWidgetItem* node)
{
    const std::string folder = RelativePath(baseFolder_, FromQString(node->data(0, KeyRole).toString()));
    SetBold(node, selection_.CountIn(folder) != 0);
}

void EditSetupFrm::ShowCount()
{
    lblFilesSelected->setText(QStringLiteral("%1 files selected").arg(selection_.Files().Count()));
}

// A null node is ignored, which lets ExpandAll pass on whatever the current item is.
void EditSetupFrm::ShowFolder(QTreeWidgetItem* node)
{
    if (node == nullptr) {
        return;
    }
    if (FolderView->currentItem() != node) {
        // Keeps the currentItemChanged handler from calling back in here. The flag is cleared
        // afterwards, not restored, so this must not be called in the middle of another fill;
        // InitData clears it before its own call.
        filling_ = true;
        FolderView->setCurrentItem(node);
        filling_ = false;
    }
    // Must be set before the list is filled: FillFileList puts this folder in front of each name
    // to look up its tick.
    currentFolder_ = RelativePath(baseFolder_, FromQString(node->data(0, KeyRole).toString()));
    FillFileList(node);
}

// Centres the overlay on the other widget. The overlay's parent must be that widget or one that
// contains it, or the position cannot be mapped.
void EditSetupFrm::PlaceOverlay(QWidget* overlay, const QWidget* over)
{
    // The overlay is at least as wide as the covered widget, up to 360 pixels: with a size hint of
    // 200, a widget 300 wide gives 300 and one 800 wide gives 360. A wider hint is kept.
    const QSize size = overlay->sizeHint().expandedTo(QSize(std::min(over->width(), 360), 0));
    const QPoint centre = over->mapTo(overlay->parentWidget(), over->rect().center());
    overlay->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    overlay->show();
    overlay->raise();
}

void EditSetupFrm::FillFileList(QTreeWidgetItem* node)
{
    // Placed before the list is hidden, while the list still has the geometry the overlay is
    // centred on.
    PlaceOverlay(FraRefreshing, FileView);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FileView->hide();
    // The listing runs without returning to the event loop, so the message has to be painted now
    // to be seen at all.
    FraRefreshing->repaint();

    // Setting a row's check state raises itemChanged; without the flag FileTicked would take the
    // rows being filled for ticks by the operator.
    filling_ = true;
    FileView->clear();
    const QFileIconProvider icons;
    // The icon provider is asked once per suffix in each listing: after "a.DDS", the file "b.dds"
    // reuses its icon. Files without a suffix share the entry of the empty text.
    std::map<QString, QIcon> bySuffix;
    const std::filesystem::path folder = FsPath(node->data(0, PathRole).toString());
    // The path is empty when the setup has no base folder; the list then stays empty.
    if (!folder.empty()) {
        for (const std::filesystem::path& file : Entries(folder, false)) {
            const std::string name = FromFsPath(file.filename());
            const QFileInfo info(FsText(file));
            auto icon = bySuffix.find(info.suffix().toLower());
            if (icon == bySuffix.end()) {
                icon = bySuffix.emplace(info.suffix().toLower(), icons.icon(info)).first;
            }
            auto* row = new QTreeWidgetItem(FileView, QStringList{ToQString(name)});
            row->setIcon(0, icon->second.isNull() ? windowIcon() : icon->second);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            // The tick comes from selection_, not from the old rows, so choices made in a folder
            // are there again when the operator returns to it.
            row->setCheckState(0, selection_.IsSelected(currentFolder_ + name) ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;

    FileView->show();
    FraRefreshing->hide();
    QApplication::restoreOverrideCursor();
}

// Runs for a tick by the operator and for each row that SelectAllFiles changes. The selection
// holds paths relative to the base folder, so the name is joined to the folder being shown.
void EditSetupFrm::FileTicked(QTreeWidgetItem* row)
{
    if (filling_) {
        return;
    }
    FileView->setColumnWidth(0, FileColumnWidth);
    const std::string relative = currentFolder_ + FromQString(row->text(0));
    if (row->checkState(0) == Qt::Checked) {
        // itemChanged reports any change to a row, so a file that is already selected must not be
        // added again.
        if (!selection_.IsSelected(relative)) {
            selection_.Select(relative);
        }
    } else {
        selection_.Unselect(relative);
    }
    // ShowFolder sets the current node and currentFolder_ together, so this is the node whose
    // count has just changed.
    if (QTreeWidgetItem* node = FolderView->currentItem()) {
        UpdateNode(node);
    }
    ShowCount();
}

void EditSetupFrm::CfgTicked(QTreeWidgetItem* row)
{
    if (filling_) {
        return;
    }
    const bool ticked = row->checkState(0) == Qt::Checked;
    // Raises itemChanged again and re-enters this method for the same row. The nested call finds
    // the fonts already set and ends, having stored the same tick.
    SetBold(row, ticked);
    const std::size_t index = row->data(0, KeyRole).toString().mid(1).toULongLong();
    // A key that is not a number reads as 0, which this range test rejects along with an index
    // past the end.
    if (index >= 1 && index <= cfgEntries_.Count()) {
        cfgEntries_[index].Ticked = ticked;
    }
}

// Covers only the rows of the folder being shown. filling_ stays off, so each change goes through
// FileTicked and updates the selection, the bold mark and the count.
void EditSetupFrm::SelectAllFiles(bool tick)
{
    for (int i = 0; i < FileView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FileView->topLevelItem(i);
        if ((row->checkState(0) == Qt::Checked) != tick) {
            row->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void EditSetupFrm::SelectAllCfg(bool tick)
{
    // Only the ticks change: the rows keep their font and their entries' flags.
    filling_ = true;
    // OK reads the check states of the rows, so these ticks count although CfgTicked does not run
    // for them.
    for (int i = 0; i < ListCFG->topLevelItemCount(); ++i) {
        ListCFG->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void EditSetupFrm::ExpandAll(bool expand)
{
    if (expand) {
        FolderView->expandAll();
    } else {
        FolderView->collapseAll();
    }
    ShowFolder(FolderView->currentItem());
}

// Starts the calculation and returns; ChecksumNext does the rest from timer passes. A second press
// while it runs does nothing, nor does a press before InitData has loaded a setup.
void EditSetupFrm::Ok()
{
    if (calculating_ || editedSetup_ == 0) {
        return;
    }
    calculating_ = true;
    // The calculation runs over several passes of the event loop; a quit meanwhile waits until the setup is
    // stored (or the calculation has failed and said so).
    calculation_ = HoldStep(context_.Prompts.Host());
    // With both buttons off the close box still works, so closeEvent checks calculating_ as well.
    cmdOK->setEnabled(false);
    cmdCancel->setEnabled(false);
    PlaceOverlay(Frame1, this);
    Frame1->repaint();

    // Name and choices are copied now, because the event loop runs between checksums and the
    // operator can still change the widgets. What is stored is what stood there when OK was
    // pressed.
    name_ = FromQString(txtName->text());
    choices_ = SetupChoices{};
    choices_.CurSet = curSet_;
    choices_.VerifyTheater = chkVerifyActive->isChecked();
    choices_.Theater = FromQString(ComTheaters->currentText());
    for (int i = 0; i < ListCFG->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListCFG->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) {
            choices_.Config.push_back(CfgEntry{FromQString(row->text(0)), FromQString(row->text(1)), true});
        }
    }
    choices_.Files = selection_.Files();
    // The number of checksums is also the progress counter, so results left by an earlier failed
    // attempt must go.
    checksums_.clear();
    // One file per pass of the event loop: the window stays painted and the server serves its peers.
    QTimer::singleShot(0, this, &EditSetupFrm::ChecksumNext);
}

// Must be called before EndCalculation, which would otherwise release the hold before it could be
// handed to the box.
void EditSetupFrm::ReportFileErrorLater(const std::string& description)
{
    // The calculation runs in timer handlers and the window may be closed while the box is up: the box
    // opens from the event loop, on the application object, which outlives every window. The calculation's
    // hold on the program's end goes with it: a quit asked for meanwhile ends after the box.
    auto calculation = std::make_shared<ApplicationEnd::Hold>(std::move(calculation_));
    // Copied here, as the editor may be gone when the box opens. It is the name in the catalog,
    // not the one being typed.
    const std::string setup = context_.Catalog.Setups()[editedSetup_].Name;
    QMetaObject::invokeMethod(
        qApp,
        [&prompts = context_.Prompts, tell = context_.TellNotSaved, setup, description, calculation] {
            ReportFileError(prompts, description);
            // With a quit asked for (before the box, or while it was up) the end closes the editor as by its
            // Cancel: the edit the user confirmed with OK is lost, which the end must say, as the box may
            // have been answered at once.
            const ApplicationEnd* end = prompts.Host() != nullptr ? prompts.Host()->End() : nullptr;
            if (end != nullptr && end->Requested() && tell) {
                tell("The changes to the setup \"" + setup + "\" were not saved: the server was ending.\n" +
                     description);
            }
            // Released last, so the program's end waits for the box and also for the notice about
            // the lost changes.
            calculation->Release();
        },
        Qt::QueuedConnection);
}

// Does one step per call, chosen by how many checksums exist. With three files, the calls at sizes
// 0, 1 and 2 take files 1, 2 and 3, and the fourth call stores the setup. With no files the first
// call stores it.
void EditSetupFrm::ChecksumNext()
{
    if (checksums_.size() < choices_.Files.Count()) {
        const std::string& file = choices_.Files[checksums_.size() + 1];
        Result<std::string> sum = ChecksumBelow(context_.Checksums, baseFs_, file);
        // One unreadable file stops the whole calculation with nothing stored. The editor stays
        // open with its choices, so the operator can untick the file and press OK again.
        if (!sum) {
            ReportFileErrorLater("The checksum of " + file + " could not be computed: " + sum.Error());
            EndCalculation();
            return;
        }
        checksums_.push_back(std::move(sum).Value());
        // The window is the timer's context object, so a pending step is dropped if the window is
        // destroyed.
        QTimer::singleShot(0, this, &EditSetupFrm::ChecksumNext);
        return;
    }
    // The checksums were appended in the order of choices_.Files, so the first belongs to the
    // first file and so on; BuildSetupLines receives both lists.
    const Status stored = context_.Catalog.Replace(editedSetup_, name_, BuildSetupLines(choices_, checksums_));
    if (!stored) {
        ReportFileErrorLater(stored.Error());
        EndCalculation();
        return;
    }
    // Has to come before close(), because closeEvent refuses to close while calculating_ is set.
    EndCalculation();
    close();
    // close() has already run onClosed by now, so that callback must not delete the editor on the
    // spot: onSaved is still read from it here.
    if (onSaved) {
        onSaved();
    }
}

// Used on success and on failure alike, so the buttons, the overlay and the hold return to their
// idle state on every way out of the calculation.
void EditSetupFrm::EndCalculation()
{
    calculating_ = false;
    calculation_.Release();
    Frame1->hide();
    cmdOK->setEnabled(true);
    cmdCancel->setEnabled(true);
}

void EditSetupFrm::closeEvent(QCloseEvent* event)
{
    if (calculating_) {
        // Closing now would hide the editor while its timer steps went on and stored the setup.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // onClosed runs only for a close that was accepted, so a refused one does not tell the owner
    // that the window has gone.
    if (event->isAccepted() && onClosed) {
        onClosed();
    }
}
