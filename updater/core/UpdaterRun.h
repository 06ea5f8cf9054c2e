// One run of the updater: start-up and configuration, the updater's process-wide state, the version check
// with the update site, closing the family's programs, the download, the offline update, applying a
// package and the ways a run ends. Everything runs on the event loop's thread; the
// window (UpdaterView) only shows what the run tells it and hands the user's clicks to it.
#pragma once

#include "appkit/ApplicationQuit.h"
#include "updater/core/AppCloser.h"
#include "updater/core/ApplyUpdate.h"
#include "updater/core/RunOutcome.h"
#include "updater/core/UpdaterConfig.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Clock;
class Download;
class QTcpSocket;
class ProgramLauncher;
class Prompter;
class RegistryStore;
class SingleInstance;
class UpdaterView;
class UrlOpener;
class WindowDirectory;
struct EndNotice;

struct UpdaterTimings {
    int ReplyTimeoutMs = 30000;  // no answer of the version page within this ends the check
    CloseTimings Closing;        // closing the family's programs
    int UnseenBoundMs = 50000;   // an unseen run ends after this, whatever is under way
    int DownloadStallMs = 30000; // a download that gets no byte for this long fails
};

struct UpdaterEnvironment {
    std::filesystem::path UpdaterPath; // the program folder
    Prompter& Prompts;
    ProgramLauncher& Launcher;
    UrlOpener& Urls;
    const Clock& Time;
    RegistryStore& Registry;
    // Ends the program's event loop with the exit code.
    std::function<void(int)> Quit;
    // The family's windows; when null the runtime folder's directory is opened when it is needed.
    WindowDirectory* Windows = nullptr;
    UpdaterTimings Timings = {};
    // Nobody can see the run or answer its questions (its boxes go to the error output): see UpdaterRun.
    bool Unseen = false;
};

// One updater at a time works on the update files of its folder: the work folder "UpdateTemp", the leftovers of cut
// copies, the download and the apply. Its mark is the lock file "Pellwick.lock" in the program folder (SingleInstance,
// as the programs' own locks; the lock of an updater that is gone is taken over). A run takes it when it begins to
// work on those files (a person's Yes to a patch, an offline package chosen) and holds it to its end, through the
// closing of the programs, the download and the apply; only then does it clear what an earlier run left there. A run
// that only asks the site (an unseen one, a person who answers No) takes no lock and removes nothing, so it never
// keeps a person's update from starting. A run that starts while another holds the lock, or whose Yes finds it taken
// meanwhile, changes nothing (no file removed or fetched, no program closed), says so (in a box, or in one line on
// the error output where nobody can see it) and ends with ExitFolderBusy.
//
// An unseen run (UpdaterEnvironment::Unseen) does nothing that a person must agree to: it asks the site, says in
// one line on the error output what it found ("pellwick: ..."), and ends, with nothing downloaded, closed or
// changed. An update offered is not asked about: the line names its version, says that nobody can agree to it here
// and how to apply it. A run that has not ended by itself within Timings.UnseenBoundMs ends then, and says so; so
// does one that a termination signal ends before its check has. Each line says what came of the check: the status
// of a reply that is not a success, how much of an answer came before the site closed or the bound passed.
// What the site sent is shown as text wherever the updater shows it (its lines, its window, its boxes, "Update.log":
// no control character, a long value cut with a mark), and kept as sent where it is used (the package's address).
//
// Every end of a run goes through one door (Finish): what came of the run (Outcome, RunOutcome.h) gives its exit code;
// what it says has been said on the way there (the line of an unseen run, a box for a person), and a run ended by a
// termination signal says it then, in one line on the error output, seen or not; the connection, the download and the
// windows are closed; and a run that holds the folder's lock clears the work folder it made there before it gives the
// lock back, whichever way it ends.
class UpdaterRun : public QObject {
    Q_OBJECT
public:
    explicit UpdaterRun(UpdaterEnvironment environment);
    ~UpdaterRun() override;
    UpdaterRun(const UpdaterRun&) = delete;
    UpdaterRun& operator=(const UpdaterRun&) = delete;

    // The window; set before Start.
    void SetView(UpdaterView* view) { view_ = view; }

    // Start-up with the program's arguments: silent mode; a run that finds another updater at work in its folder
    // says so and ends; "update.txt" read (a missing or unusable file is told in a box and ends the run), the window
    // shown unless silent, then the first version check.
    void Start(const std::vector<std::string>& arguments);
    // The exit codes of the ends (RunOutcome.h).
    static constexpr int ExitPartlyUpdated = ExitCodeOf(RunOutcome::PartlyUpdated);
    static constexpr int ExitCheckFailed = ExitCodeOf(RunOutcome::CheckFailed);
    static constexpr int ExitFolderBusy = ExitCodeOf(RunOutcome::FolderBusy);
    static constexpr int ExitNotUpdated = ExitCodeOf(RunOutcome::NotUpdated);

