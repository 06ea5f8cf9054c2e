// The server's application object: settings, logs, the relay with its four listeners, the keepalive and
// the activity light, start-up, reset and shutdown. The window shows its state and calls its operations.
#pragma once

#include "appkit/Prompter.h"
#include "appkit/UpdateLinks.h"
#include "common/OneBasedList.h"
#include "server/relay/PassRequest.h"
#include "server/relay/RelayServer.h"
#include "server/relay/ServerExitCodes.h"
#include "server/relay/ServerLog.h"
#include "server/relay/ServerSettings.h"
#include "server/validation/SetupInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Clock;
class ProgramLauncher;
class SingleInstance;

// The five values of the options dialog, as typed.
struct OptionTexts {
    QString ValidatorPort;
    QString AwacsPort;
    QString SimulatorPort;
    QString MolvyPort;
    QString TimerInterval;
};

// The values of the options dialog read as numbers and checked (ports 1..65535, interval 0..65535), or
// the message that says which one is wrong.
std::optional<ServerSettings> ReadOptions(const OptionTexts& texts, const ServerSettings& current, QString* problem);

// A warning box of the server: title, text and icon.
struct ServerNotice {
    QString Title;
    QString Text;
    MsgIcon Icon = MsgIcon::None;
};

// The open files the server asks for at start: four listeners of up to MaxConnections peers each, plus the
// program's own files.
inline constexpr std::uint64_t ServerOpenFilesWanted = 4 * static_cast<std::uint64_t>(MaxConnections) + 256;

// Raises this process's open-file limit to at least wanted; false (with the limit reached) when the
// system does not allow it.
bool RaiseOpenFileLimit(std::uint64_t wanted, std::uint64_t* reached);

class ServerApp : public QObject {
    Q_OBJECT
public:
    ServerApp(const std::filesystem::path& serverPath, Prompter& prompter, ProgramLauncher& launcher,
              const Clock& clock, ValidatorLink& validator, QObject* parent = nullptr);
    ~ServerApp() override;

    // The program's single-instance lock: the start removes what cut-off saves left only while it holds it;
    // without one (a server composed without its start) the server acts as it holds it. Its saves ask the
    // lock through the save gate that main installs.
    void SetInstanceLock(SingleInstance* lock) { instanceLock_ = lock; }
    // Start-up once this instance holds the single-instance lock: links, auto-update, folders (the
    // temporary files of saves cut off by a kill are removed from them), settings, debug log, setups,
    // listeners, keepalive, activity light. What went wrong on the way (the open-file limit, a settings
    // file that does not read cleanly, a listener that cannot listen, an unreadable setup file) is written
    // to the standard error and then shown in boxes, once the listeners and the keepalive run; the others
    // run whatever failed.
    void Start();
    // Drops every client, reloads settings and setups and listens again on the (new) ports; problems are
    // told as in Start. Settings that the settings file could not take (it is kept as it was found, or their
    // last save failed) are not read from it again: they apply as they are in memory.
    void ResetOptions();
    // How a warning box is shown. It must return at once: the server serves its peers while the box is
    // up. Without one, the prompter's message box is used.
    void SetNoticeHandler(std::function<void(const ServerNotice&)> handler) { noticeHandler_ = std::move(handler); }
    // Options dialog OK: saves the checked values and resets. False (and nothing changes) with a problem.
    bool ApplyOptions(const OptionTexts& texts, QString* problem);
    // "Auto Check for Update": writes the flipped setting to "common.ini"; once it is written, the setting
    // flips and the updater starts when it is now on. A save that fails (or is refused) writes nothing and
    // is returned; the setting is then what the file holds (FlipAutoUpdate).
    Status ToggleAutoUpdate();
    // Shutdown: every peer told, the settings saved (a failed save is told as TellNotSaved says), the debug
    // log closed; done runs afterwards, once the boxes of what was not saved are closed.
    void Shutdown(std::function<void()> done);
    // Something the user had confirmed could not be stored as the server ends: told at once on the standard
    // error and in the debug log, and in a box of the end (which answers at once when another program asked
    // for the end); the exit code of the end is then ServerExitNotSaved.
    void TellNotSaved(const std::string& text);
    // The exit code of the end: ServerExitNotSaved where something could not be stored, else the code the end was
    // asked to give (EndWith), else 0.
    int ExitCode() const { return notSaved_.empty() ? endCode_ : ServerExitNotSaved; }
    void EndWith(int code) { endCode_ = code; }
    // Whether any of the four listeners listens.
    bool ListensOnAny() const;

    // The server's error convention for a trapped failure of a procedure: in debug mode one line in the
    // error log and the program ends at once; otherwise nothing.
    void TrappedError(const std::string& procedure, int number, const std::string& description);

    RelayServer& Relay() { return relay_; }
    ValidatorLink& Validator() { return validator_; }
    const ServerSettings& Settings() const { return settings_; }
    OneBasedList<SetupInfo>& Setups() { return setups_; }
    const UpdateLinks& Links() const { return links_; }
    bool AutoUpdate() const { return autoUpdate_; }
    bool ActivityLit() const { return activityLit_; }
    ServerLog& Log() { return log_; }
    const std::filesystem::path& ServerPath() const { return serverPath_; }
    std::filesystem::path ServerIniPath() const { return serverPath_ / "Dunmarle.ini"; }
    std::filesystem::path SetupStorePath() const { return serverPath_ / "SetupStore"; }
    // Writes the settings file now (also used by the setup windows after each change). Refused while the
    // settings file is kept as it was found: it could not be read, or it is damaged and no copy of it
    // could be made; and once another server has taken the lock of a server that ran without it.
    Status SaveServerSettings();

    // The validation subsystem calls this after every change of the players or of a player's status.
    void NotifyPlayersChanged() { emit PlayersChanged(); }

signals:
    // The client counts changed; emitted at most once per pass of the event loop.
    void CountsChanged();
    // The tree of players must be rebuilt.
    void PlayersChanged();
    void ActivityChanged(bool lit);

private:
    // Reads the settings and the setup list; a settings file that does not read cleanly is told (once),
    // and a damaged one is copied aside before anything is saved over it.
    void LoadSettings(std::vector<ServerNotice>& notices);
    void ListenAll(std::vector<ServerNotice>& notices);
    void StartKeepalive();
    // Writes each notice to the standard error at once and shows each in its box from the event loop.
    void Tell(const std::vector<ServerNotice>& notices);
    void ShowServerActivity();
    void ActivityTick();

    std::filesystem::path serverPath_;
    SingleInstance* instanceLock_ = nullptr;
    int endCode_ = 0;
    Prompter& prompter_;
    ProgramLauncher& launcher_;
    ValidatorLink& validator_;
    ServerLog log_;
    RelayServer relay_;
    ServerSettings settings_;
    OneBasedList<SetupInfo> setups_;
    // Why the settings file is not written over; empty when it may be.
    std::string keepSettingsFile_;
    // The settings in memory are not those of the file: their last save failed or was refused.
    bool settingsUnsaved_ = false;
    // What could not be stored as the server ends, told in the end's boxes.
    std::vector<std::string> notSaved_;
    // The copy of the damaged settings file made in this run, and the last thing told about the file.
    std::filesystem::path settingsCopy_;
    QString settingsTold_;
    UpdateLinks links_;
    bool autoUpdate_ = true;
    QTimer keepalive_;
    QTimer activity_;
    bool activityShown_ = false;
    bool activityLit_ = false;
    PassRequest countsPass_;
    // The debug log's lines of one pass go to the file in one block.
    PassRequest logPass_;
    std::function<void(const ServerNotice&)> noticeHandler_;
};
