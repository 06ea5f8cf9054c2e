/*
 * Puts the tape recorder and tape player behind one Qt window. Clicks, scrolling, slider changes
 * and timer ticks go into the player. The player and the recorder answer by calling the private
 * host methods, which pass the work to the program, the prompter or the panel. The player's state
 * stays in the player: StateChanged reads it back and repaints the panel from it. Those calls can
 * arrive while an earlier one is still running, so two flags separate the deck's own updates and
 * ticks in progress from new input.
 */
#include "display/link/ui/TapeDeck.h"

#include "appkit/Clock.h"
#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/FileUtil.h"
#include "display/theaters/TheaterServices.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// k is the exponent of a power of two: 0 gives "x1", 3 gives "x8" and 8, the slider's upper end,
// gives "x256".
QString SpeedTip(int k)
{
    return QStringLiteral("x") + QString::number(1 << k);
}

} // namespace

TapePlayerPanel::TapePlayerPanel(QWidget* parent)
    : QWidget(parent), Command1(new QPushButton(QStringLiteral("Load File"), this)),
      Command6(new QPushButton(QStringLiteral("Close File"), this)),
      Command2(new QPushButton(QString(QChar(0x25B6)), this)), Command3(new QPushButton(QStringLiteral("II"), this)),
      Command5(new QPushButton(QString(QChar(0x25A0)), this)), Label2(new QLabel(QStringLiteral("No File"), this)),
      Label3(new QLabel(this)), Label4(new QLabel(this)), HScroll1(new QScrollBar(Qt::Horizontal, this)),
      Frame1(new QGroupBox(QStringLiteral("Current Speed: x1"), this)), Slider1(new QSlider(Qt::Horizontal, Frame1))
{
    setObjectName(QStringLiteral("RecFrmContent"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command6->setObjectName(QStringLiteral("Command6"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3->setObjectName(QStringLiteral("Command3"));
    Command5->setObjectName(QStringLiteral("Command5"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4->setObjectName(QStringLiteral("Label4"));
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Command2->setAccessibleName(QStringLiteral("Play"));
    Command3->setAccessibleName(QStringLiteral("Pause"));
    Command5->setAccessibleName(QStringLiteral("Stop"));

    // The bar counts from 1. StateChanged never asks for a maximum below 1, because Qt would then
    // pull this minimum down as well.
    HScroll1->setMinimum(1);
    HScroll1->setMaximum(1);
    HScroll1->setValue(1);
    // The slider holds the exponent and not the speed itself, so nine positions cover x1 to x256.
    Slider1->setRange(0, 8);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(2);
    Slider1->setTickInterval(1);
    Slider1->setTickPosition(QSlider::TicksBelow);
    // The speed follows the slider when it is let go; while it is dragged only the tooltip follows.
    Slider1->setTracking(false);
    Slider1->setToolTip(SpeedTip(0));

    auto* speed = new QVBoxLayout(Frame1);
    speed->addWidget(Slider1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    // Six columns let rows of two widgets (three columns each) and rows of three (two columns
    // each) share one grid.
    grid->addWidget(Command1, 0, 0, 1, 3);
    grid->addWidget(Command6, 0, 3, 1, 3);
    grid->addWidget(Label2, 1, 0, 1, 6);
    grid->addWidget(Label3, 2, 0, 1, 3);
    grid->addWidget(Label4, 2, 3, 1, 3);
    grid->addWidget(Command2, 3, 0, 1, 2);
    grid->addWidget(Command3, 3, 2, 1, 2);
    grid->addWidget(Command5, 3, 4, 1, 2);
    grid->addWidget(HScroll1, 4, 0, 1, 6);
    grid->addWidget(Frame1, 5, 0, 1, 6);
}

// The recorder and the player are built before panel_ and timer_, so neither may call back into
// the deck from its constructor. The casts to the host interfaces are possible here because the
// private bases are accessible inside the class.
TapeDeck::TapeDeck(TapeProgram& program, Prompter& prompts, const Clock& clock, std::filesystem::path appPath,
                   QWidget* panelParent)
    : program_(program), prompts_(prompts), appPath_(std::move(appPath)),
      recorder_(static_cast<TapeRecorderHost&>(*this), clock), player_(static_cast<TapePlayerHost&>(*this)),
      panel_(new TapePlayerPanel(panelParent))
{
    setObjectName(QStringLiteral("TapeDeck"));
    // The panel is fitted in only when the parent has no layout yet. A parent that brings its own
    // layout has to place the panel itself.
    if (panelParent != nullptr && panelParent->layout() == nullptr) {
        auto* fill = new QVBoxLayout(panelParent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(panel_);
    }
    timer_.setObjectName(QStringLiteral("Timer1"));
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A frame that cannot be read shows a box; the ticks that come while it is up wait for it.
        if (ticking_) {
            // This tick is dropped, not queued, so no burst of frames follows once the box is
            // closed.
            return;
        }
        ticking_ = true;
        player_.Tick();
        ticking_ = false;
    });
    connect(panel_->Command1, &QPushButton::clicked, this, [this] {
        // Indexing the tape lets events run: a quit waits until the tape is loaded or refused.
        const ApplicationEnd::Hold loading = HoldStep(prompts_.Host());
        // The hold above lives until the end of this handler, so it covers the whole load, with
        // the file dialog and any error box.
        player_.LoadFile();
    });
    connect(panel_->Command2, &QPushButton::clicked, this, [this] { player_.Play(); });
    connect(panel_->Command3, &QPushButton::clicked, this, [this] { player_.Pause(); });
    connect(panel_->Command5, &QPushButton::clicked, this, [this] { player_.Stop(); });
    connect(panel_->Command6, &QPushButton::clicked, this, [this] { player_.CloseFile(); });
    // valueChanged fires for the user's scrolling and also when StateChanged sets the bar. Without
    // the flag each refresh would come back as a seek.
    connect(panel_->HScroll1, &QScrollBar::valueChanged, this, [this](int value) {
        if (!refreshing_) {
            player_.ScrollTo(value);
        }
    });
    // With tracking off, a drag to position 3 shows "x8" here while the speed stays as it was.
    // Letting go raises valueChanged, which passes 3 to the player.
    connect(panel_->Slider1, &QSlider::sliderMoved, this, [this](int k) { panel_->Slider1->setToolTip(SpeedTip(k)); });
    connect(panel_->Slider1, &QSlider::valueChanged, this, [this](int k) {
        panel_->Slider1->setToolTip(SpeedTip(k));
        player_.SetSpeedExponent(k);
    });
    // The first paint comes last because it needs the panel and a complete player.
    StateChanged();
}

// A recording still running is closed with the recorder: its header already counts every frame written.
TapeDeck::~TapeDeck() = default;

// Does nothing when a recording is already running or there is no connection, so a repeated
// command cannot start a second tape. The cycle time and bullseye are those of the moment of the
// start. The theater's size is fetched only because Bullseye returns all three.
void TapeDeck::RecordingStart()
{
    if (recorder_.Recording() || !program_.Connected()) {
        return;
    }
    double x = 0;
    double y = 0;
    double size = 0;
    program_.Bullseye(x, y, size);
    recorder_.RecordingStart(appPath_, program_.Link().CycleMs, x, y);
}

// Unlike the start, this has no guard of its own. It tells the recorder whether the link is still
// up, since a recording can also end because the connection closed.
void TapeDeck::RecordingEnd()
{
    recorder_.RecordingEnd(program_.Connected());
}

void TapeDeck::ComputeRecData()
{
    recorder_.ComputeRecData(program_.Link());
}

// A cancelled dialog and an empty path both come back as nullopt, so the player has one case to
// test. Paths cross between Qt and the standard library as UTF-16, which keeps names outside ASCII
// intact.
std::optional<std::filesystem::path> TapeDeck::ChooseTapeFile()
{
    FileRequest request;
    request.Title = QStringLiteral("Open Tape File...");
    request.Filter = QStringLiteral("Tape Files (*.tap)|*.tap");
    request.InitialFolder = QString::fromStdU16String((appPath_ / "TAPES").u16string());
    request.Bracket = ModalBracket::HideAndFlag;
    const std::optional<FileChoice> choice = prompts_.OpenFile(request);
    if (!choice || choice->Path.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(choice->Path.toStdU16String());
}

// The host interface gives the title first and the prompter takes the text first, so the two
// change places here and in ShowInfo.
void TapeDeck::ShowCritical(const std::string& title, const std::string& text)
{
    prompts_.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Critical, ToQString(title));
}

void TapeDeck::ShowInfo(const std::string& title, const std::string& text)
{
    prompts_.Message(ToQString(text), MsgButtons::Ok, MsgIcon::None, ToQString(title));
}

// Theaters() may be a wrapper and not the theaters themselves: TapeHookup returns itself there, to
// remember the tape's bullseye before passing the call on.
void TapeDeck::ReloadBulls(double xKm, double yKm)
{
    program_.Theaters().ReloadBulls(xKm, yKm);
}

void TapeDeck::ReloadBulls()
{
    program_.Theaters().ReloadBulls();
}

void TapeDeck::DisableBullsAction(bool flag)
{
    program_.Theaters().DisableBullsAction(flag);
}

void TapeDeck::ShowLoadingPanel(bool show)
{
    program_.ShowLoadingPanel(show);
}

void TapeDeck::SetLoadingProgress(int percent)
{
    program_.SetLoadingProgress(percent);
}

// Clicks and timeouts may be delivered before this returns, so the calling code has to be in a
// state that bears them.
void TapeDeck::ProcessEvents()
{
    QCoreApplication::processEvents();
}

bool TapeDeck::Connected()
{
    return program_.Connected();
}

void TapeDeck::EndConnection()
{
    program_.EndConnection();
}

void TapeDeck::SetConnectionMenuEnabled(bool enabled)
{
    program_.SetConnectionMenuEnabled(enabled);
}

// This is the same field that RecordingStart reads, so a value set by the player stays in the link
// until something replaces it.
void TapeDeck::SetCycleMs(std::int32_t cycleMs)
{
    program_.Link().CycleMs = cycleMs;
}

// The mark is kept in the link's own data, as the name of client slot 0, and not in a flag of the
// deck.
void TapeDeck::MarkFirstFrame()
{
    program_.Link().Clients.At(0).DisplayName = "First_Time";
}

// The bullseye is asked for anew with each frame, so a change between two frames takes effect at
// once. The leading :: below is needed because this method hides the free function of the same
// name, and without it the call would look for a member.
void TapeDeck::ApplyTapeFrame(const TapeFrame& frame)
{
    double x = 0;
    double y = 0;
    double size = 0;
    program_.Bullseye(x, y, size);
    ::ApplyTapeFrame(program_.Link(), frame, x, y, size, program_.AIColor());
    // Has to follow the update of the lists, since the views it refreshes show what the lists now
    // hold.
    program_.PlotsChanged();
}

void TapeDeck::ClearPlots()
{
    program_.ClearPlots();
}

// Stopping first makes "off" and "on with another interval" one path. The interval is ignored when
// on is false.
void TapeDeck::SetTimer(bool on, std::int32_t intervalMs)
{
    timer_.stop();
    if (on) {
        timer_.start(intervalMs);
    }
}

// Repaints everything from the player in one go, so the player need not say what changed. The
// speed slider is left alone: only the frame's title follows the player's speed.
void TapeDeck::StateChanged()
{
    const TapeControls c = player_.Controls();
    panel_->Command1->setEnabled(c.Load);
    panel_->Command6->setEnabled(c.Close);
    panel_->Command2->setEnabled(c.Play);
    panel_->Command3->setEnabled(c.Pause);
    panel_->Command5->setEnabled(c.Stop);
    panel_->HScroll1->setEnabled(c.Scroll);
    panel_->Label2->setText(ToQString(player_.FileLabel()));
    panel_->Label3->setText(ToQString(player_.DateLabel()));
    panel_->Label4->setText(ToQString(player_.TimeLabel()));
    panel_->Frame1->setTitle(ToQString(player_.SpeedCaption()));
    // Moving the bar to the frame shown is no seek.
    refreshing_ = true;
    // The maximum goes first because setValue clamps to the current range: with an old maximum of
    // 1, a value of 200 would end up as 1. Lowering the maximum can move the value too, which is
    // why the flag is already up.
    panel_->HScroll1->setMaximum(std::max(1, player_.ScrollMax()));
    panel_->HScroll1->setValue(player_.ScrollValue());
    refreshing_ = false;
}

// The recorder speaks of the Load button and the player of recording, hence the negation: false
// here means that a recording runs. The button itself is set from the player's Controls in
// StateChanged.
void TapeDeck::SetLoadFileEnabled(bool enabled)
{
    player_.SetRecording(!enabled);
}

void TapeDeck::SetRecordMenus(bool startEnabled, bool stopEnabled)
{
    program_.SetRecordMenus(startEnabled, stopEnabled);
}

void TapeDeck::ShowRecordingLight(bool recording)
{
    program_.ShowRecordingLight(recording);
}

void TapeDeck::RecordingFailed(const std::string& message)
{
    // The recorder has let the tape go already. A failed frame is written from the socket's read handler
    // and the end of a recording from its close handler: the box opens from the event loop, never inside
    // them, since its nested loop may delete the socket under them.
    QMetaObject::invokeMethod(
        this,
        [this, text = ToQString(message)] {
            // The text was converted when the call was queued, because the message reference need
            // not outlive RecordingFailed. With the deck as context object, Qt drops the call if
            // the deck is destroyed first.
            prompts_.Message(text, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error"));
        },
        Qt::QueuedConnection);
}
