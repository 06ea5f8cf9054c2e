#include "updater/core/UpdaterRun.h"

#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/Prompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/TextConvert.h"
#include "appkit/UrlOpener.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "platform/sys/WindowDirectory.h"
#include "updater/core/Download.h"
#include "updater/core/TextPieces.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdaterView.h"
#include "updater/core/UrlText.h"
#include "updater/core/VersionPage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

namespace {

// The line of the message list that tells an error which stopped a download or an apply.
std::string ErrorLine(std::int32_t number, const std::string& description)
{
    return "An error occurred:\r\n" + std::to_string(number) + ": " + description;
}

// The version page is a few lines; a reply far larger is not one.
constexpr std::size_t MaxReplyBytes = 1024 * 1024;

// "1 byte", "30 bytes".
std::string BytesText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A value from the site as a sentence shows it: as text, and cut where it is long.
std::string Shown(const std::string& value)
{
    return PrintableText(value, MaxShownValueChars);
}

// One line of an unseen run on the error output, after "pellwick: ": shown as text, so that nothing of the site or of
// a file in it acts on the terminal, and in UTF-8, as the terminal reads it.
void SayOnErrorOutput(const std::string& line)
{
    std::fprintf(stderr, "pellwick: %s\n", Cp1252ToUtf8(PrintableText(line)).c_str());
    std::fflush(stderr);
}

// "pellwick (process 4711)": the updater that holds the folder's lock.
std::string UpdaterProcess(qint64 process)
{
    return "pellwick (process " + std::to_string(process) + ')';
}

// How to go on where the folder's lock file is in the way and the system shows no updater at work there.
constexpr const char* NoUpdaterThereRemedy =
    "When no pellwick updates this folder any more, the lock file can be removed";

} // namespace

// How the run tells what came of it as it ends by itself.
struct EndNotice {
    // Where nobody can see the run: its one line on the error output.
    std::string Line = {};
    // Where a person can (or where no line is given): a box.
    QString Box = {};
    MsgIcon Icon = MsgIcon::None;
    QString Title = QStringLiteral("Pellwick");
};

UpdaterRun::UpdaterRun(UpdaterEnvironment environment)
    : env_(std::move(environment)), updateTempPath_(env_.UpdaterPath / "UpdateTemp"),
      folderLock_(std::make_unique<SingleInstance>(env_.UpdaterPath, QStringLiteral("Pellwick")))
{
    replyTimer_.setSingleShot(false);
    connect(&replyTimer_, &QTimer::timeout, this, &UpdaterRun::OnReplyTimeout);
    unseenBound_.setSingleShot(true);
    connect(&unseenBound_, &QTimer::timeout, this, &UpdaterRun::OnUnseenBound);
}

UpdaterRun::~UpdaterRun()
{
    CloseVersionSocket();
}

void UpdaterRun::Start(const std::vector<std::string>& arguments)
{
    silent_ = IsSilentCommandLine(arguments);
    downloading_ = false;
    if (env_.Unseen) {
        unseenBound_.start(env_.Timings.UnseenBoundMs);
    }
    // A look that takes nothing: a run that only asks the site must not keep another from starting its update.
    if (const std::optional<LockHolderNow> holder = folderLock_->HolderNow()) {
        const std::string lock = "the lock file \"" + FromQString(folderLock_->LockPath()) + "\"";
        if (holder->Shown) {
            const std::string busy =
                UpdaterProcess(holder->Pid) + " is updating this folder now (it holds " + lock + ")";
            EndFolderBusy(std::string("another ") + busy + ", so this one changes nothing here and ends.",
                          std::string("Another ") + busy +
                              ". This updater changes nothing here and ends; start it again once that update has "
                              "ended.");
            return;
        }
        // The system does not tell whether the process that the lock file names holds the lock: only what is known is
        // said, and how to go on where it is not another updater at work here.
        const std::string names = lock + " names " + UpdaterProcess(holder->Pid) +
                                  ", which runs, but this system does not show whether it holds the lock";
        const std::string remedy = std::string(NoUpdaterThereRemedy) + "; then start pellwick again.";
        EndFolderBusy(names + ", so this one changes nothing here and ends. " + remedy,
                      "This updater changes nothing here and ends: " + names + ". " + remedy);
        return;
    }
    const ConfigReadResult read = ReadUpdateConfig(env_.UpdaterPath, config_);
    if (read.Outcome != ConfigRead::Read) {
        const QString text = read.Outcome == ConfigRead::Missing
                                 ? QStringLiteral("File update.txt doesn't exist. Application will exit...")
                                 : QStringLiteral("File update.txt is not valid: %1. Application will exit...")
                                       .arg(ToQString(read.Problem));
        Conclude(RunOutcome::NoConfig, {.Box = text, .Icon = MsgIcon::Critical, .Title = QStringLiteral("Error")});
        return;
    }
    versionPageUrl_ = VersionPageUrl(config_);
    if (!silent_) {
        view_->ShowWindow();
    }
    CheckUpdate();
}

