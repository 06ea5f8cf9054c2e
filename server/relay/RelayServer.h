// The socket layer of the relay: four listeners on IPv4, each with connection slots 1..3000, and the
// relay core fed from them.
#pragma once

#include "server/relay/RelayCore.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <set>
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

    // What the window and the application need to hear.
    std::function<bool()> logEnabled;
    std::function<void(const std::string&)> writeLog;
    std::function<void()> activity;
    std::function<void()> countsChanged;
    std::function<void(const std::string&, int, const std::string&)> trappedError;

    // RelayHost
    bool IsConnected(Channel channel, int index) const override;
    void Write(Channel channel, int index, const std::string& bytes) override;
    void Release(Channel channel, int index) override;
    bool LogEnabled() const override { return logEnabled && logEnabled(); }
    void WriteLog(const std::string& text) override;
    void ShowActivity() override;
    void CountsChanged() override;
    void TrappedError(const std::string& procedure, int number, const std::string& description) override;

private:
    void OnNewConnection(Channel channel);
    void OnReadyRead(Channel channel, QTcpSocket* socket);
    void OnGone(Channel channel, QTcpSocket* socket);
    int IndexOf(Channel channel, QTcpSocket* socket) const;
    void Forget(QTcpSocket* socket, bool graceful);
    void CheckClosingDone();

    RelayCore core_;
    std::array<QTcpServer*, ChannelCount> listeners_{};
    // Element i of a listener's array is the connection with socket index i (element 0 unused: the
    // listener itself is listeners_).
    std::array<std::vector<QTcpSocket*>, ChannelCount> sockets_;
    std::set<QTcpSocket*> overflowing_;
    std::set<QTcpSocket*> closing_;
    std::function<void()> shutdownDone_;
};
