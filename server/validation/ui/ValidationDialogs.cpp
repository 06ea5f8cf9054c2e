/*
 * Holds two dialogs of the validation: one to choose a setup, and one that lists a player's
 * verification errors and copies or saves them. The chooser leaves a setup number in
 * SelectedSetup, where 0 stands for no choice. The error window is filled by SetErrorsList, which
 * keeps both the player's reference and the record it showed; the copy and save commands look the
 * player up again and fall back on that record.
 */
#include "server/validation/ui/ValidationDialogs.h"

#include "appkit/Clock.h"
#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"
#include "common/AtomicFile.h"
#include "common/TextUtil.h"
#include "server/validation/ErrorListText.h"
#include "server/validation/ui/SetupWindowContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item data role for a row's key; here the letter comes first, such as "s3" for setup 3.
constexpr int KeyRole = Qt::UserRole;

// The pictures of the two picture buttons: a floppy disk and two sheets of a list.
QIcon SaveIcon()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(QColor(50, 90, 170));
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 2, 2);
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(QColor(20, 40, 90));
    p.drawRect(QRectF(6.5, 11.5, 7, 6));
    return QIcon(pixmap);
}

QIcon CopyIcon()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // The second sheet is painted after the first and covers part of it, which makes them look
    // stacked.
    for (const QPointF corner : {QPointF(2.5, 2.5), QPointF(7.5, 6.5)}) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(corner, QSizeF(10, 12)));
        for (int line = 0; line < 3; ++line) {
            // Three lines, 3 pixels apart: on the second sheet, with its top at 6.5, they lie at
            // 10, 13 and 16, above its lower edge at 18.5.
            const qreal y = corner.y() + 3.5 + line * 3;
            p.drawLine(QPointF(corner.x() + 2, y), QPointF(corner.x() + 8, y));
        }
    }
    return QIcon(pixmap);
}

} // namespace

// Returns an index into the picture array of SLForm: 4 gives 1, 2 gives 2 and any other code gives
// 3. Slot 0 of that array is an empty icon, so the two must be changed together.
std::int16_t SetupIcon(std::int32_t curSet)
{
    if (curSet == 4) {
        return 1;
    }
    if (curSet == 2) {
        return 2;
    }
    return 3;
}

// ---- setup chooser ----

