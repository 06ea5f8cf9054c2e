// The display's connection to the relay server: one TCP socket to the display-client port, the message
// handling of LinkDispatcher, the connected and disconnected states with their title, menus and lights,
// the clients tool window, the channel, custom connection and port dialogs, the plot layer of the map, and
// the tape recorder and player driven by the connection.
#pragma once

#include "display/base/ui/DisplayContext.h"
#include "display/link/LinkDispatcher.h"
#include "display/link/LinkServices.h"
#include "display/link/PlotDrawing.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class MapView;
class Prompter;
class ClientsPanel;
class TapeDeck;
class TapeHookup;
class TheaterServices;

// The unsent output the link lets pile up before it gives the connection up.
inline constexpr qint64 SendQueueCap = 1024 * 1024;

class ServerLink : public QObject, public LinkServices, private LinkHost {
    Q_OBJECT
public:
    ServerLink(Prompter& prompts, const Clock& clock);
    ~ServerLink() override;

    // The program's settings, windows and logs that the link uses; before the program's start-up. The
    // link follows the label and automatic-friends options from then on.
    void Attach(const DisplayContext& shell);
    // The map whose overlay the link redraws; the link becomes its plot layer.
    void SetMap(MapView* map);
    // Makes the tape recorder and player in the PLAYBACK tool window as soon as the application object
    // makes its frame (at once when it exists). They stay until the link goes, so no load or window
    // close ever pulls them away from under a running tape. theaters must outlive the link.
    void AttachTapes(TheaterServices& theaters);
    // Null before AttachTapes.
    TapeDeck* Deck() const { return deck_.get(); }

    LinkData& Data() { return dispatcher_.Data(); }
    LinkDispatcher& Dispatcher() { return dispatcher_; }
    PlotLayer& Plots() { return *plots_; }
    ClientsPanel* Panel() const { return panel_; }
    // The socket WS1; null before the first connect.
    QTcpSocket* WS1() const { return socket_; }
    bool SocketOpen() const;

    // The channel question at each connection: the "Select Channel" dialog unless replaced (tests and the
    // headless demo answer it themselves). nullopt keeps the channel as it was.
    std::function<std::optional<std::uint8_t>()> ChooseChannel;

    // Connects to host on ConnPort (the remote port).
    void ConnectToHost(const QString& host);
    void ConnectionStart();
    void ConnectionEnd();
    void SendCommand(const std::string& cmd, const std::string& data);

    // The port dialog's OK: false (and a box) for a port outside 1..65535, which changes nothing.
    bool ApplyConnectionPort(const QString& text);
    // The custom connection dialog's OK; false when the user cancelled a question (the dialog stays open).
    bool ApplyCustomConnection(const QString& nameText, const QString& ipText);

    // LinkServices
    void LoadConnectionMenus() override;
    void ShowConnectDialog() override;
    void ShowConnectionPortDialog() override;
    void EditPhonebook() override;
    void Disconnect() override;
    void ConnectTo(std::size_t n) override;
    void RecordingStart() override;
    void RecordingEnd() override;
    void ShowPlot() override;
    void HidePlot() override;
    void MapFormUnload() override;
    bool TapeLoaded() const override;

    // For the tape player: the clients tree after Clients was replaced, and the overlay redraw.
    void RefreshClientsTree();
    void RedrawPlots() { RedrawOverlay(); }

    // The options window's operations on the lists.
    void SetAllLabelsVisible(bool visible);
    void SetAutoFriends(bool on);

private:
    // LinkHost
    void DebugLogLine(const std::string& line) override;
    void DebugDumpChunk(std::string_view chunk) override;
    std::string TimeText() override;
    std::int64_t Milliseconds() override;
    void ShowActivity() override;
    void OverlayStale() override;
    void Bullseye(double& x, double& y, double& theaterSize) override;
    std::int32_t AIColor() override;
    bool RealLabelsVisible() override;
    void ClientAdded(std::size_t index) override;
    void ClientUpdated(std::size_t index) override;
    void ClientRemoved(std::int16_t id, bool wasSelected) override;
    void AIListChanged() override;
    void CycleArrived() override;
    void ServerClosed() override;

    // The overlay at once (a pending full redraw first): the user's edits and the tape's frames.
    void RedrawOverlay();
    // A tape frame replaced the lists: the AI name list, the clients tree and the overlay follow.
    void ShowTapePlots();
    // The tape was closed: the clients window emptied, the lists back to their empty slot 0, the map
    // drawn again.
    void ClearTapePlots();
    // A running recording is finished (connection end and program end).
    void EndRunningRecording();

    MainWindowOperations* Main() const;
    QWidget* DialogParent() const;
    void EnsurePanel();
    void SetTitle(bool withChannel);
    // Says goodbye to the server and lets the socket go (AWAEND when it is open).
    void CloseSocket(bool sendGoodbye);
    void OnReadyRead();
    void OnError(QAbstractSocket::SocketError error);
    void OnDisconnected();
    // Runs step from the event loop, after the handler that asks for it has returned: a box or dialog never
    // runs inside a socket's handler, whose socket its nested event loop may delete.
    void Later(std::function<void()> step);

    Prompter& prompts_;
    const Clock& clock_;
    std::optional<DisplayContext> shell_;
    MapView* map_ = nullptr;
    LinkDispatcher dispatcher_;
    std::unique_ptr<PlotDrawer> plots_;
    QPointer<QTcpSocket> socket_;
    // Counts the connections started, so that a step put off to the event loop knows whether the
    // connection it was meant for is still the current one.
    std::uint64_t connection_ = 0;
    ClientsPanel* panel_ = nullptr;
    std::size_t popupClientId_ = 0;
    // The deck is declared after the hookup it uses, so that it goes first.
    std::unique_ptr<TapeHookup> tapeHookup_;
    std::unique_ptr<TapeDeck> deck_;
};