// The version check ---------------------------------------------------------------------------------

void UpdaterRun::CheckUpdate()
{
    if (!MayStart()) {
        return;
    }
    CloseVersionSocket();
    AddMsg("Checking for a new version...");
    rawReply_.clear();
    // Until the site answers, the run's check has no answer.
    Note(RunOutcome::CheckFailed);
    if (connected_) {
        return;
    }
    view_->SetCheckEnabled(false);
    const UrlParts parts = SplitURL(versionPageUrl_);
    if (parts.Host.empty()) {
        CheckFailed();
        return;
    }
    int port = 80;
    if (parts.Protocol == "http") {
        port = parts.Port >= 1 ? parts.Port : 80;
    } else if (!parts.Protocol.empty()) {
        CheckFailed();
        return;
    }
    versionRequest_ = VersionRequestText(parts, config_.InstalledVersion);
    versionSocket_ = std::make_unique<QTcpSocket>();
    connect(versionSocket_.get(), &QTcpSocket::connected, this, &UpdaterRun::OnVersionConnected);
    connect(versionSocket_.get(), &QTcpSocket::readyRead, this, &UpdaterRun::OnVersionData);
    connect(versionSocket_.get(), &QTcpSocket::disconnected, this, &UpdaterRun::OnVersionClosed);
    connect(versionSocket_.get(), &QTcpSocket::errorOccurred, this, &UpdaterRun::OnVersionError);
    versionSocket_->connectToHost(ToQString(parts.Host), static_cast<quint16>(port));
    replyTimer_.start(env_.Timings.ReplyTimeoutMs);
}

void UpdaterRun::CheckFailed()
{
    ShowWindowWhenSilent();
    AddMsg("Internal error...");
    connected_ = false;
    CloseVersionSocket();
    replyTimer_.stop();
    CheckUnanswered("the address of the update site in update.txt (URL=" + config_.UpdateSiteUrl +
                    ") cannot be used, so no update was looked for; nothing was changed.");
}

void UpdaterRun::CloseVersionSocket()
{
    if (versionSocket_ == nullptr) {
        return;
    }
    QObject::disconnect(versionSocket_.get(), nullptr, this, nullptr);
    versionSocket_->abort();
    // Possibly inside one of the socket's own signals: it goes once the event loop is back.
    versionSocket_.release()->deleteLater();
}

void UpdaterRun::OnVersionConnected()
{
    connected_ = true;
    versionSocket_->write(versionRequest_.data(), static_cast<qint64>(versionRequest_.size()));
}

void UpdaterRun::OnVersionData()
{
    const QByteArray block = versionSocket_->readAll();
    rawReply_.append(block.constData(), static_cast<std::size_t>(block.size()));
    if (rawReply_.size() > MaxReplyBytes) {
        connected_ = false;
        replyTimer_.stop();
        CloseVersionSocket();
        ShowWindowWhenSilent();
        AddMsg("The page was found but there were errors");
        mode_ = UpdateMode::Unusable;
        view_->SetCheckEnabled(true);
        CheckUnanswered(UnansweredLine("the answer of the update site is too large to be its version page; nothing was "
                                       "changed."));
        return;
    }
    ParseVersionPage();
}

void UpdaterRun::OnVersionClosed()
{
    connected_ = false;
    replyTimer_.stop();
    view_->SetCheckEnabled(true);
    CloseVersionSocket();
    if (CheckUnanswered(UnansweredLine(
            rawReply_.empty() ? "the update site closed the connection without an answer; "
                                "nothing was changed."
                              : "the update site closed the connection after " + BytesText(rawReply_.size()) +
                                    ", before its answer was whole; nothing was changed."))) {
        return;
    }
    EndIfHidden();
}

