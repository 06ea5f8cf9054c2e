/*
 * Keeps one TCP connection and ties it to the program's windows. ConnectToHost opens the socket, a
 * queued step runs ConnectionStart, and received bytes go to the dispatcher, which reports back
 * through the LinkHost methods to the panel, map and tape deck. CloseSocket only lets the socket
 * go, while ConnectionEnd resets the data, panel, menus and title, so a full disconnect takes
 * both. Attach must run before SetMap and AttachTapes, which use what it sets up. Panel, map and
 * deck may be absent at any moment, hence the null tests.
 */
#include "display/link/ui/ServerLink.h"

#include "appkit/Clock.h"
#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "display/base/DebugFiles.h"
#include "display/base/SettingsFiles.h"
#include "display/base/ui/ToolWindow.h"
#include "display/link/ui/ClientsPanel.h"
#include "display/link/ui/ConnectionDialogs.h"
#include "display/link/ui/PhonebookForm.h"
#include "display/link/ui/TapeDeck.h"
#include "display/link/ui/TapeHookup.h"
#include "display/mapview/MapView.h"

#include <QCursor>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Any number other than 0 and 2 reads as blue, so 1 and an unexpected value such as 7 give the
// same text.
std::string ChannelText(std::uint8_t channel)
{
    switch (channel) {
    case 0:
        return "BOTH CHANNELS";
    case 2:
        return "RED CHANNEL";
    default:
        return "BLUE CHANNEL";
    }
}

// Log mode answers every box with its default button; the channel dialog's default is "Blue".
bool PrompterLogMode()
{
    // Only the presence of the variable counts; an empty value turns log mode on as well.
    return qEnvironmentVariableIsSet("HALVERN_PROMPTER");
}

} // namespace

ServerLink::ServerLink(Prompter& prompts, const Clock& clock)
    : prompts_(prompts), clock_(clock), dispatcher_(static_cast<LinkHost&>(*this))
{
    // Closing the dialog without OK gives nullopt, which is different from 0, the answer for both
    // channels.
    ChooseChannel = [this]() -> std::optional<std::uint8_t> {
        if (PrompterLogMode()) {
            return std::uint8_t{1};
        }
        frmSelectChannel dialog(DialogParent());
        if (dialog.exec() == QDialog::Accepted) {
            return dialog.Channel();
        }
        return std::nullopt;
    };
}

ServerLink::~ServerLink()
{
    // The socket is a child of this object and is deleted by the QObject destructor, after the
    // members here are gone. A socket deleted while connected can still emit disconnected, which
    // must not reach OnDisconnected then.
    if (socket_ != nullptr) {
        socket_->disconnect(this);
    }
}

void ServerLink::Attach(const DisplayContext& shell)
{
    shell_.emplace(shell);
    plots_ = std::make_unique<PlotDrawer>(dispatcher_.Data(), shell.Values.Values().Settings);
    // The change tells only which option moved; its new value is read from the settings. Other
    // changes are ignored.
    shell.Values.AddValueListener([this](ValueChange change) {
        const SettingsRecord& s = shell_->Values.Values().Settings;
        if (change == ValueChange::RealLabelsVisible) {
            SetAllLabelsVisible(s.RealLabelsVisible);
        } else if (change == ValueChange::AutoFriends) {
            SetAutoFriends(s.AutoFriends);
        }
    });
}

MainWindowOperations* ServerLink::Main() const
{
    return shell_ ? shell_->Windows.MainOperations() : nullptr;
}

QWidget* ServerLink::DialogParent() const
{
    MainWindowWidgets* widgets = shell_ ? shell_->Windows.MainWidgets() : nullptr;
    return widgets != nullptr ? widgets->DialogParent() : nullptr;
}

void ServerLink::SetMap(MapView* map)
{
    map_ = map;
    // The plot layer is handed over only here, so a map set before Attach would get none.
    if (map_ != nullptr && plots_ != nullptr) {
        map_->Data.Plots = plots_.get();
    }
}

