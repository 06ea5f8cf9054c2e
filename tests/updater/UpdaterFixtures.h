// What the updater's suites share: the fake update site of tools/peers started as a process for one test,
// a view that records what the updater's run shows, the built programs, random bytes and screen areas.
#pragma once

#include "tests/support/TempHome.h"
#include "updater/core/UpdaterView.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;

class UpdateSite {
public:
    // name: the site's files in the folder are name.port and name.log.
    explicit UpdateSite(const TempHome& home, std::string name = "site") : home_(home), name_(std::move(name)) {}
    ~UpdateSite();
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    // Starts the site with the options (see tools/peers/updatesite) and waits until it listens.
    bool Start(const QStringList& options);
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The site's log, one line each: the requests ("OK ..." or "BAD ...") and what it sent ("SENT", "CUT").
    std::vector<std::string> Log() const;
    // The request lines of the log alone.
    std::vector<std::string> Requests() const;
    // The package's reply waits at --hold-at, and the download's file holds every byte of the package that the site
    // sent before: no byte is on its way to the downloader.
    bool HoldsWhatWasSentIn(const std::filesystem::path& download) const;

private:
    const TempHome& home_;
    std::string name_;
    QProcess process_;
    int port_ = 0;
};

// The program binary of the build, by name.
QString BuiltProgram(const char* name);

// The variables that choose a display, a platform or the test's stand-in for the person: a program started without
// them meets the machine as the test sets it.
inline constexpr const char* ChoosingVariables[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY",
                                                    "HALVERN_PROMPTER"};

// How a test starts the real updater of a program folder on the offscreen platform.
struct OffscreenStart {
    // The test stands in for a person: the boxes are written to "prompter.log" in the folder and take their default
    // answer (Yes to an update). Else nobody can see the updater.
    bool Person = false;
    // As the programs start it.
    QStringList Arguments = {"-s"};
    // As nohup starts it: SIGHUP ignored.
    bool HangUpIgnored = false;
    // XDG_RUNTIME_DIR names a runtime folder of its own, as a session gives one; else it is not set (under cron or a
    // service), and Qt warns on the error output as the updater starts.
    bool RuntimeFolder = true;
};
// The environment of such an updater, for the folder of home.
QProcessEnvironment OffscreenUpdaterEnvironment(const TempHome& home, const OffscreenStart& how);
// Starts it, in the folder as its working folder.
bool StartOffscreenUpdater(QProcess& updater, const TempHome& home, const OffscreenStart& how = {});

// size bytes that do not compress, the same for the same seed.
std::string Noise(std::size_t size, unsigned seed = 7);

// Every file of a program folder with its bytes ("<link>" for a link: the programs), but "Update.log" and
// the work folder "UpdateTemp".
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder);
// The names of a list line's ", "-separated list ("Files not replaced: b.txt, c.txt" after its title).
std::vector<std::string> ListedNames(const std::string& list);

// Holds a program at the moment it opens a file of a folder whose name begins with a prefix: the open waits for
// the test's answer (a permission event of fanotify), so the program stands still there, whatever the machine's
// speed. A copy opens its temporary file before it writes a byte of it. Every other open in the folder, by any
// process, is let through as the test's event loop runs; the test itself must open no file of the folder while the
// hold lives. Needs the right to watch the file system (root); Problem() says why not otherwise.
class OpenHold {
public:
    OpenHold(const std::filesystem::path& folder, std::string prefix);
    ~OpenHold();
    OpenHold(const OpenHold&) = delete;
    OpenHold& operator=(const OpenHold&) = delete;

    const std::string& Problem() const { return problem_; }
    // The file whose open is held, once one is.
    const std::optional<std::filesystem::path>& Held() const { return held_; }
    // Lets the held open go on, and every open after it.
    void Release();

private:
    void Answer(int file);
    void Take();

    std::string prefix_;
    std::string problem_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<std::filesystem::path> held_;
    int heldFd_ = -1;
};

// The part of a screenshot that windows cover (the empty root of the test's X server is black).
QRect PaintedArea(const QImage& shot);
// The number of dark pixels (text, frames) in an area of a screenshot.
int DarkIn(const QImage& shot, const QRect& area);

class RecordingView : public UpdaterView {
public:
    void ShowWindow() override
    {
        shown = true;
        ++showCalls;
    }
    bool WindowShown() const override { return shown; }
    void AddMsg(const std::string& line) override { messages.push_back(line); }
    void SetCheckEnabled(bool enabled) override { checkEnabled = enabled; }
    void ShowDownloadProgress(bool visible) override { progressVisible = visible; }
    void SetDownloadProgress(int percent, const std::string& label) override { progress.emplace_back(percent, label); }
    Status ShowTextFile(const std::filesystem::path&) override { return {}; }
    void CloseWindows() override
    {
        closed = true;
        shown = false;
    }

    bool shown = false;
    int showCalls = 0;
    bool checkEnabled = true;
    bool progressVisible = false;
    bool closed = false;
    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> progress;
};
