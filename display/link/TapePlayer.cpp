/*
 * Opens a tape, finds where each frame starts, and shows frames one at a time through the host.
 * LoadPath runs Open and IndexFrames, which fill header_, frameCount_ and frameOffsets_; after
 * that Tick, ScrollTo and Stop all go through ShowRecPoint, which reads the frame from disk by its
 * offsets and hands it on to be applied. mode_ and loading_ decide which calls have an effect:
 * while a tape is being indexed the host may process events, and the playback calls then return at
 * once. The host owns the real timer; timerOn_ and intervalMs_ mirror what it was told.
 */
#include "display/link/TapePlayer.h"

#include "common/ByteReader.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "display/link/TapeTime.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979;
// Bytes read at a time while indexing.
constexpr qint64 IndexChunk = 1 << 20;

// The numbers shown in the error box. ErrFileNotFound stands for any failure to open the file,
// with the system's own text as the description.
constexpr int ErrFileNotFound = RunTimeErrorNumber::FileNotFound;
constexpr int ErrPastEnd = RunTimeErrorNumber::InputPastEnd;
constexpr int ErrBadRecord = RunTimeErrorNumber::SubscriptOutOfRange;

std::string CorruptText(int number, const std::string& text)
{
    return "The file you opened is not valid, it is corrupted or another general error occured.\r\nERROR NUMBER: " +
           std::to_string(number) + "\r\nERROR DESC: " + text;
}

} // namespace

