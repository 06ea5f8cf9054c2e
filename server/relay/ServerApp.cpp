/*
 * Runs the relay server from start to end: it reads the settings and setups, opens the four
 * listeners, keeps the keepalive and the activity light going, and saves when it stops. Start and
 * ResetOptions both load first, listen next and tell the collected problems last, so a problem
 * never stops the remaining steps. ApplyOptions feeds checked dialog values into the same reset.
 * Two members carry the state of the settings file between these calls: keepSettingsFile_ forbids
 * writing over it, and settingsUnsaved_ forbids reading it back over newer values in memory. The
 * relay reports through callbacks set in the constructor, and work that may recur within one
 * event-loop pass is gathered in PassRequest objects.
 */
#include "server/relay/ServerApp.h"

#include "appkit/ProgramLauncher.h"
#include "appkit/Prompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/TextConvert.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// An unreadable setup file is told in a critical "Error" box; the load goes on.
std::function<void(const std::string&)> SetupProblems(std::vector<ServerNotice>& notices)
{
    // The callback keeps a reference to the caller's list, so it must not be called after that
    // list is gone. Start and ResetOptions each create it for a single LoadSetups call.
    return [&notices](const std::string& text) {
        notices.push_back(ServerNotice{QStringLiteral("Error"), ToQString(text), MsgIcon::Critical});
    };
}

// Whether two files hold the same bytes (false when either cannot be read).
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // An empty path stands for "no copy made yet": settingsCopy_ starts out empty, so the first
    // damaged settings file compares as different and gets copied.
    if (a.empty() || b.empty()) {
        return false;
    }
    const Result<std::string> first = ReadWholeFile(a, IniDocument::MaxFileBytes);
    const Result<std::string> second = ReadWholeFile(b, IniDocument::MaxFileBytes);
    return first && second && *first == *second;
}

// A single burst of activity lights the lamp at the first tick, up to 500 ms later, and puts it
// out at the next one.
constexpr int ActivityTickMs = 500;

struct ListenerName {
    Channel Chan;
    const char* Kind;
};
// ListenAll, ResetOptions and ListensOnAny all walk this table, so a channel that is not in it is
// neither opened, closed nor counted as listening. The texts appear in the messages to the user.
const ListenerName Listeners[] = {{Channel::Validator, "validator players"},
                                  {Channel::Awacs, "Kestrav clients"},
                                  {Channel::Sim, "SIM clients"},
                                  {Channel::Molvy, "Molvy clients"}};

int PortOf(const ServerSettings& s, Channel channel)
{
    switch (channel) {
    case Channel::Validator:
        return s.ValidatorPort;
    case Channel::Awacs:
        return s.AwacsPort;
    case Channel::Sim:
        return s.SimulatorPort;
    case Channel::Molvy:
        return s.MolvyPort;
    }
    // Reached only when channel holds none of the four values. The switch has no default label, so
    // a compiler that checks enum switches can point out a channel added later.
    return 0;
}