void UpdaterRun::OnVersionError()
{
    const QAbstractSocket::SocketError error = versionSocket_->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        return; // the site closed the connection: OnVersionClosed
    }
    AddMsg("Connection Error (#" + std::to_string(SocketErrorNumber(error)) + ")");
    const std::string why = FromQString(versionSocket_->errorString());
    CloseVersionSocket();
    view_->SetCheckEnabled(true);
    if (CheckUnanswered("the update site cannot be reached (" + why + "); nothing was changed.")) {
        return;
    }
    ShowWindowWhenSilent();
}

void UpdaterRun::OnReplyTimeout()
{
    const bool wasConnected = connected_;
    if (connected_) {
        AddMsg("Timeout getting version info...");
        connected_ = false;
    }
    CloseVersionSocket();
    view_->SetCheckEnabled(true);
    replyTimer_.stop();
    // The bound runs from the connect request and data does not restart it: it bounds the whole check.
    const std::string seconds = SecondsText(env_.Timings.ReplyTimeoutMs);
    const std::string line =
        !wasConnected ? "the update site did not take the connection within " + seconds + "; nothing was changed."
        : rawReply_.empty()
            ? "the update site took the connection but did not answer within " + seconds + "; nothing was changed."
            : "the answer of the update site was not whole within " + seconds + " (" + BytesText(rawReply_.size()) +
                  " came); nothing was changed.";
    if (CheckUnanswered(UnansweredLine(line))) {
        return;
    }
    EndIfHidden();
}

void UpdaterRun::ParseVersionPage()
{
    // The whole reply is normalised at once, so a line end split between two blocks stays one.
    const VersionAnswer answer = ParseVersionReply(NormalizeLineEnds(rawReply_), config_.ApplicationName);
    mode_ = UpdateMode::Undecided;
    if (answer.What == VersionAnswer::Kind::Incomplete) {
        return;
    }
    if (answer.What == VersionAnswer::Kind::WrongTitle) {
        AddMsg("Incorrect update page...");
        connected_ = false;
        CloseVersionSocket();
        if (CheckUnanswered(UnansweredLine("the page of the update site is not the version check of " +
                                           config_.ApplicationName + "; nothing was changed."))) {
            return;
        }
        EndIfHidden(); // the time-out enables the button of a shown window
        return;
    }
    connected_ = false;
    replyTimer_.stop();
    CloseVersionSocket();
    const auto& fields = answer.Fields;
    const std::string installed = config_.ApplicationName + " " + VersionText(config_.InstalledVersion);
    // Where nobody can agree to an update, it is not asked about: the line says what was offered and how to apply
    // it.
    const auto notApplied = [&](const std::string& offered) {
        return "the update site offers " + config_.ApplicationName + " " + Shown(offered) + " (" + installed +
               " is installed), but nobody can agree to it here, so it was not applied; to apply it, start "
               "pellwick on a display.";
    };
    // A usable answer, whatever it says; an earlier check's failure is no longer what the run comes to.
    Note(RunOutcome::Answered);
    switch (answer.What) {
    case VersionAnswer::Kind::Current:
        AddMsg("The program version is up to date");
        if (EndUnseen(RunOutcome::Answered, installed + " is up to date; nothing to do.")) {
            return;
        }
        if (silent_) {
            Finish();
            return;
        }
        break;
    case VersionAnswer::Kind::Update:
        AddMsg("An update was found...");
        if (EndUnseen(RunOutcome::Answered, notApplied(fields[2]))) {
            return;
        }
        if (Ask(QStringLiteral("An update was found. Do you want to download it and apply it now (if you answer yes "
                               "the Vyr Applications will terminate)?"),
                "New update " + ToQString(Shown(fields[2])))) {
            mode_ = UpdateMode::MajorUpdate;
        }
        break;
    case VersionAnswer::Kind::OldInDb:
        AddMsg("Old version in DB?");
        mode_ = UpdateMode::Unusable;
        if (EndUnseen(RunOutcome::Answered, "the update site holds " + config_.ApplicationName + " " +
                                                Shown(fields[2]) + ", older than the " + installed +
                                                " installed; nothing was changed, and nobody was told (pellwick on a "
                                                "display offers to tell the programmer).")) {
            return;
        }
        if (Ask(QStringLiteral("The update site was found but apparently there is an older version stored in it. Do "
                               "you want to inform the programmer about this error?"),
                QStringLiteral("Confirm"))) {
            const OldInDbMail mail =
                OldInDbReport(config_.ApplicationName, config_.InstalledVersion, Shown(fields[2]), env_.Time.Now());
            env_.Urls.OpenMail(ToQString(config_.SupportMail), ToQString(mail.Subject), ToQString(mail.Body));
        }
        if (silent_ && !EndPending()) {
            Finish();
            return;
        }
        break;
    case VersionAnswer::Kind::Patch:
        AddMsg("An update was found...");
        if (EndUnseen(RunOutcome::Answered, notApplied(fields[2]))) {
            return;
        }
        if (Ask(QStringLiteral("An update was found. Do you want to download it and apply it now (if you answer yes "
                               "the Vyr application(s) will close)?"),
                "New update " + ToQString(Shown(fields[2])))) {
            AcceptPatch(fields[1]);
        }
        break;
    default:
        AddMsg("The page was found but there were errors");
        mode_ = UpdateMode::Unusable;
        if (CheckUnanswered(
                UnansweredLine("the version page of the update site holds no answer that the updater knows; "
                               "nothing was changed."))) {
            return;
        }
        ShowWindowWhenSilent();
        break;
    }
    if (EndPending()) {
        return; // the question was closed by a quit, whose end ends the run
    }
    if (!downloading_ && !patchAccepted_) {
        view_->SetCheckEnabled(true);
        EndIfHidden();
    }
}