// A gap of 1000 ms at factor 8 gives 125, and at 256 gives 3.90625, so 4. A zero or negative gap
// ends at 1, and a factor below 1 counts as 1, which also rules out a division by zero.
std::int32_t PlaybackIntervalMs(std::int64_t gapMs, std::int32_t playSpeed)
{
    // A damaged tape may date a frame weeks before the one it follows: clamped before it becomes a whole
    // number, so that any gap gives a valid interval.
    const double interval = RoundHalfEven(static_cast<double>(gapMs) / std::max<std::int32_t>(playSpeed, 1));
    return static_cast<std::int32_t>(
        std::clamp(interval, 1.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Keeps the scroll bar's maximum below 32767: 32766 frames give scale 1, 32767 give 2 and a
// maximum of 16383, and 100000 give 4 and a maximum of 25000.
std::int32_t TapeScrollScale(std::int32_t frameCount)
{
    return std::max<std::int32_t>(frameCount, 0) / 32767 + 1;
}

std::int32_t TapeScrollMax(std::int32_t frameCount)
{
    return std::max<std::int32_t>(1, std::max<std::int32_t>(frameCount, 0) / TapeScrollScale(frameCount));
}

void ApplyTapeFrame(LinkData& link, const TapeFrame& frame, double bullsX, double bullsY, double theaterSize,
                    std::int32_t aiColor)
{
    // Must run before link.AIPlots is replaced below, as it works from the plots shown until now.
    IncreasePlotHistories(link.AITrail, link.AIPlots, aiColor);

    OneBasedList<AIPlot> plots;
    for (const AIPlot& recorded : frame.AI) {
        AIPlot a;
        a.Name = recorded.Name;
        a.Value = recorded.Value;
        a.Bearing = recorded.Bearing;
        a.Range = recorded.Range;
        // Placed from the current bullseye as a live report is; the recorded position is not used.
        const double b = a.Bearing * Pi / 180.0;
        const double d = a.Range * 1.852;
        // With bearing 90 and range 10, d is 18.52: MapX is bullsX + 18.52 and MapY is theaterSize
        // - bullsY. With bearing 0 the 18.52 is taken off MapY instead, since MapY shrinks towards
        // the north.
        a.MapX = static_cast<float>(bullsX + std::sin(b) * d);
        a.MapY = static_cast<float>((theaterSize - bullsY) - std::cos(b) * d);
        a.Hostile = IsFriendlyName(a.Name, link.FriendlyList) ? 0 : 1;
        plots.Add(std::move(a));
    }
    link.AIPlots = std::move(plots);

    // The old list is kept aside for the user's display choices and the first-frame marker in its
    // slot 0; link.Clients is filled again at the end.
    const OneBasedList<ClientPlot> outgoing = std::move(link.Clients);
    const bool firstFrame = outgoing.At(0).DisplayName == "First_Time";
    OneBasedList<ClientPlot> clients;
    for (std::size_t i = 1; i <= frame.Clients.Count(); ++i) {
        const ClientPlot& r = frame.Clients[i];
        ClientPlot c;
        c.Reserved1 = r.Reserved1;
        c.Reserved2 = r.Reserved2;
        c.Name = r.Name;
        c.Alt = r.Alt;
        c.SlotId = r.SlotId;
        c.PrevPos = r.PrevPos;
        // The history comes complete from the tape, so a jump to another frame shows the right
        // dots, whereas the AI trail grows from whatever was shown before.
        c.History = r.History;
        c.IP = r.IP;
        c.ID = r.ID;
        c.Status = r.Status;
        // Defaults also go to a client without a previous position and to a slot the old list did
        // not have: with 2 clients before and 3 now, the third becomes "Airplane3". The count is
        // tested before outgoing[i] is read in the other branch.
        if (firstFrame || r.PrevPos.empty() || i > outgoing.Count()) {
            c.DisplayName = "Airplane" + std::to_string(i);
            c.Color = 0;
            c.LabelVisible = true;
            c.ShowAllHistory = false;
            c.Visible = true;
        } else {
            const ClientPlot& o = outgoing[i];
            c.DisplayName = o.DisplayName;
            c.Color = o.Color;
            c.LabelVisible = o.LabelVisible;
            c.ShowAllHistory = o.ShowAllHistory;
            c.Visible = o.Visible;
        }
        c.X = r.X;
        c.Y = r.Y;
        c.Speed = r.Speed;
        clients.Add(std::move(c));
    }
    // The marker must not live on in slot 0, or the next frame would reset the display choices
    // again.
    clients.At(0).DisplayName.clear();
    link.Clients = std::move(clients);
    // The selection of the clients window is an index: it cannot point past the new list.
    if (link.SelectedPlot < 0 || static_cast<std::size_t>(link.SelectedPlot) > link.Clients.Count()) {
        link.SelectedPlot = 0;
    }
}

TapeControls TapePlayer::Controls() const
{
    TapeControls c;
    if (loading_) {
        // Nothing that seeks, plays or opens another tape runs while the frames are being indexed.
        c.Load = false;
        return c;
    }
    switch (mode_) {
    case Mode::NoTape:
        c.Load = !recording_;
        break;
    case Mode::Stopped:
        c.Load = false;
        c.Close = c.Play = c.Scroll = true;
        break;
    case Mode::Playing:
        c.Load = false;
        c.Close = c.Pause = c.Stop = c.Scroll = true;
        break;
    case Mode::Paused:
        c.Load = false;
        c.Close = c.Play = c.Stop = c.Scroll = true;
        break;
    }
    return c;
}

void TapePlayer::SetRecording(bool recording)
{
    recording_ = recording;
    host_.StateChanged();
}

void TapePlayer::LoadFile()
{
    // Asks the host as well as recording_. LoadPath tests its own flags again, so a change while
    // the dialog was open still counts.
    if (recording_ || host_.TapeBeingRecorded() || loading_ || mode_ != Mode::NoTape) {
        return;
    }
    const std::optional<std::filesystem::path> path = host_.ChooseTapeFile();
    if (!path) {
        // A cancelled dialog: no message, only the return to the state without a tape.
        FailLoad(std::nullopt, false);
        return;
    }
    LoadPath(*path);
}

void TapePlayer::LoadPath(const std::filesystem::path& path)
{
    if (recording_ || loading_ || mode_ != Mode::NoTape) {
        return;
    }
    bool bullsMoved = false;
    // Set before the host is told, so that Controls() offers nothing during the load, and cleared
    // before FailLoad.
    loading_ = true;
    fileLabel_ = FromFsPath(path.filename());
    host_.StateChanged();
    const std::optional<LoadError> error = Open(path, bullsMoved);
    loading_ = false;
    if (error) {
        FailLoad(error, bullsMoved);
    }
    // Open handled the wrong magic and the empty tape itself.
    if (!file_.isOpen()) {
        host_.StateChanged();
        return;
    }

    // Reached only once the tape is fully indexed, so a failed load leaves the server connection
    // alone.
    if (host_.Connected()) {
        host_.EndConnection();
    }
    // ShowRecPoint does nothing in NoTape and divides by scrollScale_, so the mode and the scale
    // have to be set before it is called below.
    mode_ = Mode::Stopped;
    ShowTimeLabels(header_.StartDate);
    host_.SetConnectionMenuEnabled(false);
    host_.SetCycleMs(header_.CycleMs);
    scrollScale_ = TapeScrollScale(frameCount_);
    scrollMax_ = TapeScrollMax(frameCount_);
    // Must come before frame 1 is applied: ApplyTapeFrame then gives every client slot its
    // defaults instead of the choices made for other plots.
    host_.MarkFirstFrame();
    currentFrame_ = 1;
    ShowRecPoint(currentFrame_);
    host_.StateChanged();
}

// An error is returned for LoadPath to pass to FailLoad, which closes the file. An empty result
// means either success, with file_ left open, or a case already reported here, with file_ closed;
// the caller tells them apart by file_.isOpen(). bullsMoved says whether the bullseye has to be
// put back.
std::optional<TapePlayer::LoadError> TapePlayer::Open(const std::filesystem::path& path, bool& bullsMoved)
{
    file_.setFileName(QString::fromStdU16String(path.u16string()));
    if (!file_.open(QIODevice::ReadOnly)) {
        return LoadError{ErrFileNotFound, file_.errorString().toStdString()};
    }
    const QByteArray magic = file_.read(static_cast<qint64>(TapeMagic.size()));
    if (!HasTapeMagic(std::string_view(magic.constData(), static_cast<std::size_t>(magic.size()))) ||
        magic.size() != static_cast<qsizetype>(TapeMagic.size())) {
        file_.close();
        host_.ShowCritical(TapeWrongFormatTitle, "The file you opened is not valid or it was created with a "
                                                 "previous version of Kestrav.");
        BackToNoTape();
        return std::nullopt;
    }
    // Leaves the file at byte 41, where IndexFrames begins.
    const QByteArray fields = file_.read(static_cast<qint64>(TapeHeaderSize - TapeMagic.size()));
    ByteReader in(std::string_view(fields.constData(), static_cast<std::size_t>(fields.size())));
    TapeHeader header;
    if (!DecodeTapeHeaderFields(in, header)) {
        return LoadError{ErrPastEnd, "Input past end of file"};
    }
    // Refused before header_ and the bullseye change, so there is nothing to put back.
    if (header.FrameCount < 0) {
        return LoadError{ErrBadRecord, "The tape header counts " + std::to_string(header.FrameCount) + " frames"};
    }
    header_ = header;
    frameCount_ = header.FrameCount;
    host_.DisableBullsAction(false);
    host_.ReloadBulls(header.BullsX, header.BullsY);
    bullsMoved = true;

    // No error is returned here, so FailLoad will not run: the file and the bullseye are put right
    // on the spot.
    if (frameCount_ == 0) {
        currentFrame_ = 0;
        scrollValue_ = 1;
        file_.close();
        host_.ReloadBulls();
        host_.DisableBullsAction(true);
        host_.ShowInfo("Info...", "The tape file is empty...");
        BackToNoTape();
        return std::nullopt;
    }
    return IndexFrames();
}

// Decodes every frame once to learn its length, keeping only the offsets. The file is read in
// chunks into buffer; bufferStart is the file offset of the buffer's first byte and pos the start
// of the next frame within it, so their sum is that frame's place in the file.
std::optional<TapePlayer::LoadError> TapePlayer::IndexFrames()
{
    // Slot 0 is a filler, so that frame n is found at index n.
    frameOffsets_.assign(1, 0);
    host_.SetLoadingProgress(0);
    host_.ShowLoadingPanel(true);
    std::string buffer;
    std::int64_t bufferStart = static_cast<std::int64_t>(TapeHeaderSize);
    std::size_t pos = 0;
    int shownPercent = 0;
    TapeFrame frame;
    for (std::int32_t n = 1; n <= frameCount_; ++n) {
        frameOffsets_.push_back(bufferStart + static_cast<std::int64_t>(pos));
        for (;;) {
            ByteReader in(std::string_view(buffer).substr(pos));
            // A failure may only mean that the frame is cut off by the end of the buffer, so it
            // becomes an error only when the file has no more to give.
            if (DecodeTapeFrame(in, frame)) {
                pos += in.Position();
                break;
            }
            if (file_.atEnd()) {
                host_.ShowLoadingPanel(false);
                return LoadError{ErrPastEnd, "Frame " + std::to_string(n) + " of " + std::to_string(frameCount_) +
                                                 ": " + in.Error()};
            }
            // The frame runs past what has been read: keep its bytes and read on.
            buffer.erase(0, pos);
            // Moves on by as much as was erased, which keeps bufferStart + pos, and so the offset
            // already stored for this frame, unchanged.
            bufferStart += static_cast<std::int64_t>(pos);
            pos = 0;
            // Reads at least as much as is already held. A frame larger than a chunk thus doubles
            // the buffer each time, and few fresh starts of its decoding are needed.
            const QByteArray more = file_.read(std::max<qint64>(IndexChunk, static_cast<qint64>(buffer.size())));
            if (more.isEmpty()) {
                host_.ShowLoadingPanel(false);
                return LoadError{ErrPastEnd, file_.errorString().toStdString()};
            }
            buffer.append(more.constData(), static_cast<std::size_t>(more.size()));
        }
        // Widened first, as n * 100 overflows 32 bits above some 21 million frames.
        const int percent = static_cast<int>(static_cast<std::int64_t>(n) * 100 / frameCount_);
        if (percent != shownPercent) {
            shownPercent = percent;
            host_.SetLoadingProgress(percent);
        }
        host_.ProcessEvents();
    }
    // One more offset, the end of the last frame: ReadFrame takes a frame's size from the offset
    // that follows it.
    frameOffsets_.push_back(bufferStart + static_cast<std::int64_t>(pos));
    host_.ShowLoadingPanel(false);
    return std::nullopt;
}

// Cleans up after a load at whatever point it stopped. Without an error no box is shown, and the
// file may never have been opened.
void TapePlayer::FailLoad(const std::optional<LoadError>& error, bool bullsMoved)
{
    if (error) {
        host_.ShowCritical(TapeWrongFormatTitle, CorruptText(error->Number, error->Description));
    }
    if (file_.isOpen()) {
        file_.close();
    }
    host_.ShowLoadingPanel(false);
    if (bullsMoved) {
        host_.ReloadBulls();
        host_.DisableBullsAction(true);
    }
    BackToNoTape();
}

// Resets the player alone. Unlike CloseFile it leaves the plots and the connection menu as they
// are, since a load that fails has not touched them.
void TapePlayer::BackToNoTape()
{
    SetTimerOn(false);
    mode_ = Mode::NoTape;
    fileLabel_ = TapeNoFileText;
    frameCount_ = 0;
    currentFrame_ = 0;
    frameOffsets_.clear();
    host_.StateChanged();
}

bool TapePlayer::ReadFrame(std::int32_t n, TapeFrame& frame)
{
    // Frame n needs slot n + 1 as well: 3 frames make 5 slots, 0 to 4, and frame 3 uses the last
    // two.
    if (n < 1 || n > frameCount_ || static_cast<std::size_t>(n) + 1 >= frameOffsets_.size()) {
        return false;
    }
    const std::int64_t start = frameOffsets_[static_cast<std::size_t>(n)];
    const std::int64_t size = frameOffsets_[static_cast<std::size_t>(n) + 1] - start;
    if (!file_.seek(start)) {
        return false;
    }
    const QByteArray bytes = file_.read(size);
    if (bytes.size() != size) {
        return false;
    }
    ByteReader in(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The frame must fill its indexed bytes exactly; anything left over means the file no longer
    // matches the index.
    return DecodeTapeFrame(in, frame) && in.AtEnd();
}

void TapePlayer::ShowRecPoint(std::int32_t n)
{
    if (mode_ == Mode::NoTape) {
        return;
    }
    TapeFrame frame;
    if (!ReadFrame(n, frame)) {
        // The file changed under the player since it was indexed.
        host_.ShowCritical(TapeWrongFormatTitle,
                           CorruptText(ErrPastEnd, "Frame " + std::to_string(n) + " can no longer be read"));
        CloseFile();
        return;
    }
    // The last frame, a time of 0 or a gap that cannot be worked out leaves the earlier value. A
    // running timer is not changed here: the gap takes effect at the next Play or
    // SetSpeedExponent.
    if (n < frameCount_) {
        TapeFrame next;
        if (frame.Time != 0 && ReadFrame(n + 1, next)) {
            if (const std::optional<std::int64_t> gap = TapeGapMs(frame.Time, next.Time)) {
                gapToNextMs_ = *gap;
            }
        }
    }
    // Tick goes on from this number, so playback continues from a position picked with the scroll
    // bar.
    currentFrame_ = n;
    ShowTimeLabels(frame.Time);
    host_.ApplyTapeFrame(frame);
    // At scale 4, frame 10 gives 2; frames 1 to 3 would give 0 and are raised to the bar's minimum
    // of 1.
    scrollValue_ = std::max<std::int32_t>(1, n / scrollScale_);
    host_.StateChanged();
}

void TapePlayer::ShowTimeLabels(double days)
{
    dateLabel_ = TapeDateText(days);
    timeLabel_ = TapeTimeText(days);
}

void TapePlayer::SetTimerOn(bool on)
{
    timerOn_ = on;
    host_.SetTimer(on, intervalMs_);
}

void TapePlayer::Play()
{
    if (loading_ || (mode_ != Mode::Stopped && mode_ != Mode::Paused)) {
        return;
    }
    // Worked out before SetTimerOn, which passes intervalMs_ to the host.
    intervalMs_ = PlaybackIntervalMs(gapToNextMs_, playSpeed_);
    mode_ = Mode::Playing;
    SetTimerOn(true);
    host_.StateChanged();
}

void TapePlayer::Pause()
{
    if (loading_ || mode_ != Mode::Playing) {
        return;
    }
    SetTimerOn(false);
    mode_ = Mode::Paused;
    host_.StateChanged();
}

// Goes back to frame 1 and shows it, from any mode with a tape. Tick also ends here after the last
// frame.
void TapePlayer::Stop()
{
    if (loading_ || mode_ == Mode::NoTape) {
        return;
    }
    SetTimerOn(false);
    mode_ = Mode::Stopped;
    currentFrame_ = 1;
    // The header as indexed: the frame count stays the one the offsets were built for.
    host_.SetCycleMs(header_.CycleMs);
    ShowTimeLabels(header_.StartDate);
    scrollValue_ = 1;
    ShowRecPoint(currentFrame_);
}

void TapePlayer::Tick()
{
    // A tick that arrives after Pause or Stop is ignored.
    if (!timerOn_ || mode_ != Mode::Playing) {
        return;
    }
    if (currentFrame_ + 1 <= frameCount_) {
        ShowRecPoint(currentFrame_ + 1);
    } else {
        Stop();
    }
}

void TapePlayer::ScrollTo(std::int32_t value)
{
    if (loading_ || mode_ == Mode::NoTape) {
        return;
    }
    // The reverse of the division in ShowRecPoint: at scale 4, position 25000 is frame 100000 and
    // position 1 is frame 4.
    const std::int64_t frame = static_cast<std::int64_t>(std::clamp(value, 1, scrollMax_)) * scrollScale_;
    ShowRecPoint(static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 1, frameCount_)));
}

void TapePlayer::SetSpeedExponent(int k)
{
    // The clamp keeps the factor between 1 and 256; k = 3 gives 8.
    playSpeed_ = std::int32_t{1} << std::clamp(k, 0, 8);
    intervalMs_ = PlaybackIntervalMs(gapToNextMs_, playSpeed_);
    if (timerOn_) {
        // Off and on again: the count starts over with the new interval.
        host_.SetTimer(false, intervalMs_);
        host_.SetTimer(true, intervalMs_);
    }
    host_.StateChanged();
}

// Also called by ShowRecPoint when a frame can no longer be read. The timer goes off first, and
// mode_ is NoTape before the bullseye is reloaded, so a host that asks TapeLoaded() at that point
// is told false.
void TapePlayer::CloseFile()
{
    if (loading_ || mode_ == Mode::NoTape) {
        return;
    }
    SetTimerOn(false);
    if (file_.isOpen()) {
        file_.close();
    }
    mode_ = Mode::NoTape;
    currentFrame_ = 0;
    frameCount_ = 0;
    frameOffsets_.clear();
    fileLabel_ = TapeNoFileText;
    dateLabel_.clear();
    timeLabel_.clear();
    scrollValue_ = 1;
    host_.SetConnectionMenuEnabled(true);
    host_.ClearPlots();
    host_.ReloadBulls();
    host_.DisableBullsAction(true);
    host_.StateChanged();
}