    // True once the run has ended (Quit was called); ExitCode() is then the program's exit code, the code of its
    // Outcome. (A start without a display ends before the run with ExitNoDisplay, appkit/DisplayCheck.h.)
    bool Finished() const { return finished_; }
    int ExitCode() const { return exitCode_; }
    // What the run has come to so far, as an end now would tell it: an update applied; else an apply that changed
    // part of the installation; else an update begun (the folder's lock taken) that changed nothing; else what the
    // run has said of its last check or its start (CheckFailed from the start of each check until the site answers).
    RunOutcome Outcome() const;

    // One rule for what may start: once the run has ended, or while an apply runs (it lets events run between
    // its commands and a copy's blocks, and in its boxes), nothing that checks, downloads, asks about or applies
    // an update starts: the window's actions "Check For Update", "Offline Update..." and the details of a line
    // do nothing, and a second apply is refused (the list says so). As an apply begins it stops whatever else is
    // under way, which could otherwise act inside it (see StopOtherSteps).
    // "Check For Update": asks the update site about the installed version and acts on the answer. A
    // silent run whose window is still hidden when the check ends without a download ends with it.
    void CheckUpdate();
    // "Cancel" during a download: the download ends at once, whether bytes come or not; the window says that nothing
    // was changed and how to go on, "Check For Update" may ask the site again, and the run clears its work folder and
    // gives back the folder's lock. The run goes on; its end tells an update begun and not applied.
    void CancelDownload();
    // "Offline Update...": a package chosen by the user is copied into the work folder and applied.
    void OfflineUpdate();
    // A double click on a line of the message list.
    void ShowDetails(const std::string& line);
    // A quit (the window's close box, a termination signal). It is a request to the program's end, reached
    // through the Prompter's host: a box up at the request answers as cancelled, an apply under way stops
    // before its next command, and the end (RunEnd) comes once every box and step is done. Without an end the
    // run ends at once.
    void Quit(QuitFrom from);
    // A quit from the termination signal of that name ("SIGTERM"), as the line of an unseen run names it.
    void EndBySignal(const std::string& signalName);
    // The program's end (the end of a quit): the run ends with what it has come to (Outcome), through Finish.
    void RunEnd();
    // The program's end, when the Prompter's host carries one.
    ApplicationEnd* ProgramEnd() const;

    // Applies the package; a whole apply starts the outside loader (no arguments, the program folder as working
    // folder) and the run ends. A quit during the apply, its last command included, stops it before the loader is
    // started. What the apply must tell besides the window's lines (a loader that could not be started, a log that
    // cannot be written) is told in a box.
    void ApplyUpdate(const std::filesystem::path& packagePath);