// Closing the programs and the download -------------------------------------------------------------

void UpdaterRun::AcceptPatch(const std::string& packageUrl)
{
    if (finished_) {
        return; // ended while the question was open
    }
    // Before a program is closed for it: an update that cannot have the folder closes nothing.
    if (!TakeFolder()) {
        return;
    }
    ShowWindowWhenSilent();
    mode_ = UpdateMode::Patch;
    patchAccepted_ = true;
    downloadUrl_ = packageUrl;
    waitedFor_.clear();
    WindowDirectory* windows = env_.Windows;
    if (windows == nullptr) {
        auto opened = FileWindowDirectory::Open();
        if (!opened) {
            AddMsg("The running programs cannot be listed: " + opened.Error());
            OnApplicationsClosed({});
            return;
        }
        ownWindows_ = std::move(opened.Value());
        windows = ownWindows_.get();
    }
    closer_ = std::make_unique<AppCloser>(*windows, static_cast<long>(QCoreApplication::applicationPid()),
                                          env_.Timings.Closing);
    std::vector<std::string> patterns(config_.AppWindowPatterns.begin(), config_.AppWindowPatterns.end());
    closer_->Start(
        std::move(patterns), [this](const std::vector<std::string>& stillOpen) { OnApplicationsClosed(stillOpen); },
        [this](const std::vector<std::string>& open) {
            // Each program is named once, when the wait for it begins.
            for (const std::string& title : open) {
                if (std::find(waitedFor_.begin(), waitedFor_.end(), title) == waitedFor_.end()) {
                    waitedFor_.push_back(title);
                    AddMsg("Waiting for \"" + title + "\" to close...");
                }
            }
        });
}

void UpdaterRun::OnApplicationsClosed(const std::vector<std::string>& stillOpen)
{
    if (finished_) {
        return;
    }
    for (const std::string& title : stillOpen) {
        AddMsg("\"" + title + "\" did not close; the files it holds are left to the loader");
    }
    InitDownload();
}

void UpdaterRun::InitDownload()
{
    downloading_ = true;
    const UrlParts parts = SplitURL(downloadUrl_);
    download_ = std::make_unique<Download>(env_.UpdaterPath);
    download_->SetStallBoundMs(env_.Timings.DownloadStallMs);
    std::error_code ignored;
    std::filesystem::create_directory(updateTempPath_, ignored);
    AddMsg("Downloading Update...");
    view_->ShowDownloadProgress(true);
    download_->SetLocalPath(updateTempPath_);
    download_->SetRemoteHost(parts.Host);
    download_->SetRemotePort(parts.Port >= 1 ? parts.Port : 80);
    download_->SetRemoteFile(parts.Path);
    connect(download_.get(), &Download::DownloadProgress, this, &UpdaterRun::OnDownloadProgress);
    connect(download_.get(), &Download::DownloadCompleted, this, &UpdaterRun::OnDownloadCompleted);
    connect(download_.get(), &Download::Error, this, [this](qint32 number, const QString&, const QString& description) {
        OnDownloadError(number, description);
    });
    download_->StartDownload();
}

