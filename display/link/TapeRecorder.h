// Recording the air picture: a new tape in the "TAPES" folder, one frame per keepalive, the header kept
// current after every frame so that a recording that never reaches its end still replays.
#pragma once

#include "appkit/Clock.h"
#include "display/link/LinkModels.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The open tape file. Writes either complete or report failure.
class TapeSink {
public:
    virtual ~TapeSink() = default;
    virtual bool Append(std::string_view bytes) = 0;
    virtual bool WriteAt(std::uint64_t position, std::string_view bytes) = 0;
    // Hands the written bytes to the system, so that a program that stops leaves a readable tape.
    virtual bool Flush() = 0;
    virtual std::string Error() const = 0;
};

struct TapeOpenResult {
    std::unique_ptr<TapeSink> Sink;
    bool AlreadyExists = false; // a file of that name is there: it is left alone
    std::string Error;
};

// Creates path as a new file; never opens or truncates one that exists.
using TapeOpener = std::function<TapeOpenResult(const std::filesystem::path& path)>;
TapeOpenResult OpenNewTapeFile(const std::filesystem::path& path);

// What the recorder changes in the program around it.
class TapeRecorderHost {
public:
    virtual ~TapeRecorderHost() = default;
    // The tape player's "Load File" button: no tape is opened while one is recorded.
    virtual void SetLoadFileEnabled(bool /*enabled*/) {}
    // "Star&t Recording" and "Sto&p Recording".
    virtual void SetRecordMenus(bool /*startEnabled*/, bool /*stopEnabled*/) {}
    // The recording light.
    virtual void ShowRecordingLight(bool /*recording*/) {}
    // A tape that cannot be created or written: told to the user.
    virtual void RecordingFailed(const std::string& /*message*/) {}
};

class TapeRecorder {
public:
    TapeRecorder(TapeRecorderHost& host, const Clock& clock, TapeOpener opener = OpenNewTapeFile);

    // Creates the tape below appPath/TAPES with the bullseye (km) of the current theater and the current
    // cycle. False (reported, nothing recorded) when the folder or the file cannot be made or written.
    bool RecordingStart(const std::filesystem::path& appPath, std::int32_t cycleMs, double bullsX, double bullsY);
    // One frame of the current lists, with the cycle just measured; while not recording nothing happens.
    void ComputeRecData(const LinkData& link);
    // Completes the header and closes the tape. connected tells whether the recording can start again.
    void RecordingEnd(bool connected);

    bool Recording() const { return sink_ != nullptr; }
    const std::filesystem::path& TapePath() const { return tapePath_; }
    std::int32_t TapeFrameCount() const { return frameCount_; }

private:
    // Ends a recording whose tape failed: reported, the state back to not recording.
    void Abandon(const std::string& message, bool connected);
    bool WriteHeaderCounts();

    TapeRecorderHost& host_;
    const Clock& clock_;
    TapeOpener opener_;
    std::unique_ptr<TapeSink> sink_;
    std::filesystem::path tapePath_;
    std::int32_t frameCount_ = 0;
    // The last cycle measured during the recording: a disconnect clears the link's value before the
    // recording ends, and the tape keeps this one.
    std::int32_t cycleMs_ = 0;
};