// The leading number of a typed text, to the nearest whole number; nothing when the text has none.
std::optional<std::int64_t> TypedWhole(const QString& text)
{
    // The flag separates a typed 0 from a text without a number. The difference matters because 0
    // is a valid update interval.
    bool ok = false;
    const std::int64_t value = LeadingWholeNumber(FromQString(text), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Works on a copy of current and returns it only when all five texts pass, so a refused dialog
// changes nothing. The first bad field ends the check and is the one named: with ports "80" and
// "70000" in the first two fields, the message names Kestrav and the later fields are not looked
// at. Settings outside the dialog keep their current values.
std::optional<ServerSettings> ReadOptions(const OptionTexts& texts, const ServerSettings& current, QString* problem)
{
    struct Field {
        const QString* Text;
        std::int32_t ServerSettings::*Value;
        const char* Label;
    };
    const Field fields[] = {{&texts.ValidatorPort, &ServerSettings::ValidatorPort, "VALIDATOR"},
                            {&texts.AwacsPort, &ServerSettings::AwacsPort, "Kestrav"},
                            {&texts.SimulatorPort, &ServerSettings::SimulatorPort, "SIMULATOR"},
                            {&texts.MolvyPort, &ServerSettings::MolvyPort, "Molvy"}};
    ServerSettings result = current;
    for (const Field& f : fields) {
        const std::optional<std::int64_t> port = TypedWhole(*f.Text);
        // The range is checked on the 64-bit value, before the cast below. Cast first, 4294967376
        // would turn into 80 and pass as a port.
        if (!port || !ValidPort(*port)) {
            if (problem != nullptr) {
                *problem = QStringLiteral("The %1 port must be a number from 1 to 65535.").arg(QLatin1String(f.Label));
            }
            return std::nullopt;
        }
        result.*f.Value = static_cast<std::int32_t>(*port);
    }
    const std::optional<std::int64_t> interval = TypedWhole(texts.TimerInterval);
    if (!interval || !ValidTimerInterval(*interval)) {
        if (problem != nullptr) {
            *problem = QStringLiteral("The Update Interval must be a number of milliseconds from 0 to 65535.");
        }
        return std::nullopt;
    }
    result.TimerInterval = static_cast<std::int32_t>(*interval);
    return result;
}

// Tries to raise the soft and, where needed, the hard limit to wanted, then falls back to the
// existing hard limit. With 12256 wanted, a soft limit of 1024 and a hard limit of 4096, an
// unprivileged process is refused the first request, gets 4096 from the second, and the result is
// false with 4096 reached.
bool RaiseOpenFileLimit(std::uint64_t wanted, std::uint64_t* reached)
{
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *reached = 0;
        return false;
    }
    // RLIM_INFINITY is a marker and not a count, so it is tested apart from the numeric
    // comparison. A limit that is already high enough is never lowered.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        // A privileged process may raise the hard limit too; any other takes what the hard limit allows.
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
            raised.rlim_max = wanted;
        }
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            // Taken over only once the system has accepted it, so that the values reported at the
            // end are the limits in force.
            limit = raised;
        } else {
            // Starts again from the limits as read: the refused request may carry a raised hard
            // limit, which would be refused again.
            raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
                limit = raised;
            }
        }
    }
    *reached = limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::uint64_t>(limit.rlim_cur);
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted;
#else
    *reached = wanted;
    return true;
#endif
}

// Only connects the parts; nothing listens and no timer runs before Start. relay_ is both a member
// and a QObject child of this object: as a member it is destroyed before the QObject base and
// takes itself off the parent's child list, so it is not deleted twice.
ServerApp::ServerApp(const std::filesystem::path& serverPath, Prompter& prompter, ProgramLauncher& launcher,
                     const Clock& clock, ValidatorLink& validator, QObject* parent)
    : QObject(parent), serverPath_(serverPath), prompter_(prompter), launcher_(launcher), validator_(validator),
      log_(serverPath, clock), relay_(validator, this), countsPass_(this, [this] { emit CountsChanged(); }),
      logPass_(this, [this] { log_.FlushDebugLog(); })
{
    // Asked anew at each call, so a change of ServerDebug takes effect without connecting anything
    // again.
    relay_.logEnabled = [this] { return settings_.ServerDebug && log_.DebugLogOpen(); };
    relay_.writeLog = [this](const std::string& text) {
        if (settings_.ServerDebug) {
            log_.WriteLog(text);
            // Many lines in one pass lead to one flush, which FlushDebugLog does when the request
            // comes due.
            logPass_.Request();
        }
    };
    relay_.activity = [this] { ShowServerActivity(); };
    relay_.countsChanged = [this] { countsPass_.Request(); };
    relay_.trappedError = [this](const std::string& procedure, int number, const std::string& description) {
        TrappedError(procedure, number, description);
    };
    connect(&keepalive_, &QTimer::timeout, this, [this] { relay_.Core().Keepalive(); });
    activity_.setInterval(ActivityTickMs);
    connect(&activity_, &QTimer::timeout, this, [this] { ActivityTick(); });
}

ServerApp::~ServerApp() = default;