void UpdaterRun::OnDownloadProgress(qint64 received, qint64 remaining)
{
    const qint64 total = received + remaining;
    const int percent =
        total > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(received) * 100.0 / static_cast<double>(total)))
                  : 0;
    view_->SetDownloadProgress(percent, FormatSize(static_cast<double>(received)) + " from " +
                                            FormatSize(static_cast<double>(total)) + " downloaded");
}

void UpdaterRun::CancelDownload()
{
    if (download_ == nullptr || !download_->Busy() || !MayStart()) {
        return;
    }
    download_->Cancel();
    downloading_ = false;
    patchAccepted_ = false;
    view_->ShowDownloadProgress(false);
    AddMsg(NothingChangedLine);
    AddMsg("Press \"Check For Update\" to ask for the update again, or close this window.");
    view_->SetCheckEnabled(true);
    // Nothing of this update goes on: what it downloaded goes, and another updater may take the folder.
    ClearWork();
    folderLock_ = std::make_unique<SingleInstance>(env_.UpdaterPath, QStringLiteral("Pellwick"));
}

void UpdaterRun::OnDownloadCompleted()
{
    download_->Cancel();
    AddMsg("Applying Update...");
    // The apply runs once the event loop has shown the line.
    QTimer::singleShot(0, this, [this] {
        ApplyUpdate(download_->LocalFile());
        if (!finished_) {
            view_->ShowDownloadProgress(false);
        }
    });
}

void UpdaterRun::OnDownloadError(qint32 number, const QString& description)
{
    // The download has ended: its progress and "Cancel" go, and the list says that nothing was changed.
    view_->ShowDownloadProgress(false);
    AddMsg(ErrorLine(number, FromQString(description)));
    AddMsg(NothingChangedLine);
    // No download starts by itself, so nothing more comes of this run: it says so where the person looks and ends,
    // rather than hold the folder with nothing under way. The box opens from the event loop, once the download has
    // let go of its connection.
    // The description may name what the site sent (the package's file name): shown as text.
    QString why = ToQString(PrintableText(FromQString(description), MaxShownLineChars));
    if (why.endsWith(QLatin1Char('.'))) {
        why.chop(1);
    }
    // The number stays in the list's line; the box says what happened in words.
    const QString text = QStringLiteral("The update could not be downloaded: %1. %2")
                             .arg(why)
                             .arg(QString::fromLatin1(NothingChangedLine));
    QTimer::singleShot(0, this, [this, text] {
        if (!MayStart() || EndPending()) {
            return; // ended meanwhile, or an apply of an offline package runs and ends the run itself
        }
        Conclude(RunOutcome::NotUpdated, {.Box = text, .Icon = MsgIcon::Critical, .Title = QStringLiteral("Error")});
    });
}

// The rest of the window's actions and the ways a run ends ------------------------------------------

void UpdaterRun::OfflineUpdate()
{
    if (!MayStart()) {
        return;
    }
    FileRequest request;
    request.Title = QStringLiteral("Offline Update...");
    request.Filter = QStringLiteral("Update files (*.zupd)|*.zupd");
    request.Bracket = ModalBracket::None;
    const auto choice = env_.Prompts.OpenFile(request);
    // The dialog runs its own loop: the run may have ended meanwhile (an apply whose download ended then).
    if (!choice || !MayStart()) {
        return;
    }
    const std::filesystem::path chosen = std::filesystem::path(choice->Path.toStdString());
    if (!TakeFolder(chosen)) {
        return;
    }
    mode_ = UpdateMode::Patch;
    AddMsg("Applying Update...");
    std::error_code ignored;
    std::filesystem::create_directory(updateTempPath_, ignored);
    const std::filesystem::path copy = updateTempPath_ / chosen.filename();
    if (Status copied = CopyIfDifferent(chosen, copy); !copied) {
        AddMsg(ErrorLine(UpdaterErrorNumber::FileAccess, "Path/File access error: " + copied.Error()));
        AddMsg(NothingChangedLine);
        return;
    }
    ApplyUpdate(copy);
}

