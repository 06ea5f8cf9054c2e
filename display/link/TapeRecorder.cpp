/*
 * Writes an air picture tape through a TapeSink that exists just while a recording runs, so sink_
 * being set is the recording state. RecordingStart picks a free name, has the opener create the
 * file and puts down a header with no frames. ComputeRecData then appends a frame and rewrites the
 * counts in the header, in that order. RecordingEnd closes the tape, and a failed write goes to
 * Abandon, which closes it too and reports the reason to the host.
 */
#include "display/link/TapeRecorder.h"

#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "common/SaveGate.h"
#include "display/link/TapeFile.h"
#include "display/link/TapeTime.h"

#include <QFile>
#include <QString>

#include <system_error>

namespace {

// Names tried for one second before giving up: the first without a number, then "_2" onwards.
constexpr int NameAttempts = 100;

// Owns the file: destroying the sink closes it, which is how the recorder ends a tape.
class FileTapeSink : public TapeSink {
public:
    explicit FileTapeSink(const std::filesystem::path& path) : file_(QString::fromStdU16String(path.u16string())) {}

    // NewOnly makes the open fail when the file exists, so a tape that appeared after the exists
    // check is not overwritten.
    bool Open() { return file_.open(QIODevice::ReadWrite | QIODevice::NewOnly); }

    // The seek to the end is needed because WriteAt leaves the position inside the header; without
    // it the next frame would overwrite the start of the tape.
    bool Append(std::string_view bytes) override { return file_.seek(file_.size()) && WriteAll(bytes); }
    bool WriteAt(std::uint64_t position, std::string_view bytes) override
    {
        return file_.seek(static_cast<qint64>(position)) && WriteAll(bytes);
    }
    bool Flush() override { return file_.flush(); }
    std::string Error() const override { return file_.errorString().toStdString(); }

private:
    bool WriteAll(std::string_view bytes)
    {
        const auto size = static_cast<qint64>(bytes.size());
        // A short write counts as a failure, as does the -1 that QFile returns on an error.
        return file_.write(bytes.data(), size) == size;
    }

    QFile file_;
};

std::string PathText(const std::filesystem::path& path)
{
    return FromFsPath(path);
}

} // namespace

TapeOpenResult OpenNewTapeFile(const std::filesystem::path& path)
{
    TapeOpenResult result;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        result.AlreadyExists = true;
        return result;
    }
    auto sink = std::make_unique<FileTapeSink>(path);
    if (!sink->Open()) {
        // Asked again after the failed open: another program may have taken the name since the
        // first check, and the caller then tries the next number instead of giving up.
        result.AlreadyExists = std::filesystem::exists(path, ec);
        result.Error = sink->Error();
        return result;
    }
    result.Sink = std::move(sink);
    return result;
}

TapeRecorder::TapeRecorder(TapeRecorderHost& host, const Clock& clock, TapeOpener opener)
    : host_(host), clock_(clock), opener_(std::move(opener))
{
}