void ServerLink::AttachTapes(TheaterServices& theaters)
{
    if (!shell_) {
        return;
    }
    // The player's controls go into the PLAYBACK frame as soon as it exists, before it is placed or shown.
    shell_->Windows.WhenToolWindowMade(PlaybackToolWindow.Id, [this, &theaters](ToolWindow& recFrm) {
        MainWindowWidgets* widgets = shell_ ? shell_->Windows.MainWidgets() : nullptr;
        // The deck is made once: a later call with another frame finds deck_ set and leaves the
        // first one alone.
        if (deck_ != nullptr || Main() == nullptr || widgets == nullptr) {
            return;
        }
        // The hookup comes first because the deck is built on a reference to it.
        tapeHookup_ = std::make_unique<TapeHookup>(
            shell_->Values.Values().Settings, Data(), static_cast<LinkServices&>(*this), theaters, *Main(),
            *widgets->MapSurface(), [this] { ShowTapePlots(); }, [this] { ClearTapePlots(); });
        deck_ = std::make_unique<TapeDeck>(*tapeHookup_, prompts_, clock_, shell_->AppPath, recFrm.Content());
    });
}

bool ServerLink::SocketOpen() const
{
    // This is also true while the host is being looked up, connected or closed. SendCommand asks
    // for the stricter ConnectedState before it writes.
    return socket_ != nullptr && socket_->state() != QAbstractSocket::UnconnectedState;
}

void ServerLink::EnsurePanel()
{
    // Callers use this freely before they touch the panel. If the tool window does not exist yet,
    // nothing happens and the next call tries again, so panel_ must still be tested afterwards.
    if (panel_ != nullptr || !shell_) {
        return;
    }
    ToolWindow* tool = shell_->Windows.Tool(ClientsToolWindow.Id);
    if (tool == nullptr) {
        return;
    }
    ClientsPanel::Callbacks callbacks;
    callbacks.RedrawOverlay = [this] { RedrawOverlay(); };
    callbacks.ChooseColor = [this](std::int32_t initial) -> std::optional<std::int32_t> {
        ColorRequest request;
        request.Initial = static_cast<std::uint32_t>(initial);
        if (const std::optional<std::uint32_t> colour = prompts_.ChooseColor(request)) {
            return static_cast<std::int32_t>(*colour);
        }
        return std::nullopt;
    };
    callbacks.AutoFriends = [this] { return shell_->Values.Values().Settings.AutoFriends; };
    callbacks.ContextMenu = [this](std::size_t index) {
        // The menu's ShowPlot and HidePlot carry no index, so the client is remembered here,
        // before the menu can call them.
        popupClientId_ = index;
        if (MainWindowWidgets* widgets = shell_->Windows.MainWidgets()) {
            widgets->PopUp(ContextMenu::PopUp3, QCursor::pos());
        }
    };
    auto* layout = tool->Content()->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(tool->Content());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel_ = new ClientsPanel(dispatcher_.Data(), std::move(callbacks), tool->Content());
    layout->addWidget(panel_);
    // The button is usable only while the friends list is not kept automatically; SetAutoFriends
    // keeps this up to date later.
    panel_->Command2->setEnabled(!shell_->Values.Values().Settings.AutoFriends);
    // The tool window's content owns the panel and may delete it. Clearing the pointer keeps the
    // null tests valid and lets EnsurePanel build a new panel.
    QObject::connect(panel_, &QObject::destroyed, this, [this] { panel_ = nullptr; });
}

void ServerLink::SetTitle(bool withChannel)
{
    MainWindowOperations* main = Main();
    if (main == nullptr) {
        return;
    }
    // With channel 2 the title becomes the main caption followed by " - RED CHANNEL".
    std::string title = MainCaption();
    if (withChannel) {
        title += " - " + ChannelText(Data().Channel);
    }
    main->SetCaption(ToQString(title));
}

