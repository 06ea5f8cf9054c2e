#include "server/relay/RelayServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>

#include <climits>
#else
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace {

constexpr qint64 ReadChunk = 64 * 1024;
// How long closing connections may take to send their last bytes at shutdown.
constexpr int ShutdownGraceMs = 2000;
// A connection that has this much queued within one pass is written at once: a pass that relays many
// large batches must not hold them all in memory, nor count them against the send cap before the system
// had a chance to take them.
constexpr std::size_t EarlyWriteBytes = 64 * 1024;
// Frames a pass may queue before further validator input waits for the next pass: a few milliseconds of
// work, so that a burst of registrations leaves room for the AI positions between its passes.
constexpr std::size_t DefaultValidatorPassFrames = 50000;
// Queued bytes a connection keeps room for between passes; a burst's worth is given back.
constexpr std::size_t KeptQueueCapacity = 4096;

// Hands bytes to the system without waiting: how many it took (0 when it takes none now), or -1 when the
// connection is broken.
qint64 SendNow(qintptr descriptor, const char* data, std::size_t size)
{
#ifdef _WIN32
    const int n =
        ::send(static_cast<SOCKET>(descriptor), data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (n == SOCKET_ERROR) {
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }
    return n;
#else
    for (;;) {
        const ssize_t n = ::send(static_cast<int>(descriptor), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }
#endif
}

} // namespace

RelayServer::RelayServer(ValidatorLink& validator, QObject* parent)
    : QObject(parent), core_(*this, validator), writePass_(this, [this] { WritePass(); }),
      validatorPassFrames_(DefaultValidatorPassFrames), readPass_(this, [this] { ReadPass(); })
{
    for (int c = 0; c < ChannelCount; ++c) {
        const auto channel = static_cast<Channel>(c);
        auto* server = new QTcpServer(this);
        server->setListenBacklogSize(4096);
        connect(server, &QTcpServer::newConnection, this, [this, channel] { OnNewConnection(channel); });
        listeners_[static_cast<std::size_t>(c)] = server;
        connections_[static_cast<std::size_t>(c)].resize(static_cast<std::size_t>(MaxConnections) + 1);
    }
}

RelayServer::~RelayServer()
{
    for (auto& list : connections_) {
        for (Connection& c : list) {
            if (c.Socket != nullptr) {
                c.Socket->disconnect(this);
                c.Socket->abort();
            }
        }
    }
    for (auto& [key, socket] : closing_) {
        socket->disconnect(this);
        socket->abort();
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

RelayServer::Connection& RelayServer::At(Channel channel, int index)
{
    return connections_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
}

const RelayServer::Connection* RelayServer::Loaded(Channel channel, int index) const
{
    if (index <= 0 || index > MaxConnections) {
        return nullptr;
    }
    const Connection& c = connections_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    return c.Socket != nullptr ? &c : nullptr;
}

RelayServer::Connection* RelayServer::Live(const ConnectionKey& key)
{
    if (key.Index <= 0 || key.Index > MaxConnections) {
        return nullptr;
    }
    Connection& c = At(key.Chan, key.Index);
    return c.Socket != nullptr && c.Generation == key.Generation ? &c : nullptr;
}

RelayServer::ConnectionKey RelayServer::KeyOf(Channel channel, int index)
{
    return ConnectionKey{channel, index, At(channel, index).Generation};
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
        // Each write is whole messages already gathered for the pass: nothing is gained by holding one back
        // until the previous one is acknowledged.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Connection& c = At(channel, index);
        c = Connection{};
        c.Socket = socket;
        c.Generation = ++lastGeneration_;
        const ConnectionKey key = KeyOf(channel, index);
        connect(socket, &QTcpSocket::readyRead, this, [this, key] { OnReadyRead(key); });
        // Close and error go through the event queue, so that a handler in the middle of a fan-out never
        // sees a list change under it.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, key] { OnGone(key); }, Qt::QueuedConnection);
        connect(
            socket, &QTcpSocket::errorOccurred, this, [this, key] { OnGone(key); }, Qt::QueuedConnection);
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(key);
        }
    }
}

void RelayServer::OnReadyRead(const ConnectionKey& key)
{
    Connection* c = Live(key);
    // Input of a connection that already waits keeps its place behind the others that wait.
    if (c != nullptr && !c->ReadDeferred) {
        Read(key, true);
    }
}

bool RelayServer::OverBudget(Channel channel) const
{
    return channel == Channel::Validator && passFrames_ >= validatorPassFrames_;
}

void RelayServer::Read(const ConnectionKey& key, bool budgeted)
{
    Connection* c = Live(key);
    if (c == nullptr) {
        return;
    }
    QTcpSocket* socket = c->Socket;
    char buffer[ReadChunk];
    // A handler may release this connection (its own leave message, an overflow): then stop reading.
    while ((c = Live(key)) != nullptr) {
        if (budgeted && OverBudget(key.Chan)) {
            if (socket->bytesAvailable() > 0) {
                DeferRead(key, *c);
            }
            break;
        }
        const qint64 n = socket->read(buffer, ReadChunk);
        if (n <= 0) {
            break;
        }
        core_.DataArrived(key.Chan, key.Index, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

void RelayServer::DeferRead(const ConnectionKey& key, Connection& c)
{
    if (!c.ReadDeferred) {
        c.ReadDeferred = true;
        deferredReads_.push_back(key);
    }
    readPass_.Request();
}

void RelayServer::ReadPass()
{
    // What the pass before queued (the AI positions among it) leaves first.
    WritePass();
    std::vector<ConnectionKey> waiting;
    waiting.swap(deferredReads_);
    std::size_t next = 0;
    for (; next < waiting.size() && !OverBudget(Channel::Validator); ++next) {
        if (Connection* c = Live(waiting[next])) {
            c->ReadDeferred = false;
            Read(waiting[next], true);
        }
    }
    // A connection that had to wait again keeps the front; the ones not reached follow in their order.
    deferredReads_.insert(deferredReads_.end(), waiting.begin() + static_cast<std::ptrdiff_t>(next), waiting.end());
    if (!deferredReads_.empty()) {
        readPass_.Request();
    }
}

void RelayServer::OnGone(const ConnectionKey& key)
{
    Connection* c = Live(key);
    if (c == nullptr) {
        return;
    }
    // Input that waited for a later pass comes before the close, as it arrived.
    if (c->ReadDeferred) {
        c->ReadDeferred = false;
        Read(key, false);
    }
    if (Live(key) != nullptr) {
        core_.ConnectionClosed(key.Chan, key.Index);
    }
}

std::size_t RelayServer::Unsent(Channel channel, int index) const
{
    const Connection* c = Loaded(channel, index);
    return c != nullptr ? QueuedBytes(*c) + static_cast<std::size_t>(c->Socket->bytesToWrite()) : 0;
}

bool RelayServer::IsConnected(Channel channel, int index) const
{
    const Connection* c = Loaded(channel, index);
    return c != nullptr && c->Socket->state() == QAbstractSocket::ConnectedState;
}

void RelayServer::Write(Channel channel, int index, const std::string& bytes)
{
    WriteFrame(channel, index, std::make_shared<const std::string>(bytes));
}

void RelayServer::WriteFrame(Channel channel, int index, const SharedFrame& frame)
{
    if (!IsConnected(channel, index)) {
        return;
    }
    Connection& c = At(channel, index);
    if (c.Overflowing) {
        return;
    }
    ++passFrames_;
    if (!c.Single && c.Bytes.empty()) {
        c.Single = frame;
    } else {
        if (c.Single) {
            c.Bytes.append(*c.Single);
            c.Single.reset();
        }
        c.Bytes.append(*frame);
    }
    if (!c.Listed) {
        c.Listed = true;
        toWrite_.push_back(KeyOf(channel, index));
        writePass_.Request();
    }
    if (QueuedBytes(c) >= EarlyWriteBytes) {
        WriteQueued(channel, index, c);
    }
    if (QueuedBytes(c) + static_cast<std::size_t>(c.Socket->bytesToWrite()) > MaxPeerBuffer) {
        Overflow(channel, index, c);
    }
}

void RelayServer::DropQueued(Connection& c)
{
    c.Single.reset();
    c.Bytes.clear();
    if (c.Bytes.capacity() > KeptQueueCapacity) {
        std::string().swap(c.Bytes);
    }
}

void RelayServer::WriteQueued(Channel channel, int index, Connection& c)
{
    const std::size_t size = QueuedBytes(c);
    if (size == 0) {
        return;
    }
    const char* data = c.Single ? c.Single->data() : c.Bytes.data();
    QTcpSocket* socket = c.Socket;
    qint64 taken = 0;
    // Bytes still waiting in the socket's buffer go first: then the new ones wait behind them.
    if (socket->bytesToWrite() == 0) {
        taken = SendNow(socket->socketDescriptor(), data, size);
    }
    if (taken < 0) {
        // The connection broke: its close is reported through the event queue.
        const ConnectionKey key = KeyOf(channel, index);
        QTimer::singleShot(0, this, [this, key] { OnGone(key); });
    } else if (static_cast<std::size_t>(taken) < size) {
        socket->write(data + taken, static_cast<qint64>(size - static_cast<std::size_t>(taken)));
    }
    DropQueued(c);
}

void RelayServer::WritePass()
{
    passFrames_ = 0;
    std::vector<ConnectionKey> listed;
    listed.swap(toWrite_);
    // The displays first: they wait for the positions, the other peers for answers and notices.
    std::stable_partition(listed.begin(), listed.end(),
                          [](const ConnectionKey& key) { return key.Chan == Channel::Awacs; });
    for (const ConnectionKey& key : listed) {
        if (Connection* c = Live(key)) {
            c->Listed = false;
            if (!c->Overflowing) {
                WriteQueued(key.Chan, key.Index, *c);
            }
        }
    }
}

void RelayServer::Overflow(Channel channel, int index, Connection& c)
{
    // A peer that does not read: dropped through its leave path once the current handler is done.
    c.Overflowing = true;
    DropQueued(c);
    const ConnectionKey key = KeyOf(channel, index);
    QTimer::singleShot(0, this, [this, key] { OnGone(key); });
}

void RelayServer::Release(Channel channel, int index)
{
    if (index <= 0 || index > MaxConnections) {
        return;
    }
    Connection& c = At(channel, index);
    if (c.Socket == nullptr) {
        return;
    }
    const bool graceful = !c.Overflowing;
    if (graceful && c.Socket->state() == QAbstractSocket::ConnectedState) {
        // The last answer or the shutdown notice leaves before the connection closes.
        WriteQueued(channel, index, c);
    }
    const ConnectionKey key = KeyOf(channel, index);
    QTcpSocket* socket = std::exchange(c.Socket, nullptr);
    DropQueued(c);
    c.Listed = false;
    c.Overflowing = false;
    Forget(key, socket, graceful);
}

void RelayServer::Forget(const ConnectionKey& key, QTcpSocket* socket, bool graceful)
{
    socket->disconnect(this);
    if (!graceful || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Let what the system has not taken yet leave before the connection closes, within the grace time.
    closing_.emplace(key, socket);
    connect(
        socket, &QTcpSocket::disconnected, this, [this, key] { FinishClosing(key); }, Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, this, [this, key] { FinishClosing(key); }, Qt::QueuedConnection);
    QTimer::singleShot(ShutdownGraceMs, this, [this, key] { FinishClosing(key); });
    socket->disconnectFromHost();
}

void RelayServer::FinishClosing(const ConnectionKey& key)
{
    const auto it = closing_.find(key);
    if (it == closing_.end()) {
        return;
    }
    QTcpSocket* socket = it->second;
    closing_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    CheckClosingDone();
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
    const Connection* c = Loaded(channel, index);
    if (c == nullptr) {
        return {};
    }
    const QHostAddress address = c->Socket->peerAddress();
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