bool TapeRecorder::RecordingStart(const std::filesystem::path& appPath, std::int32_t cycleMs, double bullsX,
                                  double bullsY)
{
    // A start during a recording succeeds without effect: the running tape keeps its own folder,
    // cycle and bullseye.
    if (Recording()) {
        return true;
    }
    const std::filesystem::path folder = appPath / "TAPES";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directory(folder, ec);
        // The folder itself is checked, not the result of creating it, so one made by someone else
        // in the meantime is accepted. Just this one level is created; appPath has to exist.
        if (!std::filesystem::is_directory(folder, ec)) {
            host_.RecordingFailed("The folder for tapes could not be created: " + PathText(folder));
            return false;
        }
    }

    // One reading of the clock serves both the file name and the header, so the two agree.
    const QDateTime now = clock_.Now();
    const std::string stem = TapeFileStem(now);
    std::unique_ptr<TapeSink> sink;
    std::filesystem::path path;
    std::string error = "every name for this second is taken";
    // At 14:15:30 on 5 March 2024 the names are 05-03-24_141530.tap, then 05-03-24_141530_2.tap,
    // up to _100. If all are taken, error keeps its first text.
    for (int attempt = 1; attempt <= NameAttempts && !sink; ++attempt) {
        const std::string name = attempt == 1 ? stem + ".tap" : stem + "_" + std::to_string(attempt) + ".tap";
        path = folder / ToFsPath(name);
        // A name that is taken is passed over; a new tape is made only where the save gates let it.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            // symlink_status does not follow links, so a link whose target is gone still counts as
            // a taken name.
            continue;
        }
        if (const Status may = MayWriteFile(path); !may) {
            error = may.Error();
            break;
        }
        TapeOpenResult opened = opener_(path);
        if (opened.Sink) {
            sink = std::move(opened.Sink);
        } else if (!opened.AlreadyExists) {
            error = opened.Error;
            break;
        }
    }
    if (!sink) {
        host_.RecordingFailed("The tape file could not be created: " + PathText(path) + "\r\n" + error);
        return false;
    }

    ByteWriter header;
    EncodeTapeHeader(header, TapeHeader{0, cycleMs, ToTapeDate(now), bullsX, bullsY});
    if (!sink->Append(header.Text()) || !sink->Flush()) {
        // The error text is fetched before the sink is destroyed, and the file is closed before
        // its removal, since Windows does not remove a file held open like this.
        const std::string why = sink->Error();
        sink.reset();
        // Made by this program a moment ago: the save gates take it as the program's own, then its removal.
        NoteSaved(path);
        static_cast<void>(RemoveFile(path));
        host_.RecordingFailed("The tape file could not be written: " + PathText(path) + "\r\n" + why);
        return false;
    }

    // The members change only once the header is written, so a failed start leaves the recorder
    // not recording.
    sink_ = std::move(sink);
    tapePath_ = path;
    frameCount_ = 0;
    cycleMs_ = cycleMs;
    host_.SetLoadFileEnabled(false);
    host_.SetRecordMenus(false, true);
    host_.ShowRecordingLight(true);
    return true;
}

void TapeRecorder::ComputeRecData(const LinkData& link)
{
    if (!Recording()) {
        return;
    }
    ByteWriter frame;
    EncodeTapeFrame(frame, ToTapeDate(clock_.Now()), link.AIPlots, link.Clients);
    if (!sink_->Append(frame.Text())) {
        Abandon("The tape file could not be written: " + PathText(tapePath_) + "\r\n" + sink_->Error(), link.Connected);
        return;
    }
    // The count rises after the frame is written, so the header does not run ahead of the data: if
    // the eighth frame breaks off, the header still says 7.
    ++frameCount_;
    cycleMs_ = link.CycleMs;
    if (!WriteHeaderCounts()) {
        Abandon("The tape file could not be written: " + PathText(tapePath_) + "\r\n" + sink_->Error(), link.Connected);
    }
}

void TapeRecorder::RecordingEnd(bool connected)
{
    if (!Recording()) {
        host_.SetRecordMenus(connected, false);
        return;
    }
    if (!WriteHeaderCounts()) {
        Abandon("The tape file could not be written: " + PathText(tapePath_) + "\r\n" + sink_->Error(), connected);
        return;
    }
    // Closed first, so that the file is complete when it is noted as saved.
    sink_.reset();
    NoteSaved(tapePath_);
    host_.SetLoadFileEnabled(true);
    host_.ShowRecordingLight(false);
    host_.SetRecordMenus(connected, false);
}

// The message has to be built before the call, because the sink that holds the error text is
// destroyed here. The host hears of the failure last, when Recording() is already false.
void TapeRecorder::Abandon(const std::string& message, bool connected)
{
    // The header still counts only the frames written whole, so what is on disk stays playable.
    sink_.reset();
    NoteSaved(tapePath_);
    host_.SetLoadFileEnabled(true);
    host_.ShowRecordingLight(false);
    host_.SetRecordMenus(connected, false);
    host_.RecordingFailed(message);
}

// Overwrites the frame count and the cycle, which lie next to each other in the header, and
// flushes them together with the frame before them.
bool TapeRecorder::WriteHeaderCounts()
{
    ByteWriter counts;
    counts.I32(frameCount_);
    counts.I32(cycleMs_);
    return sink_->WriteAt(TapeFrameCountOffset, counts.Text()) && sink_->Flush();
}
