// The socket layer of the relay: four listeners on IPv4, each with connection slots 1..3000, and the
// relay core fed from them.
//
// What the relay sends to a connection is queued there and written once per pass of the event loop (when
// the loop is about to wait for more, or from the loop's queue where it does not wait), straight to the
// system in one gathered write; what the system does not take stays queued and is offered
// again on the next pass or shortly after. A frame that goes to thousands of displays is one shared
// string: each of them holds it and writes it from there, without a copy. In debug mode a frame's "sent"
// line is written when the system has taken its last byte; what is dropped unsent (a connection gone, a
// peer past the send cap) is never logged as sent.
//
// Validator players' messages may cost a message to every other player each (a registration is told to
// them all). Once a pass has queued a budget of frames (a debug-log line counting as a few), further
// validator input waits for a later pass, so that a burst of registrations (or a flood of requests) is
// spread over several passes and the passes between them relay the AI positions; every other kind of
// peer is read at once.
#pragma once

#include "server/relay/PassRequest.h"
#include "server/relay/RelayCore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;

class RelayServer : public QObject, public RelayHost {
    Q_OBJECT
public:
    explicit RelayServer(ValidatorLink& validator, QObject* parent = nullptr);
    ~RelayServer() override;

    RelayCore& Core() { return core_; }
    const RelayCore& Core() const { return core_; }

    // Listens on the given port of one listener (closing it first when it listens). The error text when
    // it fails; the other listeners are not touched.
    bool Listen(Channel channel, int port, QString* error = nullptr);
    void CloseListener(Channel channel);
    bool Listening(Channel channel) const;
    // The port actually bound (useful when 0 was asked).
    int Port(Channel channel) const;

    // The peer's address as dotted IPv4 text, or empty when the element is not loaded.
    QString PeerAddress(Channel channel, int index) const;

    // Closes the listeners, tells every peer (DISCON, CLOSE1) and closes every connection; done runs on the
    // event loop once the notices have left or after a short grace time, whichever comes first.
    void Shutdown(std::function<void()> done);
    // Drops every connection without a message and empties every list; listeners stay as they are.
    void Reset();

    // Bytes for a connection that the system has not taken yet.
    std::size_t Unsent(Channel channel, int index) const;
    // Connections that are closing and still have bytes to hand over.
    std::size_t Closing() const { return closing_.size(); }
    // The frames (and debug log lines) a pass may queue before further validator input waits for a later
    // pass.
    void SetValidatorPassFrames(std::size_t frames) { validatorPassFrames_ = frames; }

    // What the window and the application need to hear.
    std::function<bool()> logEnabled;
    std::function<void(const std::string&)> writeLog;
    std::function<void()> activity;
    std::function<void()> countsChanged;
    std::function<void(const std::string&, int, const std::string&)> trappedError;

    // RelayHost
    bool IsConnected(Channel channel, int index) const override;
    void Write(Channel channel, int index, const std::string& bytes) override;
    void WriteFrame(Channel channel, int index, const SharedFrame& frame) override;
    void Release(Channel channel, int index) override;
    bool LogEnabled() const override { return logEnabled && logEnabled(); }
    void WriteLog(const std::string& text) override;
    void ShowActivity() override;
    void CountsChanged() override;
    void TrappedError(const std::string& procedure, int number, const std::string& description) override;

private:
    // One connection of one slot: every slot taken again gets a new generation, so that events and timers
    // of an earlier connection never reach the one that took its slot.
    struct ConnectionKey {
        Channel Chan = Channel::Validator;
        int Index = 0;
        std::uint64_t Generation = 0;
        auto operator<=>(const ConnectionKey&) const = default;
    };
    struct Connection {
        QTcpSocket* Socket = nullptr;
        std::uint64_t Generation = 0;
        // The frames not taken by the system yet, from Head, of which Offset bytes are taken already; and
        // the bytes still to go.
        std::vector<SharedFrame> Queued;
        std::size_t Head = 0;
        std::size_t Offset = 0;
        std::size_t QueuedBytes = 0;
        // The system took less than it was offered: more is offered on the next pass only.
        bool Blocked = false;
        // Listed for the write at the end of the pass.
        bool Listed = false;
        // Past the send cap: nothing more is queued and the connection leaves without its last bytes.
        bool Overflowing = false;
        // Its input waits for a later pass.
        bool ReadDeferred = false;
    };

    Connection& At(Channel channel, int index);
    const Connection* Loaded(Channel channel, int index) const;
    // The connection of key while it is still the one in its slot.
    Connection* Live(const ConnectionKey& key);
    ConnectionKey KeyOf(Channel channel, int index);

    void OnNewConnection(Channel channel);
    void OnReadyRead(const ConnectionKey& key);
    // Reads and dispatches what has arrived; within the pass's budget, or all of it.
    void Read(const ConnectionKey& key, bool budgeted);
    bool OverBudget(Channel channel) const;
    void DeferRead(const ConnectionKey& key, Connection& c);
    void ReadPass();
    void OnGone(const ConnectionKey& key);
    static void DropQueued(Connection& c);
    // Hands what is queued for a connection to the system in one write; what it does not take stays
    // queued for a later pass.
    void WriteQueued(Channel channel, int index, Connection& c);
    void WritePass();
    void Overflow(Channel channel, int index, Connection& c);
    void Forget(const ConnectionKey& key, QTcpSocket* socket, bool graceful);
    void FinishClosing(const ConnectionKey& key);
    void CheckClosingDone();

    RelayCore core_;
    std::array<QTcpServer*, ChannelCount> listeners_{};
    // Element i of a listener's array is the connection with socket index i (element 0 unused: the
    // listener itself is listeners_).
    std::array<std::vector<Connection>, ChannelCount> connections_;
    std::uint64_t lastGeneration_ = 0;
    // Connections with queued bytes, written once the pass is over.
    std::vector<ConnectionKey> toWrite_;
    PassRequest writePass_;
    QTimer retryTimer_;
    // Frames queued since the pass began, and the validator connections whose input waits, in order.
    std::size_t passFrames_ = 0;
    std::size_t validatorPassFrames_;
    std::vector<ConnectionKey> deferredReads_;
    PassRequest readPass_;
    // Released connections that hand over their last bytes before they close, each with its grace timer.
    std::map<ConnectionKey, QTcpSocket*> closing_;
    std::function<void()> shutdownDone_;
};
