#include "server/relay/RelayServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

namespace {

constexpr qint64 ReadChunk = 64 * 1024;
// How long closing connections may take to send their last bytes at shutdown.
constexpr int ShutdownGraceMs = 2000;

} // namespace

RelayServer::RelayServer(ValidatorLink& validator, QObject* parent) : QObject(parent), core_(*this, validator)
{
    for (int c = 0; c < ChannelCount; ++c) {
        const auto channel = static_cast<Channel>(c);
        auto* server = new QTcpServer(this);
        server->setListenBacklogSize(4096);
        connect(server, &QTcpServer::newConnection, this, [this, channel] { OnNewConnection(channel); });
        listeners_[static_cast<std::size_t>(c)] = server;
        sockets_[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(MaxConnections) + 1, nullptr);
    }
}

RelayServer::~RelayServer()
{
    for (auto& list : sockets_) {
        for (QTcpSocket*& socket : list) {
            if (socket != nullptr) {
                socket->disconnect(this);
                socket->abort();
            }
        }
    }
}

bool RelayServer::Listen(Channel channel, int port, QString* error)
{
    QTcpServer* server = listeners_[static_cast<std::size_t>(channel)];
    server->close();
    if (port < 0 || port > 65535 || !server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        if (error != nullptr) {
            *error = port < 0 || port > 65535 ? QStringLiteral("invalid port") : server->errorString();
        }
        return false;
    }
    return true;
}

void RelayServer::CloseListener(Channel channel)
{
    listeners_[static_cast<std::size_t>(channel)]->close();
}

bool RelayServer::Listening(Channel channel) const
{
    return listeners_[static_cast<std::size_t>(channel)]->isListening();
}

int RelayServer::Port(Channel channel) const
{
    return listeners_[static_cast<std::size_t>(channel)]->serverPort();
}

void RelayServer::OnNewConnection(Channel channel)
{
    QTcpServer* server = listeners_[static_cast<std::size_t>(channel)];
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const int index = core_.Accept(channel);
        if (index == 0) {
            // Every slot in use: the request is refused.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)] = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, channel, socket] { OnReadyRead(channel, socket); });
        // Close and error go through the event queue, so that a handler in the middle of a fan-out never
        // sees a list change under it.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, channel, socket] { OnGone(channel, socket); },
            Qt::QueuedConnection);
        connect(
            socket, &QTcpSocket::errorOccurred, this, [this, channel, socket] { OnGone(channel, socket); },
            Qt::QueuedConnection);
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(channel, socket);
        }
    }
}

int RelayServer::IndexOf(Channel channel, QTcpSocket* socket) const
{
    const auto& list = sockets_[static_cast<std::size_t>(channel)];
    const QVariant stored = socket->property("relayIndex");
    // The index is searched only once per socket and then kept on it.
    if (stored.isValid()) {
        const int index = stored.toInt();
        if (index > 0 && static_cast<std::size_t>(index) < list.size() &&
            list[static_cast<std::size_t>(index)] == socket) {
            return index;
        }
        return 0;
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i] == socket) {
            socket->setProperty("relayIndex", static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return 0;
}

void RelayServer::OnReadyRead(Channel channel, QTcpSocket* socket)
{
    const int index = IndexOf(channel, socket);
    if (index == 0) {
        return;
    }
    char buffer[ReadChunk];
    // A handler may release this connection (its own leave message, an overflow): then stop reading.
    while (sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)] == socket) {
        const qint64 n = socket->read(buffer, ReadChunk);
        if (n <= 0) {
            break;
        }
        core_.DataArrived(channel, index, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

void RelayServer::OnGone(Channel channel, QTcpSocket* socket)
{
    const int index = IndexOf(channel, socket);
    if (index != 0) {
        core_.ConnectionClosed(channel, index);
    }
}

bool RelayServer::IsConnected(Channel channel, int index) const
{
    if (index <= 0 || index > MaxConnections) {
        return false;
    }
    const QTcpSocket* socket = sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    return socket != nullptr && socket->state() == QAbstractSocket::ConnectedState;
}

void RelayServer::Write(Channel channel, int index, const std::string& bytes)
{
    if (!IsConnected(channel, index)) {
        return;
    }
    QTcpSocket* socket = sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    if (overflowing_.count(socket) != 0) {
        return;
    }
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Hand the bytes to the system now rather than on the next turn of the event loop: relayed positions
    // leave as soon as they are cut. What the system does not take stays queued.
    socket->flush();
    if (socket->bytesToWrite() > static_cast<qint64>(MaxPeerBuffer)) {
        // A peer that does not read: dropped through its leave path once the current handler is done.
        overflowing_.insert(socket);
        QTimer::singleShot(0, this, [this, channel, socket] {
            const int i = IndexOf(channel, socket);
            if (i != 0) {
                core_.ConnectionClosed(channel, i);
            }
        });
    }
}

void RelayServer::Release(Channel channel, int index)
{
    if (index <= 0 || index > MaxConnections) {
        return;
    }
    QTcpSocket*& slot = sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    QTcpSocket* socket = slot;
    slot = nullptr;
    if (socket != nullptr) {
        const bool graceful = overflowing_.erase(socket) == 0;
        Forget(socket, graceful);
    }
}

void RelayServer::Forget(QTcpSocket* socket, bool graceful)
{
    socket->disconnect(this);
    if (!graceful || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Let what is queued (a last answer, the shutdown notice) leave before the connection closes.
    closing_.insert(socket);
    const auto finished = [this, socket] {
        if (closing_.erase(socket) != 0) {
            socket->abort();
            socket->deleteLater();
            CheckClosingDone();
        }
    };
    connect(socket, &QTcpSocket::disconnected, this, finished, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, finished, Qt::QueuedConnection);
    QTimer::singleShot(ShutdownGraceMs, this, finished);
    socket->disconnectFromHost();
}

void RelayServer::CheckClosingDone()
{
    if (closing_.empty() && shutdownDone_) {
        auto done = std::move(shutdownDone_);
        shutdownDone_ = nullptr;
        done();
    }
}

QString RelayServer::PeerAddress(Channel channel, int index) const
{
    if (index <= 0 || index > MaxConnections) {
        return {};
    }
    const QTcpSocket* socket = sockets_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    if (socket == nullptr) {
        return {};
    }
    const QHostAddress address = socket->peerAddress();
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

void RelayServer::Shutdown(std::function<void()> done)
{
    for (QTcpServer* server : listeners_) {
        server->close();
    }
    core_.Shutdown();
    shutdownDone_ = std::move(done);
    // Run the callback from the event loop even when nothing is closing.
    QTimer::singleShot(0, this, [this] { CheckClosingDone(); });
}

void RelayServer::Reset()
{
    core_.Reset();
}

void RelayServer::WriteLog(const std::string& text)
{
    if (writeLog) {
        writeLog(text);
    }
}

void RelayServer::ShowActivity()
{
    if (activity) {
        activity();
    }
}

void RelayServer::CountsChanged()
{
    if (countsChanged) {
        countsChanged();
    }
}

void RelayServer::TrappedError(const std::string& procedure, int number, const std::string& description)
{
    if (trappedError) {
        trappedError(procedure, number, description);
    }
}