// The order matters: the settings decide whether the debug log opens and which ports are used, and
// the setups are loaded before the listeners open, so that no peer is served before them. Problems
// are collected along the way and told at the end.
void ServerApp::Start()
{
    std::vector<ServerNotice> notices;
    std::uint64_t reached = 0;
    if (!RaiseOpenFileLimit(ServerOpenFilesWanted, &reached)) {
        notices.push_back(ServerNotice{QStringLiteral("Dunmarle"),
                                       QStringLiteral("The open-file limit of this system allows only %1 open files; "
                                                      "the server needs %2 to accept 3000 clients on each of its four "
                                                      "ports. Fewer clients will be able to connect.")
                                           .arg(reached)
                                           .arg(ServerOpenFilesWanted),
                                       MsgIcon::Exclamation});
    }

    // A missing "update.txt" only leaves the links empty.
    Result<UpdateLinks> links = ReadUpdateLinks(serverPath_ / "update.txt");
    if (links) {
        links_ = std::move(links).Value();
    }
    autoUpdate_ = ReadAutoUpdate(serverPath_ / "common.ini");
    if (autoUpdate_) {
        UpdaterLaunch(launcher_, serverPath_);
    }

    const std::string setupStore = FromFsPath(SetupStorePath());
    if (!FolderExists(setupStore)) {
        CreateFolder(setupStore);
    }
    // This instance holds the single-instance lock, so no other server is saving into its folders: a
    // temporary file of one of its saves there was left by a save cut off by a kill. The program folder
    // may be shared with the display, whose files are left alone. Without the lock, another server may be
    // saving there now.
    if (instanceLock_ == nullptr || instanceLock_->Held()) {
        RemoveSaveLeftoversOf(ServerIniPath());
        RemoveSaveLeftovers(SetupStorePath());
    }

    relay_.Reset();
    LoadSettings(notices);
    if (settings_.ServerDebug) {
        std::string error;
        if (!log_.OpenDebugLog(&error)) {
            std::fprintf(stderr, "Could not open the debug log: %s\n", error.c_str());
        }
    }
    LoadSetups(setups_, FromFsPath(SetupStorePath()), SetupProblems(notices));
    ListenAll(notices);
    StartKeepalive();
    activityShown_ = false;
    activityLit_ = false;
    // Brings a window that is already connected in line with the cleared flags.
    emit ActivityChanged(false);
    countsPass_.Request();
    emit PlayersChanged();
    Tell(notices);
}

// Replaces the settings and setup list in memory and decides anew whether the file may be written
// over. Clean and empty files may be; an unreadable one may not; a damaged one may be only while a
// copy of its content exists.
void ServerApp::LoadSettings(std::vector<ServerNotice>& notices)
{
    SettingsFileRead read;
    settings_ = LoadServerSettings(ServerIniPath(), SetupStorePath(), setups_, &read);
    settingsUnsaved_ = false;
    for (const auto& [from, to] : read.Renamed) {
        std::fprintf(
            stderr, "The setup file \"%s\" was renamed \"%s\": the settings file does not keep blanks around a name.\n",
            from.c_str(), to.c_str());
    }
    // Must be cleared before the switch: a file that was unreadable at an earlier load and reads
    // well now can be saved again.
    keepSettingsFile_.clear();
    const QString file = PathToQString(ServerIniPath());
    const QString problem = ToQString(read.Problem);
    QString told;
    switch (read.What) {
    case SettingsFileRead::Outcome::Clean:
        break;
    case SettingsFileRead::Outcome::Empty:
        told =
            QStringLiteral("The settings file \"%1\" is empty.\nThe server runs on the default ports without setups.")
                .arg(file);
        break;
    case SettingsFileRead::Outcome::Unreadable:
        keepSettingsFile_ = "it could not be read when the server started";
        told = QStringLiteral("The settings file \"%1\" cannot be read: %2.\nThe server runs on the default ports "
                              "without setups. The file is not written over, so changes to the options and to the "
                              "setup list are not saved.")
                   .arg(file, problem);
        break;
    case SettingsFileRead::Outcome::Damaged: {
        // One copy per damaged content: a reset that reads the same bytes again makes no second one.
        QString copyError;
        if (!SameBytes(settingsCopy_, ServerIniPath())) {
            const Result<std::filesystem::path> copy = CopyAside(ServerIniPath());
            // A failed copy empties the path, which leads to the branch below that protects the
            // file, and makes the next load try the copy again.
            settingsCopy_ = copy ? *copy : std::filesystem::path();
            copyError = copy ? QString() : ToQString(copy.Error());
        }
        if (!settingsCopy_.empty()) {
            told = QStringLiteral("The settings file \"%1\" is damaged: %2.\nThe server uses what could be read of "
                                  "it; the file as it was is kept as \"%3\".")
                       .arg(file, problem, PathToQString(settingsCopy_));
        } else {
            keepSettingsFile_ = "it is damaged and no copy of it could be made";
            told = QStringLiteral("The settings file \"%1\" is damaged: %2.\nThe server uses what could be read of "
                                  "it. %3. So that nothing of it is lost, the file is not written over: changes to "
                                  "the options and to the setup list are not saved.")
                       .arg(file, problem, copyError);
        }
        break;
    }
    }
    // Told once: a reset that finds the same again says nothing more.
    if (!told.isEmpty() && told != settingsTold_) {
        notices.push_back(ServerNotice{QStringLiteral("Dunmarle"), told, MsgIcon::Exclamation});
    }
    // Also stored when empty, so a file that was repaired in between and then breaks in the same
    // way is told again.
    settingsTold_ = told;
}