void UpdaterRun::ShowDetails(const std::string& line)
{
    if (!MayStart()) {
        return; // a box now would hold the apply until it is closed
    }
    env_.Prompts.Message(ToQString(line), MsgButtons::Ok, MsgIcon::None, QStringLiteral("Details"), ModalBracket::None);
}

void UpdaterRun::Quit(QuitFrom from)
{
    if (ApplicationEnd* end = ProgramEnd()) {
        end->Request(from);
        return;
    }
    RunEnd();
}

void UpdaterRun::EndBySignal(const std::string& signalName)
{
    if (stoppedBy_.empty()) {
        stoppedBy_ = signalName;
    }
    Quit(QuitFrom::Outside);
}

void UpdaterRun::RunEnd()
{
    // Worked out now that every box has returned and an apply under way has stopped.
    Finish();
}

ApplicationEnd* UpdaterRun::ProgramEnd() const
{
    return env_.Prompts.End();
}

bool UpdaterRun::EndPending() const
{
    const ApplicationEnd* end = ProgramEnd();
    return !finished_ && end != nullptr && end->Requested();
}

bool UpdaterRun::MayStart() const
{
    return !finished_ && !applying_;
}

bool UpdaterRun::StopOtherSteps()
{
    if (versionSocket_ != nullptr || replyTimer_.isActive()) {
        const bool asking = versionSocket_ != nullptr;
        connected_ = false;
        replyTimer_.stop();
        CloseVersionSocket();
        // As at the end of a check: the user may ask again.
        view_->SetCheckEnabled(true);
        if (asking) {
            AddMsg("The version check was stopped: an update is being applied.");
        }
    }
    bool patchStopped = false;
    if (closer_ != nullptr && closer_->Running()) {
        closer_.reset();
        patchStopped = true;
        AddMsg("Closing the programs was stopped: an update is being applied.");
    }
    if (download_ != nullptr && download_->Busy()) {
        download_->Cancel();
        view_->ShowDownloadProgress(false);
        patchStopped = true;
        AddMsg("The download was stopped: an update is being applied.");
    }
    if (patchStopped) {
        // The accepted patch is given up: nothing of it is fetched or applied any more.
        patchAccepted_ = false;
        downloading_ = false;
    }
    return patchStopped;
}

void UpdaterRun::ApplyUpdate(const std::filesystem::path& packagePath)
{
    if (finished_) {
        return;
    }
    if (applying_) {
        AddMsg("The package " + FromFsPath(packagePath.filename()) +
               " was not applied: another update is being applied.");
        return;
    }
    const bool patchStopped = StopOtherSteps();
    // The apply lets events run between its commands and during a long copy, so that the window stays painted
    // and a quit is heard (it stops the apply before its next command, or before the hand-over). Meanwhile
    // nothing else starts (MayStart).
    const ApplyContext context{env_.UpdaterPath,
                               updateTempPath_,
                               config_,
                               mode_,
                               env_.Prompts,
                               env_.Time,
                               env_.Registry,
                               [this](const std::filesystem::path& file) { return view_->ShowTextFile(file); },
                               [] {
                                   // The apply itself may run from a posted event, whose pass does not deliver
                                   // what was posted after it began (the window's repaints): those go first.
                                   QCoreApplication::sendPostedEvents();
                                   QCoreApplication::processEvents();
                               },
                               [this] { return StartLoader(); }};
    applying_ = true;
    lastApply_ = ::ApplyUpdate(context, packagePath);
    applying_ = false;
    if (lastApply_.What == ApplyResult::Outcome::HandOver) {
        // The loader runs, or nothing was left to it (which the notice says).
        Conclude(RunOutcome::Applied, {.Box = ToQString(lastApply_.Notice), .Icon = MsgIcon::Exclamation});
        return;
    }
    if (patchStopped) {
        // The patch whose closing or download kept "Check For Update" disabled is given up: the user may ask
        // the site again.
        view_->SetCheckEnabled(true);
    }
    // The window says why the apply stopped and what it left, as "Update.log" does.
    if (lastApply_.Error) {
        AddMsg(ErrorLine(lastApply_.Error->Number, lastApply_.Error->Description));
    }
    for (const std::string& line : lastApply_.Summary) {
        AddMsg(line);
    }
    partlyUpdated_ = partlyUpdated_ || lastApply_.PartlyUpdated;
    if (!lastApply_.Notice.empty() && !EndPending()) {
        env_.Prompts.Message(ToQString(lastApply_.Notice), MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error"),
                             ModalBracket::None);
    }
}