SLForm::SLForm(const OneBasedList<SetupInfo>& setups, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SLForm"));
    setWindowTitle(QStringLiteral("Setup List"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    lblSelectA = new QLabel(QStringLiteral("Select a setup to verify against."), this);
    lblSelectA->setObjectName(QStringLiteral("lblSelectA"));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderHidden(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setMinimumSize(260, 160);
    Command1 = NamedButton(QStringLiteral("OK"), "Command1", this);
    Command1->setDefault(true);
    cmdCancel = NamedButton(QStringLiteral("Cancel"), "cmdCancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSelectA);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);

    // ImageList1: 1 Falcon BMS, 2 FreeFalcon, 3 any other code.
    const QIcon images[] = {QIcon(), QIcon(DrawSetupPicture(SetupPicture::BmsSetup)),
                            QIcon(DrawSetupPicture(SetupPicture::FreeFalconSetup)),
                            QIcon(DrawSetupPicture(SetupPicture::OtherSetup))};
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        auto* row = new QTreeWidgetItem(ListView1, QStringList{ToQString(setups[i].Name)});
        // The key carries the one-based setup number, which the OK handler reads back by dropping
        // the first character: "s2" gives 2.
        row->setData(0, KeyRole, QStringLiteral("s%1").arg(i));
        row->setIcon(0, images[SetupIcon(setups[i].CurSet)]);
    }
    // An empty catalog still shows one row. Its key "s0" makes OK return 0, the same result as
    // Cancel.
    if (ListView1->topLevelItemCount() == 0) {
        auto* row = new QTreeWidgetItem(ListView1, QStringList{QStringLiteral("No setups found!")});
        row->setData(0, KeyRole, QStringLiteral("s0"));
    }
    ListView1->setCurrentItem(ListView1->topLevelItem(0));

    connect(Command1, &QPushButton::clicked, this, [this] {
        const QTreeWidgetItem* row = ListView1->currentItem();
        const QString key = row != nullptr ? row->data(0, KeyRole).toString() : QStringLiteral("s0");
        // Set before accept, so the number is in place when the dialog reports its result.
        SelectedSetup = key == QStringLiteral("s0") ? 0 : key.mid(1).toInt();
        accept();
    });
    // A double click goes through the OK button, so both ways of choosing share one handler.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, Command1, &QPushButton::click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        SelectedSetup = 0;
        reject();
    });
}

// ---- verification error window ----

PLErrorForm::PLErrorForm(const ValidatorChannel& channel, Prompter& prompts, const Clock& clock, QWidget* parent)
    : QDialog(parent), channel_(channel), prompts_(prompts), clock_(clock)
{
    // The channel, prompter and clock are kept for later commands, so they must outlive this
    // window.
    setObjectName(QStringLiteral("PLErrorForm"));
    setWindowTitle(QStringLiteral("Verification Errors"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setMinimumSize(460, 200);
    cmdSaveText = NamedButton(QString(), "cmdSaveText", this);
    cmdSaveText->setToolTip(QStringLiteral("Save error list to text file."));
    // The two picture buttons have no text, so the tooltip also serves as the name that screen
    // readers announce.
    cmdSaveText->setAccessibleName(cmdSaveText->toolTip());
    cmdSaveText->setIcon(SaveIcon());
    cmdCopytoClipboard = NamedButton(QString(), "cmdCopytoClipboard", this);
    cmdCopytoClipboard->setToolTip(QStringLiteral("Copy error list to Clipboard"));
    cmdCopytoClipboard->setAccessibleName(cmdCopytoClipboard->toolTip());
    cmdCopytoClipboard->setIcon(CopyIcon());
    for (QPushButton* picture : {cmdSaveText, cmdCopytoClipboard}) {
        picture->setIconSize(QSize(20, 20));
        picture->setFixedSize(32, 28);
    }
    Command1 = NamedButton(QStringLiteral("Close"), "Command1", this);
    Command1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSaveText);
    buttons->addWidget(cmdCopytoClipboard);
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List1);
    layout->addLayout(buttons);

    connect(cmdCopytoClipboard, &QPushButton::clicked, this, &PLErrorForm::CopyToClipboard);
    connect(cmdSaveText, &QPushButton::clicked, this, &PLErrorForm::SaveText);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

// Shows the errors of one player. The old record and lines are dropped before the lookup result is
// tested, so an unknown player leaves an empty list and not the previous player's errors.
void PLErrorForm::SetErrorsList(const PlayerRef& ref)
{
    ref_ = ref;
    const std::size_t k = channel_.FindPlayer(ref);
    shown_.reset();
    List1->clear();
    if (k == 0) {
        return;
    }
    // Kept so that Player still has a record to give when the channel no longer finds this player.
    shown_ = channel_.PlayerRecords()[k];
    setWindowTitle(ToQString(ErrorWindowCaption(*shown_)));
    for (const std::string& line : ErrorWindowLines(*shown_, channel_.Setups())) {
        List1->addItem(ToQString(line));
    }
}

// Prefers the channel's present record over the one shown, so copied or saved text can be newer
// than the lines in the list. The result is empty only if neither exists.
std::optional<PlayerRecord> PLErrorForm::Player() const
{
    if (const std::size_t k = channel_.FindPlayer(ref_); k != 0) {
        return channel_.PlayerRecords()[k];
    }
    return shown_;
}

std::string PLErrorForm::ClipboardText() const
{
    const std::optional<PlayerRecord> player = Player();
    // The creation stamp is taken at the moment of the call, in the format of the default locale;
    // without a player the text is empty.
    return player ? ErrorListClipboardText(*player, CreatedStamp(clock_.Now(), QLocale())) : std::string();
}

std::string PLErrorForm::FileText() const
{
    const std::optional<PlayerRecord> player = Player();
    return player ? ErrorListFileText(*player, CreatedStamp(clock_.Now(), QLocale())) : std::string();
}

void PLErrorForm::CopyToClipboard()
{
    // Leaves the clipboard as it is when there is no player, instead of replacing its content with
    // an empty text.
    if (!Player()) {
        return;
    }
    QGuiApplication::clipboard()->setText(ToQString(ClipboardText()));
}

void PLErrorForm::SaveText()
{
    // This record only supplies the proposed file name. FileText looks the player up again after
    // the dialog, so the file holds the state at the time of writing.
    const std::optional<PlayerRecord> player = Player();
    if (!player) {
        return;
    }
    FileRequest request;
    request.Title = QStringLiteral("Save error list");
    request.Filter = QStringLiteral("Text files (*.txt)|*.txt|Al Files (*.*)|*.*");
    // A player's name can hold characters that a file name cannot, so it is passed through
    // SanitizeFileName before the ending is added.
    request.FileName = ToQString(SanitizeFileName(player->Name) + ".txt");
    request.Bracket = ModalBracket::None;
    const std::optional<FileChoice> chosen = prompts_.SaveFile(request);
    if (!chosen) {
        return;
    }
    // Cancelling the dialog ends silently above, but a failed write is reported, so the operator
    // knows that the list was not saved.
    if (Status written = WriteFileAtomic(std::filesystem::path(chosen->Path.toStdU16String()), FileText()); !written) {
        ReportFileError(prompts_, written.Error());
    }
}
