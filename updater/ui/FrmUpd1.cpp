#include "updater/ui/FrmUpd1.h"

#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"
#include "common/TextUtil.h"
#include "updater/core/UpdaterConfig.h"
#include "updater/core/UpdaterRun.h"
#include "updater/ui/frmDispTxt.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Gives a row the height of its message wrapped at the width of the list's column: a tree view asks for a row's
// size without a width, and the style then measures every message as one line.
class WrappedLines : public QStyledItemDelegate {
public:
    explicit WrappedLines(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem measured(option);
        measured.rect = QRect(0, 0, view_->columnWidth(index.column()), QWIDGETSIZE_MAX);
        return QStyledItemDelegate::sizeHint(measured, index);
    }

private:
    QTreeView* view_;
};

} // namespace

QString UpdaterCaption()
{
    return QStringLiteral("Tarnbel Updater v") + QString::fromStdString(VersionText(PellwickVersion));
}

FrmUpd1::FrmUpd1(UpdaterRun& run) : run_(run)
{
    setObjectName(QStringLiteral("FrmUpd1"));
    setWindowTitle(UpdaterCaption());
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    setFixedSize(500, 264);

    cmdOfflineUpdate = new QPushButton(QStringLiteral("Offline Update..."), this);
    cmdOfflineUpdate->setObjectName(QStringLiteral("cmdOfflineUpdate"));
    cmdOfflineUpdate->setGeometry(8, 16, 105, 24);

    cmdCheckFor = new QPushButton(QStringLiteral("Check For Update"), this);
    cmdCheckFor->setObjectName(QStringLiteral("cmdCheckFor"));
    cmdCheckFor->setGeometry(352, 16, 137, 24);

    lblDownloadProgress = new QLabel(this);
    lblDownloadProgress->setObjectName(QStringLiteral("lblDownloadProgress"));
    lblDownloadProgress->setGeometry(47, 48, 406, 16);
    lblDownloadProgress->setAlignment(Qt::AlignCenter);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 64, 481, 25);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(200, 88, 81, 24);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(0, 120, 497, 137);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Msg")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A message longer than the list is wide goes on in further lines of its row rather than being cut.
    ListView1->setWordWrap(true);
    ListView1->setItemDelegate(new WrappedLines(ListView1));
    ListView1->setTextElideMode(Qt::ElideNone);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ShowDownloadProgress(false);

    connect(cmdOfflineUpdate, &QPushButton::clicked, this, [this] { run_.OfflineUpdate(); });
    connect(cmdCheckFor, &QPushButton::clicked, this, [this] { run_.CheckUpdate(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { run_.CancelDownload(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { run_.ShowDetails(FromQString(item->text(0))); });
}

FrmUpd1::~FrmUpd1() = default;

void FrmUpd1::ShowWindow()
{
    show();
}

bool FrmUpd1::WindowShown() const
{
    return isVisible();
}

void FrmUpd1::AddMsg(const std::string& line)
{
    // A line may carry what the site or a package sent: it is shown as text. The line break of an error line stays.
    auto* item = new QTreeWidgetItem(ListView1, {ToQString(PrintableText(line, MaxShownLineChars, "\r\n"))});
    ListView1->scrollToItem(item);
}

void FrmUpd1::SetCheckEnabled(bool enabled)
{
    cmdCheckFor->setEnabled(enabled);
}

void FrmUpd1::ShowDownloadProgress(bool visible)
{
    lblDownloadProgress->setVisible(visible);
    ProgressBar1->setVisible(visible);
    cmdCancel->setVisible(visible);
}

void FrmUpd1::SetDownloadProgress(int percent, const std::string& label)
{
    ProgressBar1->setValue(percent);
    lblDownloadProgress->setText(ToQString(label));
}

Status FrmUpd1::ShowTextFile(const std::filesystem::path& file)
{
    frmDispTxt viewer(this);
    viewer_ = &viewer;
    if (Status opened = viewer.OpenTxtFile(file); !opened) {
        return opened;
    }
    // A quit asked for while the viewer is up closes it, as it closes a box.
    ApplicationEnd* end = run_.ProgramEnd();
    const ApplicationEnd::Hold box = end != nullptr ? end->HoldLoop(&viewer) : ApplicationEnd::Hold();
    viewer.exec();
    return {};
}

void FrmUpd1::CloseWindows()
{
    unloading_ = true;
    if (viewer_ != nullptr) {
        viewer_->reject();
    }
    close();
}

void FrmUpd1::closeEvent(QCloseEvent* event)
{
    // The close box asks for the end; the window goes when the run has ended, which may be at once.
    if (!unloading_) {
        run_.Quit(QuitFrom::User);
    }
    event->setAccepted(unloading_);
}