    const UpdateConfig& Config() const { return config_; }
    bool SilentMode() const { return silent_; }
    bool Unseen() const { return env_.Unseen; }
    UpdateMode Mode() const { return mode_; }
    const std::filesystem::path& UpdaterPath() const { return env_.UpdaterPath; }
    const std::filesystem::path& UpdateTempPath() const { return updateTempPath_; }
    const std::string& VersionPage() const { return versionPageUrl_; }
    // The last apply's list, pending operations and error.
    const ApplyResult& LastApply() const { return lastApply_; }
    // The version check's connection is up.
    bool Connected() const { return connected_; }
    // A download was started in this run (and not stopped by an apply).
    bool Downloading() const { return downloading_; }
    // The package's address from the "#Patch" answer.
    const std::string& DownloadUrl() const { return downloadUrl_; }
    // The current download; null before the first.
    Download* CurrentDownload() { return download_.get(); }

private:
    // The end of a run that ends by itself: notes what came of it, tells it (the notice's line where nobody can see
    // the run, else its box, where it has one) and ends through Finish, unless a quit came meanwhile (in the box),
    // whose end (RunEnd) comes through Finish as well, with the same outcome.
    void Conclude(RunOutcome what, const EndNotice& notice);
    // Notes what came of the run (see Outcome).
    void Note(RunOutcome what);
    // The one door of every end: closes the connection, the download and the windows, clears the work folder where
    // the run holds the folder's lock, says the line of a run ended by a termination signal (or of an unseen run that
    // has said none), and ends with the code of the run's Outcome.
    void Finish();
    void End(int code);
    // The work folder of a run that holds the folder's lock goes: what it downloaded and unpacked.
    void ClearWork();
    // Starts the loader for the apply; why it could not be started, else nothing.
    std::optional<UpdaterError> StartLoader();
    // Neither ended nor applying: an action of the window, or an apply, may start.
    bool MayStart() const;
    // Stops, as an apply begins, the version check (its answer would ask about another update), the closing of
    // the programs and the download (whose end would apply another package), so that none of their events
    // arrives during the apply. The list says what was stopped; "Check For Update" is enabled again after a
    // check, as at a check's end. A stopped closing or download gives up its patch, as if it had not been
    // accepted; true then, and "Check For Update", which that patch kept disabled, is enabled again once the
    // apply ends without a hand-over.
    bool StopOtherSteps();
    // A quit has been asked for and its end has not run yet: the run takes no end of its own meanwhile.
    bool EndPending() const;
    void AddMsg(const std::string& line);
    // A question with Yes and No, no icon; true for Yes.
    bool Ask(const QString& question, const QString& title);
    // An unseen run: says the line ("pellwick: " before it) on the error output and ends with what came of it; true
    // then. A run that is seen goes on (false).
    bool EndUnseen(RunOutcome what, const std::string& line);
    // A version check that got no usable answer: the run's outcome says so; an unseen run says the line and ends
    // (true), as EndUnseen.
    bool CheckUnanswered(const std::string& line);
    // Says a line of the run on the error output ("pellwick: " before it).
    void SayLine(const std::string& line);
    // The line of a check that got no answer: what the site answered where its reply's status is not a success, else
    // otherwise.
    std::string UnansweredLine(const std::string& otherwise) const;
    void OnUnseenBound();
    // Takes the folder's lock as the run begins to work on its update files, and clears what an earlier run left
    // there: the work folder (unless package, the offline package chosen, lies in it) and the leftovers of cut copies.
    // True when the run holds it; else the run has said why it changes nothing and ends (false).
    bool TakeFolder(const std::filesystem::path& package = {});
    // Says why the run changes nothing in its folder (a box, or the line where nobody can see it) and ends with
    // FolderBusy.
    void EndFolderBusy(const std::string& line, const std::string& box);
    void ShowWindowWhenSilent();
    // A silent run whose window nobody has seen ends when its check leads nowhere.
    void EndIfHidden();

    void CheckFailed();
    void CloseVersionSocket();
    void OnVersionConnected();
    void OnVersionData();
    void OnVersionClosed();
    void OnVersionError();
    void OnReplyTimeout();
    void ParseVersionPage();
    void AcceptPatch(const std::string& packageUrl);
    void OnApplicationsClosed(const std::vector<std::string>& stillOpen);

    void InitDownload();
    void OnDownloadProgress(qint64 received, qint64 remaining);
    void OnDownloadCompleted();
    // A download that fails (the site, the connection, its file in the work folder) is told in the list and in a box,
    // and the run ends: nothing more comes of it, and it holds the folder's lock.
    void OnDownloadError(qint32 number, const QString& description);

    UpdaterEnvironment env_;
    UpdaterView* view_ = nullptr;
    std::filesystem::path updateTempPath_;
    UpdateConfig config_;
    std::string versionPageUrl_;
    bool silent_ = false;
    UpdateMode mode_ = UpdateMode::Undecided;
    ApplyResult lastApply_;
    bool applied_ = false;
    bool partlyUpdated_ = false;
    bool updateBegun_ = false; // the run took the folder's lock to update it
    bool applying_ = false;    // an apply runs; the events it lets run start no other action
    bool finished_ = false;
    int exitCode_ = 0;
    // What the run has said of its last check or its start, where no update was begun (see Outcome).
    RunOutcome said_ = RunOutcome::CheckFailed;
    bool lineSaid_ = false; // the run has said its line on the error output
    std::string stoppedBy_; // the termination signal that ended the run
    // The folder's lock (see UpdaterRun above); let go at the run's end.
    std::unique_ptr<SingleInstance> folderLock_;
    QTimer unseenBound_;

    // The version check.
    std::unique_ptr<QTcpSocket> versionSocket_;
    QTimer replyTimer_;
    std::string versionRequest_;
    std::string rawReply_;
    bool connected_ = false;
    // Closing the programs and the download.
    std::unique_ptr<WindowDirectory> ownWindows_;
    std::vector<std::string> waitedFor_; // the programs the window has said it waits for
    std::unique_ptr<AppCloser> closer_;
    bool patchAccepted_ = false;
    std::string downloadUrl_;
    bool downloading_ = false;
    std::unique_ptr<Download> download_;
};