void ServerApp::Tell(const std::vector<ServerNotice>& notices)
{
    for (const ServerNotice& notice : notices) {
        std::fprintf(stderr, "%s\n", notice.Text.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    if (notices.empty()) {
        return;
    }
    // The boxes open from the event loop, once the start-up (or the reset) is over and the main window is
    // up, in front of it.
    QMetaObject::invokeMethod(
        this,
        [this, notices] {
            // The list is captured by value because the caller's vector is gone when this runs.
            // The handler is looked up only here, so one that is set after Start returned but
            // before the loop runs is still used.
            for (const ServerNotice& notice : notices) {
                if (noticeHandler_) {
                    noticeHandler_(notice);
                } else {
                    prompter_.Message(notice.Text, MsgButtons::Ok, notice.Icon, notice.Title, ModalBracket::None);
                }
            }
        },
        Qt::QueuedConnection);
}

// Tries every listener even after a failure and puts all failures into one notice, so the user
// gets one box and not up to four.
void ServerApp::ListenAll(std::vector<ServerNotice>& notices)
{
    QStringList problems;
    QStringList listening;
    for (const ListenerName& l : Listeners) {
        QString error;
        const int port = PortOf(settings_, l.Chan);
        if (relay_.Listen(l.Chan, port, &error)) {
            listening << QStringLiteral("%1 (%2)").arg(port).arg(QLatin1String(l.Kind));
        } else {
            problems << QStringLiteral("Port %1 (%2): %3").arg(port).arg(QLatin1String(l.Kind), error);
        }
    }
    if (!problems.isEmpty()) {
        // Says which ports do serve, so that a server that serves none does not pass for a running one.
        const QString serving =
            listening.isEmpty()
                ? QStringLiteral(
                      "The server could not listen on any port: it listens on none, so no peer can reach it.\n")
                : QStringLiteral("The server could not listen on every port; it listens only on ") +
                      listening.join(QStringLiteral(", ")) + QStringLiteral(".\n");
        notices.push_back(
            ServerNotice{QStringLiteral("Dunmarle"), serving + problems.join(QLatin1Char('\n')), MsgIcon::Exclamation});
    }
}

bool ServerApp::ListensOnAny() const
{
    return std::any_of(std::begin(Listeners), std::end(Listeners),
                       [this](const ListenerName& l) { return relay_.Listening(l.Chan); });
}

void ServerApp::StartKeepalive()
{
    // An interval of 0 means no keepalive. It must not reach start(), as a QTimer with interval 0
    // fires on every pass of the event loop.
    keepalive_.stop();
    if (settings_.TimerInterval > 0) {
        keepalive_.start(settings_.TimerInterval);
    }
}

void ServerApp::ResetOptions()
{
    relay_.Reset();
    // All four are closed before any is opened again. If the user swaps two ports, opening them
    // one by one would find the first new port still held by the other listener.
    for (const ListenerName& l : Listeners) {
        relay_.CloseListener(l.Chan);
    }
    std::vector<ServerNotice> notices;
    if (!settingsUnsaved_) {
        LoadSettings(notices);
    }
    // Else the file still holds older settings (or none): reading it again would drop what the user
    // confirmed, so the settings and the setup list stay as they are in memory.
    LoadSetups(setups_, FromFsPath(SetupStorePath()), SetupProblems(notices));
    ListenAll(notices);
    StartKeepalive();
    countsPass_.Request();
    emit PlayersChanged();
    Tell(notices);
}

// Returns true even when the save fails, since the values are in force by then; false means only
// that a text was refused. The save must come before the reset, which reads the file again: after
// a failed save, settingsUnsaved_ makes the reset keep the values in memory.
bool ServerApp::ApplyOptions(const OptionTexts& texts, QString* problem)
{
    const std::optional<ServerSettings> values = ReadOptions(texts, settings_, problem);
    if (!values) {
        return false;
    }
    settings_ = *values;
    const Status saved = SaveServerSettings();
    if (!saved) {
        // Every failure says that the file keeps the old values, then that the new ones are in force.
        std::string told = saved.Error();
        // The refusal made in SaveServerSettings already ends with a full stop and says that
        // nothing is saved. Any error without one, such as "disk full", becomes "disk full; the
        // change is not saved."
        if (!told.ends_with('.')) {
            told += "; the change is not saved.";
        }
        prompter_.Message(QString::fromStdString(told + "\nThe new values apply until the server ends."),
                          MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Dunmarle"), ModalBracket::None);
    }
    ResetOptions();
    return true;
}

Status ServerApp::SaveServerSettings()
{
    // The leading :: selects the free function; without it the name would mean this member.
    Status saved = keepSettingsFile_.empty()
                       ? ::SaveServerSettings(ServerIniPath(), settings_, setups_)
                       : Status::Fail("The settings file \"" + FromFsPath(ServerIniPath()) +
                                      "\" is not written over, as " + keepSettingsFile_ + "; the change is not saved.");
    // Set on every attempt, so a later save that succeeds lets ResetOptions read the file again.
    settingsUnsaved_ = !saved;
    return saved;
}

Status ServerApp::ToggleAutoUpdate()
{
    return FlipAutoUpdate(autoUpdate_, serverPath_, launcher_);
}

void ServerApp::Shutdown(std::function<void()> done)
{
    // No further keepalive goes out while the relay waits for its closing notices to leave.
    keepalive_.stop();
    relay_.Shutdown([this, done = std::move(done)] {
        // A settings file kept as it was found was told at the start; it is simply not saved over.
        const Status saved = keepSettingsFile_.empty() ? SaveServerSettings() : Status();
        if (!saved) {
            TellNotSaved("The settings could not be saved.\n" + saved.Error() + ".");
        }
        // The debug log closes after the save, so that it keeps what could not be saved.
        log_.CloseDebugLog();
        // The list may also hold texts that others passed to TellNotSaved, so boxes can appear
        // even when the settings were saved.
        if (notSaved_.empty()) {
            if (done) {
                done();
            }
            return;
        }
        // Told where the user looks, from the event loop; the program ends once the boxes are closed.
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                for (const std::string& text : notSaved_) {
                    prompter_.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Dunmarle"),
                                      ModalBracket::None);
                }
                if (done) {
                    done();
                }
            },
            Qt::QueuedConnection);
    });
}