std::optional<UpdaterError> UpdaterRun::StartLoader()
{
    const std::filesystem::path loader = env_.UpdaterPath / LoaderProgramName;
    const QString program = QString::fromStdString(loader.string());
    if (env_.Launcher.StartDetached(program, {}, QString::fromStdString(env_.UpdaterPath.string()))) {
        return std::nullopt;
    }
    // Why, as far as the file tells.
    const QFileInfo file(program);
    const std::string named = "the loader \"" + FromFsPath(loader) + "\"";
    if (!file.exists()) {
        return UpdaterError{UpdaterErrorNumber::FileNotFound, named + " is not there"};
    }
    return UpdaterError{UpdaterErrorNumber::FileAccess,
                        named +
                            (file.isFile() && file.isExecutable() ? " could not be started" : " is not executable")};
}

bool UpdaterRun::CheckUnanswered(const std::string& line)
{
    // Seen or not, the run's outcome tells that its last check got no usable answer.
    Note(RunOutcome::CheckFailed);
    return EndUnseen(RunOutcome::CheckFailed, line);
}

bool UpdaterRun::EndUnseen(RunOutcome what, const std::string& line)
{
    if (!env_.Unseen || finished_) {
        return false;
    }
    Conclude(what, {.Line = line});
    return true;
}

void UpdaterRun::SayLine(const std::string& line)
{
    SayOnErrorOutput(line);
    lineSaid_ = true;
}

std::string UpdaterRun::UnansweredLine(const std::string& otherwise) const
{
    const std::optional<ReplyStatus> status = ReplyStatusOf(rawReply_);
    if (!status || status->Success()) {
        return otherwise;
    }
    return "the update site answered \"" + Shown(status->Text) + "\" to the request for its version page (" +
           Shown(versionPageUrl_) + "); nothing was changed.";
}

bool UpdaterRun::TakeFolder(const std::filesystem::path& package)
{
    if (folderLock_->Held()) {
        return true;
    }
    const LockState state = folderLock_->TryAcquire();
    if (state == LockState::Held) {
        updateBegun_ = true;
        // What an earlier run left is its own to clear now. Whatever a file held open keeps of the work folder stays;
        // later steps write over it. A package chosen from the work folder is applied where it lies.
        std::error_code ignored;
        const bool packageInside =
            !package.empty() && std::filesystem::equivalent(package.parent_path(), updateTempPath_, ignored);
        if (!packageInside && std::filesystem::is_directory(updateTempPath_, ignored)) {
            DeleteFolder(updateTempPath_);
        }
        // A copy cut off by a kill or a power loss left its temporary file beside the file it was to replace.
        if (const int removed = RemoveCopyLeftovers(env_.UpdaterPath); removed > 0) {
            AddMsg("Removed " + std::to_string(removed) + " unfinished " + (removed == 1 ? "copy" : "copies") +
                   " that an earlier update left in the program folder.");
        }
        return true;
    }
    // Where the lock could not be made, the lock tries again by itself; a new one takes nothing later.
    const std::optional<LockHolderNow> holder = state == LockState::Running ? folderLock_->HolderNow() : std::nullopt;
    const std::string lock = std::string("the lock file \"") + FromQString(folderLock_->LockPath()) + "\"";
    const bool updaterShown = holder && holder->Shown;
    const std::string why = updaterShown ? std::string("another ") + UpdaterProcess(holder->Pid) +
                                               " began to update this folder meanwhile (it holds " + lock + ")"
                                         : lock + " " + FromQString(folderLock_->Cause());
    // Where no updater is shown at work in the folder (a lock that blocks the update, or one held or named by a
    // program that the system does not show as an updater holding it), how to go on.
    const std::string remedy = state == LockState::Blocked
                                   ? " " + FromQString(folderLock_->Remedy()) + "; then start the update again."
                               : state == LockState::Running && !updaterShown
                                   ? std::string(" ") + NoUpdaterThereRemedy + "; then start the update again."
                                   : std::string();
    folderLock_ = std::make_unique<SingleInstance>(env_.UpdaterPath, QStringLiteral("Pellwick"));
    EndFolderBusy("the update was not started: " + why + "; nothing was changed." + remedy,
                  "The update was not started: " + why +
                      ". Nothing was changed and no program was closed; this updater ends." + remedy);
    return false;
}