void ServerLink::ConnectToHost(const QString& host)
{
    // The old socket goes without a goodbye here; callers that want the server told run Disconnect
    // first.
    CloseSocket(false);
    socket_ = new QTcpSocket(this);
    socket_->setObjectName("WS1");
    // If connection 1 has its start queued when connection 2 is begun, the step compares 1 with 2
    // and does nothing, so the new connection is not started early.
    const std::uint64_t connection = ++connection_;
    // The start asks for the side channel in a dialog: it runs once the connect handler has returned.
    connect(socket_, &QTcpSocket::connected, this, [this, connection] {
        Later([this, connection] {
            if (connection == connection_ && SocketOpen()) {
                ConnectionStart();
            }
        });
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { OnDisconnected(); });
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { OnError(e); });
    const std::int32_t port = shell_ ? shell_->Values.Values().Settings.ConnPort : 5556;
    // A port out of range in a hand-edited settings file fails like any other bad address.
    socket_->connectToHost(host, port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0);
}

void ServerLink::CloseSocket(bool sendGoodbye)
{
    if (socket_ == nullptr) {
        return;
    }
    if (sendGoodbye && SocketOpen()) {
        SendCommand("AWAEND", "");
        if (socket_ == nullptr) {
            return; // the goodbye itself gave the connection up
        }
    }
    QTcpSocket* s = socket_;
    // The member is cleared and the signals are cut before closing, so the close cannot come back
    // through OnDisconnected, and a nested CloseSocket returns at once. The caller has to run
    // ConnectionEnd itself.
    socket_ = nullptr;
    s->disconnect(this);
    // Flushing pushes out what it can now, and disconnectFromHost lets the remaining bytes, such
    // as the goodbye, be written before the socket closes.
    s->flush();
    s->disconnectFromHost();
    // A socket already unconnected will emit no further disconnected signal, so it is scheduled
    // for deletion directly. Deletion is deferred in both branches because this may be running
    // inside one of the socket's own handlers.
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
    } else {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void ServerLink::OnReadyRead()
{
    if (socket_ == nullptr) {
        return;
    }
    // The bytes are held in a local array, so the view stays valid even if handling a message
    // closes the socket. TCP keeps no message borders, so a chunk may end in the middle of a
    // message.
    const QByteArray bytes = socket_->readAll();
    dispatcher_.DataArrival(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void ServerLink::OnDisconnected()
{
    // By now the socket is unconnected, so CloseSocket only clears the pointer and schedules the
    // deletion.
    ConnectionEnd();
    CloseSocket(false);
}

void ServerLink::OnError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError || socket_ == nullptr) {
        return; // the close event follows and ends the connection without a box
    }
    // The text is taken before CloseSocket clears socket_. Cutting the signals there also keeps a
    // following disconnected signal from ending the connection a second time.
    const QString description = socket_->errorString();
    ConnectionEnd();
    CloseSocket(false);
    Later([this, description] {
        prompts_.Message(description, MsgButtons::Ok, MsgIcon::None, "Connection", ModalBracket::HideAndFlag);
    });
}

void ServerLink::Later(std::function<void()> step)
{
    // The link lives as long as the program, so the step always finds it.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void ServerLink::ConnectionStart()
{
    // The reset comes before the flag and the channel are set, so that the new values are written
    // over a fresh state.
    dispatcher_.ResetForConnectionStart();
    LinkData& d = Data();
    d.Connected = true;
    MainWindowOperations* main = Main();
    if (main != nullptr) {
        main->SetCommandEnabled("mnuDisconnect", true);
    }
    {
        // The inner braces end the modal bracket as soon as the question is answered, before
        // anything is sent. Without an answer d.Channel keeps its value, and that value is sent.
        ModalScope bracket(shell_ ? &shell_->Modal : nullptr, ModalBracket::FlagOnly);
        if (const std::optional<std::uint8_t> channel = ChooseChannel()) {
            d.Channel = *channel;
        }
    }
    if (!SocketOpen()) {
        return; // the connection went while the question was up
    }
    // The channel goes out as text, so Red is sent as "2".
    SendCommand("NAWACS", FormatNumberDot(d.Channel, "0"));
    EnsurePanel();
    if (panel_ != nullptr) {
        panel_->SetConnected(true);
    }
    if (main != nullptr) {
        main->SetStatusLight(StatusLight::Conn, 2);
        // Recording can be started from now on, and there is none to stop yet.
        main->SetCommandEnabled("mnuStartRec", true);
        main->SetCommandEnabled("mnuStopRecording", false);
    }
    SetTitle(true);
}

void ServerLink::ConnectionEnd()
{
    // Disconnect comes here even when no socket was ever opened, and a failed goodbye can lead
    // here twice, so each step must tolerate being repeated.
    dispatcher_.ResetForConnectionEnd();
    // Not connected any more, so the recording's end leaves "Star&t Recording" disabled.
    EndRunningRecording();
    MainWindowOperations* main = Main();
    if (main != nullptr) {
        main->SetCommandEnabled("mnuDisconnect", false);
    }
    if (panel_ != nullptr) {
        panel_->Clear();
        panel_->SetConnected(false);
    }
    if (main != nullptr) {
        main->SetStatusLight(StatusLight::Conn, 1);
    }
    if (map_ != nullptr) {
        map_->DrawMap(false);
    }
    if (main != nullptr) {
        // Both recording commands are disabled after EndRunningRecording, so whatever it did to
        // the menu does not outlast the connection.
        main->SetCommandEnabled("mnuStartRec", false);
        main->SetCommandEnabled("mnuStopRecording", false);
    }
    SetTitle(false);
}

void ServerLink::SendCommand(const std::string& cmd, const std::string& data)
{
    // In any other state nothing is written or kept for later, yet the command is still logged and
    // shown as activity.
    if (socket_ != nullptr && socket_->state() == QAbstractSocket::ConnectedState) {
        const std::string bytes = FrameMessage(cmd, data);
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    DebugLogLine(dispatcher_.SentLogLine(cmd, data));
    ShowActivity();
    // QTcpSocket buffers writes, so a stalled server shows up as a growing queue. The limit is
    // 1048576 bytes, and exactly that many still pass. The socket is closed without a goodbye,
    // since another command would meet the same full queue. socket_ may therefore be null after
    // any send, which CloseSocket checks.
    if (socket_ != nullptr && socket_->bytesToWrite() > SendQueueCap) {
        // The server takes nothing any more: give the connection up as if it had closed.
        CloseSocket(false);
        ConnectionEnd();
    }
}

bool ServerLink::ApplyConnectionPort(const QString& text)
{
    const std::string t = FromQString(text);
    const double value = ParseLeadingNumber(t);
    // The range is tested before the conversion to int, which is undefined for values int cannot
    // hold. The whole test is negated so that NaN fails too. 80.5 is refused because it differs
    // from 80.
    if (!(value >= 1 && value <= 65535 && value == static_cast<int>(value))) {
        prompts_.Message("The port must be a whole number from 1 to 65535.", MsgButtons::Ok, MsgIcon::Exclamation,
                         "Connection Port", ModalBracket::FlagOnly);
        return false;
    }
    DisplaySettings& values = shell_->Values.Values();
    values.Settings.ConnPort = static_cast<std::int32_t>(value);
    // A failed save shows a box but does not undo the port: it stays in use for this run, and the
    // dialog closes as after a success.
    if (Status s = SaveSettings(shell_->AppPath, values, shell_->Values.NotSavedOver()); !s) {
        prompts_.Message(ToQString(s.Error()), MsgButtons::Ok, MsgIcon::Exclamation, "Error", ModalBracket::FlagOnly);
    }
    // A connection on the old port ends properly; the new port takes effect at the next connect.
    if (SocketOpen()) {
        CloseSocket(true);
        ConnectionEnd();
    }
    return true;
}

bool ServerLink::ApplyCustomConnection(const QString& nameText, const QString& ipText)
{
    const std::string name = Trim(FromQString(nameText));
    const std::string ip = Trim(FromQString(ipText));
    OneBasedList<PhonebookEntry>& phonebook = shell_->Values.Values().Phonebook;
    // Entries count from 1, so 0 means not found. The loop runs to the end, so among duplicates
    // the last wins: with the same name in entries 2 and 5, nameIndex is 5.
    std::size_t nameIndex = 0;
    std::size_t ipIndex = 0;
    for (std::size_t i = 1; i <= phonebook.Count(); ++i) {
        if (phonebook[i].Name == name) {
            nameIndex = i;
        }
        if (phonebook[i].IP == ip) {
            ipIndex = i;
        }
    }
    // One half known brings a question, both halves known go straight to connecting, and neither
    // known adds an entry. Cancel returns before the phonebook or the running connection is
    // touched, while No still connects to the typed address.
    if (nameIndex != 0 && ipIndex == 0) {
        const MsgResult answer = prompts_.Message(
            "The connection name you specified allready exists in the phonebook. Do you want to replace the "
            "associated IP address (selecting No won't add the entry in phonebook)?",
            MsgButtons::YesNoCancel, MsgIcon::Question, "Validator");
        if (answer == MsgResult::Cancel) {
            return false;
        }
        if (answer == MsgResult::Yes) {
            phonebook[nameIndex].IP = ip;
        }
    } else if (nameIndex == 0 && ipIndex != 0) {
        const MsgResult answer = prompts_.Message(
            "The connection IP address you specified allready exists in the phonebook. Do you want to replace the "
            "associated name (selecting No won't add the entry in phonebook)?",
            MsgButtons::YesNoCancel, MsgIcon::Question, "Validator");
        if (answer == MsgResult::Cancel) {
            return false;
        }
        if (answer == MsgResult::Yes) {
            phonebook[ipIndex].Name = name;
        }
    } else if (nameIndex == 0 && ipIndex == 0) {
        phonebook.Add(PhonebookEntry{name, ip});
        LoadConnectionMenus();
        if (Status s = SaveConnectionList(shell_->AppPath, phonebook, shell_->Values.NotSavedOver()); !s) {
            prompts_.Message(ToQString(s.Error()), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        }
    }
    // Disconnect says goodbye to the old server first; ConnectToHost alone would drop it silently.
    Disconnect();
    ConnectToHost(ToQString(ip));
    return true;
}

void ServerLink::LoadConnectionMenus()
{
    EnsurePanel();
    MainWindowOperations* main = Main();
    if (main == nullptr) {
        return;
    }
    QStringList captions;
    // Captions follow the phonebook order, which ConnectTo counts from 1.
    for (const PhonebookEntry& entry : shell_->Values.Values().Phonebook) {
        captions << ToQString(entry.Name);
    }
    main->FillMenuArray(MenuArray::ConnList, captions);
}

void ServerLink::ShowConnectDialog()
{
    // The bracket is declared before the dialog, so it ends after the dialog is destroyed.
    // ApplyCustomConnection runs inside exec, and the connect has begun before the dialog closes.
    ModalScope bracket(shell_ ? &shell_->Modal : nullptr, ModalBracket::HideAndFlag);
    VldFrom2 dialog([this](const QString& n, const QString& ip) { return ApplyCustomConnection(n, ip); },
                    DialogParent());
    dialog.exec();
}

void ServerLink::ShowConnectionPortDialog()
{
    // Unlike the custom connection dialog, this one needs Attach to have run, since the port shown
    // comes from the settings.
    ModalScope bracket(&shell_->Modal, ModalBracket::HideAndFlag);
    frmConnPort dialog(
        shell_->Values.Values().Settings.ConnPort, [this](const QString& text) { return ApplyConnectionPort(text); },
        DialogParent());
    dialog.exec();
}

void ServerLink::EditPhonebook()
{
    OneBasedList<PhonebookEntry>& phonebook = shell_->Values.Values().Phonebook;
    // The form has already changed the phonebook when this runs. The menu is rebuilt even if
    // saving failed, so it matches the list in memory.
    PhonebookForm form(phonebook, [this, &phonebook] {
        if (Status s = SaveConnectionList(shell_->AppPath, phonebook, shell_->Values.NotSavedOver()); !s) {
            shell_->Prompts.Message(ToQString(s.Error()), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        }
        LoadConnectionMenus();
    });
    ModalScope bracket(&shell_->Modal, ModalBracket::HideAndFlag);
    form.exec();
}

void ServerLink::Disconnect()
{
    // CloseSocket has cut the signals, so OnDisconnected will not follow and the end has to be run
    // here.
    CloseSocket(true);
    ConnectionEnd();
}

void ServerLink::ConnectTo(std::size_t n)
{
    const OneBasedList<PhonebookEntry>& phonebook = shell_->Values.Values().Phonebook;
    if (n < 1 || n > phonebook.Count()) {
        return;
    }
    // The phonebook form stores text as typed, so stray spaces around the address are removed
    // here.
    const QString ip = ToQString(Trim(phonebook[n].IP));
    Disconnect();
    ConnectToHost(ip);
}

void ServerLink::ShowPlot()
{
    if (panel_ != nullptr) {
        // The index is the one from the last context menu in the clients panel.
        panel_->ShowPlot(popupClientId_);
    }
}

void ServerLink::HidePlot()
{
    if (panel_ != nullptr) {
        panel_->HidePlot(popupClientId_);
    }
}

// This does not call ConnectionEnd itself, so the connected flag is cleared by hand before the
// recording ends.
void ServerLink::MapFormUnload()
{
    CloseSocket(true);
    // The socket is gone, so the recording's end leaves "Star&t Recording" disabled.
    Data().Connected = false;
    EndRunningRecording();
}

bool ServerLink::TapeLoaded() const
{
    return deck_ != nullptr && deck_->Player().TapeLoaded();
}

void ServerLink::RecordingStart()
{
    if (deck_ != nullptr) {
        deck_->RecordingStart();
    }
}

void ServerLink::RecordingEnd()
{
    if (deck_ != nullptr) {
        deck_->RecordingEnd();
    }
}

void ServerLink::EndRunningRecording()
{
    // Testing for a running recording makes repeated calls harmless, for example when
    // ConnectionEnd runs twice.
    if (deck_ != nullptr && deck_->Recording()) {
        deck_->RecordingEnd();
    }
}

void ServerLink::CycleArrived()
{
    if (deck_ != nullptr) {
        deck_->ComputeRecData();
    }
}

void ServerLink::ShowTapePlots()
{
    EnsurePanel();
    if (panel_ != nullptr) {
        panel_->FillAIList();
        panel_->RefreshClientsTree();
    }
    RedrawOverlay();
}

void ServerLink::ClearTapePlots()
{
    if (panel_ != nullptr) {
        panel_->Clear();
    }
    LinkData& d = Data();
    // The panel is emptied before the lists it was built from, and the map is drawn last, when no
    // plots remain. SelectedPlot is reset because the plot it referred to is gone.
    d.Clients.Clear();
    d.AIPlots.Clear();
    d.AITrail.Clear();
    d.SelectedPlot = 0;
    if (map_ != nullptr) {
        map_->DrawMap(false);
    }
}

void ServerLink::RefreshClientsTree()
{
    EnsurePanel();
    if (panel_ != nullptr) {
        panel_->RefreshClientsTree();
    }
}

void ServerLink::SetAllLabelsVisible(bool visible)
{
    for (ClientPlot& c : Data().Clients) {
        // Entries with SlotId 0 are passed over and keep their flag.
        if (c.SlotId != 0) {
            c.LabelVisible = visible;
        }
    }
}

void ServerLink::SetAutoFriends(bool on)
{
    shell_->Values.Values().Settings.AutoFriends = on;
    // Switching on replaces the whole list with the names from the settings; switching off leaves
    // the current list as it is.
    if (on) {
        Data().FriendlyList = shell_->Values.FriendlyNames();
    }
    if (panel_ != nullptr) {
        panel_->Command2->setEnabled(!on);
    }
}

void ServerLink::DebugLogLine(const std::string& line)
{
    // Lines logged before Attach are dropped.
    if (shell_) {
        shell_->Debug.LogLine(line);
    }
}

void ServerLink::DebugDumpChunk(std::string_view chunk)
{
    if (shell_) {
        shell_->Debug.DumpLine(chunk);
    }
}

std::string ServerLink::TimeText()
{
    const QTime now = clock_.Now().time();
    return LogTimeText(now.hour(), now.minute(), now.second());
}

std::int64_t ServerLink::Milliseconds()
{
    return clock_.Milliseconds();
}

void ServerLink::ShowActivity()
{
    if (MainWindowOperations* main = Main()) {
        main->ShowActivity();
    }
}

void ServerLink::RedrawOverlay()
{
    if (map_ != nullptr) {
        map_->RedrawOverlay();
    }
}

void ServerLink::OverlayStale()
{
    if (map_ != nullptr) {
        map_->RequestOverlay();
    }
}

void ServerLink::Bullseye(double& x, double& y, double& theaterSize)
{
    // The outputs are cleared first, so without a theater all three are 0. A theater without a
    // valid bullseye still gives its size, with the point left at 0, 0.
    x = 0;
    y = 0;
    theaterSize = 0;
    const TheaterRecord* theater = shell_ ? shell_->Values.Values().Settings.CurrentTheater() : nullptr;
    if (theater == nullptr) {
        return;
    }
    theaterSize = theater->Size;
    // CurrentBull counts from 1: with three bullseyes, 0 and 4 both leave the point at 0, 0. The
    // lower bound is tested before the cast, which would turn a negative number into a huge one.
    if (theater->CurrentBull >= 1 && static_cast<std::size_t>(theater->CurrentBull) <= theater->Bullseyes.Count()) {
        const BullseyeRecord& b = theater->Bullseyes[static_cast<std::size_t>(theater->CurrentBull)];
        x = b.X;
        y = b.Y;
    }
}

std::int32_t ServerLink::AIColor()
{
    return shell_ ? shell_->Values.Values().Settings.AIColor : 255;
}

bool ServerLink::RealLabelsVisible()
{
    // Labels count as visible until Attach supplies the settings.
    return !shell_ || shell_->Values.Values().Settings.RealLabelsVisible;
}

void ServerLink::ClientAdded(std::size_t index)
{
    EnsurePanel();
    if (panel_ != nullptr) {
        // The client must already be in the list at this index when the dispatcher calls.
        panel_->AddNode(Data().Clients[index]);
    }
}

void ServerLink::ClientUpdated(std::size_t index)
{
    // An update does not create the panel.
    if (panel_ != nullptr) {
        panel_->UpdateNode(Data().Clients[index]);
    }
}

void ServerLink::ClientRemoved(std::int16_t id, bool wasSelected)
{
    if (panel_ != nullptr) {
        // The plot control of a selected client is hidden before its node goes. The node is named
        // by id, so no list index is needed.
        if (wasSelected) {
            panel_->HidePlotControl();
        }
        panel_->RemoveNode(id);
    }
}

void ServerLink::AIListChanged()
{
    EnsurePanel();
    if (panel_ != nullptr) {
        panel_->FillAIList();
    }
}

void ServerLink::ServerClosed()
{
    // The box, then the end of the connection, as the user knows them; both run from the event loop, since
    // the server's close that follows deletes the socket whose read handler this is. When that close came
    // first, it has ended the connection already.
    const std::uint64_t connection = connection_;
    Later([this, connection] {
        prompts_.Message("The connection was closed by the server.", MsgButtons::Ok, MsgIcon::Critical, "Info",
                         ModalBracket::HideAndFlag);
        // The box runs its own event loop, in which the user may have connected again. If the
        // close belonged to connection 3 and 4 is now current, the new one is left alone; the
        // Connected test avoids ending the same connection twice.
        if (connection == connection_ && Data().Connected) {
            ConnectionEnd();
        }
    });
}