// Adding to notSaved_ also changes what ExitCode returns and makes Shutdown show its boxes. A text
// added after those boxes have been shown reaches only the standard error and the log.
void ServerApp::TellNotSaved(const std::string& text)
{
    notSaved_.push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    for (const std::string_view line : SplitLines(text)) {
        log_.WriteLog(std::string(line));
    }
    // Flushed directly and not through logPass_, so the lines do not depend on another pass of the
    // event loop.
    log_.FlushDebugLog();
}

void ServerApp::TrappedError(const std::string& procedure, int number, const std::string& description)
{
    if (!settings_.ServerDebug) {
        return;
    }
    log_.ErrorLog(procedure + " - Error: " + std::to_string(number) + " - " + description);
    // _Exit runs no destructors and no exit handlers, so the debug log has to be closed by hand
    // first.
    log_.CloseDebugLog();
    std::_Exit(EXIT_FAILURE);
}

// Clearing the flag makes the next tick light the lamp again instead of putting it out. With
// activity at 0 and 700 ms, the ticks at 500 and 1000 ms light it and the one at 1500 ms puts it
// out. A running timer is not restarted, as steady traffic would otherwise keep postponing the
// tick.
void ServerApp::ShowServerActivity()
{
    activityShown_ = false;
    if (!activity_.isActive()) {
        activity_.start();
    }
}

void ServerApp::ActivityTick()
{
    // activityShown_ tells whether a tick has already shown the latest activity; activityLit_ is
    // the state of the lamp. They differ when new activity arrives while the lamp is lit.
    if (!activityShown_) {
        activityShown_ = true;
        activityLit_ = true;
        emit ActivityChanged(true);
    } else {
        activityShown_ = false;
        activityLit_ = false;
        emit ActivityChanged(false);
        // The timer rests until ShowServerActivity starts it again, so an idle server has no
        // ticks.
        activity_.stop();
    }
}