void UpdaterRun::EndFolderBusy(const std::string& line, const std::string& box)
{
    Conclude(RunOutcome::FolderBusy, {.Line = line, .Box = ToQString(box), .Icon = MsgIcon::Exclamation});
}

void UpdaterRun::OnUnseenBound()
{
    if (finished_ || EndPending()) {
        return;
    }
    // Nothing of an unseen run waits for a person; what is still under way (a site that never answers) is given up.
    Note(RunOutcome::CheckFailed);
    SayLine("nobody can see this updater, and it has not ended within " + SecondsText(env_.Timings.UnseenBoundMs) +
            ", so it ends; nothing was changed.");
    Quit(QuitFrom::Outside);
}

RunOutcome UpdaterRun::Outcome() const
{
    return applied_         ? RunOutcome::Applied
           : partlyUpdated_ ? RunOutcome::PartlyUpdated
           : updateBegun_   ? RunOutcome::NotUpdated
                            : said_;
}

void UpdaterRun::Note(RunOutcome what)
{
    switch (what) {
    case RunOutcome::Applied:
        applied_ = true;
        break;
    case RunOutcome::PartlyUpdated:
        partlyUpdated_ = true;
        break;
    case RunOutcome::NotUpdated:
        updateBegun_ = true;
        break;
    default:
        said_ = what;
        break;
    }
}

void UpdaterRun::Conclude(RunOutcome what, const EndNotice& notice)
{
    if (finished_) {
        return;
    }
    Note(what);
    if (env_.Unseen && !notice.Line.empty()) {
        SayLine(notice.Line);
    } else if (!notice.Box.isEmpty()) {
        env_.Prompts.Message(notice.Box, MsgButtons::Ok, notice.Icon, notice.Title, ModalBracket::None);
    }
    if (!EndPending()) {
        Finish();
    }
}

void UpdaterRun::Finish()
{
    if (finished_) {
        return;
    }
    const RunOutcome what = Outcome();
    CloseVersionSocket();
    replyTimer_.stop();
    if (download_ != nullptr) {
        download_->Cancel();
    }
    ClearWork();
    view_->CloseWindows();
    // A run ended by a signal says so, seen or not, with what came of it; so does an unseen run that ends before it has
    // said its line.
    if (!lineSaid_ && (!stoppedBy_.empty() || env_.Unseen)) {
        SayLine((stoppedBy_.empty() ? std::string("asked to end") : "ended by " + stoppedBy_) +
                std::string(ExitCodeRowOf(what).Ended));
    }
    End(ExitCodeOf(what));
}

void UpdaterRun::ClearWork()
{
    // Only a run that worked on the folder's update files clears them: another updater may work on them now.
    std::error_code ignored;
    if (folderLock_ != nullptr && folderLock_->Held() && std::filesystem::is_directory(updateTempPath_, ignored)) {
        DeleteFolder(updateTempPath_);
    }
}

void UpdaterRun::End(int code)
{
    finished_ = true;
    unseenBound_.stop();
    folderLock_.reset();
    exitCode_ = code;
    if (env_.Quit) {
        env_.Quit(code);
    }
}

void UpdaterRun::AddMsg(const std::string& line)
{
    view_->AddMsg(line);
}

bool UpdaterRun::Ask(const QString& question, const QString& title)
{
    return env_.Prompts.Message(question, MsgButtons::YesNo, MsgIcon::None, title, ModalBracket::None) ==
           MsgResult::Yes;
}

void UpdaterRun::ShowWindowWhenSilent()
{
    if (silent_) {
        view_->ShowWindow();
    }
}

void UpdaterRun::EndIfHidden()
{
    if (silent_ && !view_->WindowShown() && !EndPending()) {
        Finish();
    }
}
