#include "server/relay/RelayServer.h"

#include <QAbstractEventDispatcher>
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
#include <sys/uio.h>
#endif

namespace {

constexpr qint64 ReadChunk = 64 * 1024;
// What is read at a time of input that counts against a pass's budget.
constexpr qint64 BudgetedReadChunk = 8 * 1024;
// The most a connection's socket takes from the system at a time.
constexpr qint64 ReadBufferBytes = 4 * ReadChunk;
// How long closing connections may take to send their last bytes at shutdown.
constexpr int ShutdownGraceMs = 2000;
// A connection that has this much queued within one pass is written at once: a pass that relays many
// large batches must not hold them all in memory, nor count them against the send cap before the system
// had a chance to take them.
constexpr std::size_t EarlyWriteBytes = 64 * 1024;
// Frames a pass may queue before further validator input waits for the next pass: a few milliseconds of
// work, so that a burst of registrations leaves room for the AI positions between its passes.
constexpr std::size_t DefaultValidatorPassFrames = 50000;
// What a debug-log line counts against that budget: making and writing it costs a few times what a frame
// does, so with the log on a pass takes fewer frames and lasts about as long.
constexpr std::size_t LogLineFrames = 4;
// How soon bytes that a connection's system buffer did not take are offered again, when no pass comes
// before. Waiting for the socket's own writable notice instead would register and unregister that notice
// with the event loop again and again, at a cost that grows with the number of connections.
constexpr int RetryMs = 10;
// Queue entries a connection keeps room for between passes; a burst's worth is given back.
constexpr std::size_t KeptQueueFrames = 64;

// Hands queued frames to the system in one gathered write without waiting, from frame head, offset bytes
// into it: how many bytes it took (0 when it takes none now), or -1 when the connection is broken.
qint64 SendFrames(qintptr descriptor, const std::vector<SharedFrame>& frames, std::size_t head, std::size_t offset)
{
#ifdef _WIN32
    std::vector<WSABUF> buffers;
    for (std::size_t i = head; i < frames.size(); ++i) {
        const std::size_t skip = i == head ? offset : 0;
        buffers.push_back(
            WSABUF{static_cast<ULONG>(frames[i]->size() - skip), const_cast<char*>(frames[i]->data() + skip)});
    }
    DWORD sent = 0;
    if (::WSASend(static_cast<SOCKET>(descriptor), buffers.data(), static_cast<DWORD>(buffers.size()), &sent, 0,
                  nullptr, nullptr) == SOCKET_ERROR) {
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }
    return static_cast<qint64>(sent);
#else
    constexpr std::size_t MaxPieces = 256;
    qint64 total = 0;
    while (head < frames.size()) {
        iovec pieces[MaxPieces];
        std::size_t count = 0;
        std::size_t offered = 0;
        for (std::size_t i = head; i < frames.size() && count < MaxPieces; ++i, ++count) {
            const std::size_t skip = i == head ? offset : 0;
            pieces[count].iov_base = const_cast<char*>(frames[i]->data() + skip);
            pieces[count].iov_len = frames[i]->size() - skip;
            offered += pieces[count].iov_len;
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        const ssize_t n = ::sendmsg(static_cast<int>(descriptor), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return total;
            }
            return total > 0 ? total : -1;
        }
        total += n;
        if (static_cast<std::size_t>(n) < offered) {
            return total;
        }
        // More frames than one call takes: the next call goes on after them.
        head += count;
        offset = 0;
    }
    return total;
#endif
}

} // namespace

RelayServer::RelayServer(ValidatorLink& validator, QObject* parent)
    : QObject(parent), core_(*this, validator), writePass_(this, [this] { WritePass(); }),
      validatorPassFrames_(DefaultValidatorPassFrames), readPass_(this, [this] { ReadPass(); })
{
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(RetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { WritePass(); });
    // The loop's last step before it waits for more: what the pass queued leaves at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!toWrite_.empty()) {
                WritePass();
            }
        });
    }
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
        // What the system has received is taken a few chunks at a time: a peer that floods the server is
        // read in steps, each a short piece of a pass, rather than megabytes in one call.
        socket->setReadBufferSize(ReadBufferBytes);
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
    // A handler may release this connection (its own leave message) or put it past its send cap, which
    // drops it once the pass is over: then stop reading. What a peer that does not read has sent meanwhile
    // is never served, so that its requests cannot hold the server after it is known to go.
    while ((c = Live(key)) != nullptr && !c->Overflowing) {
        if (budgeted && OverBudget(key.Chan)) {
            if (socket->bytesAvailable() > 0) {
                DeferRead(key, *c);
            }
            break;
        }
        // Input under the budget is taken in smaller steps: a chunk of small requests is handled whole.
        const qint64 n =
            socket->read(buffer, budgeted && key.Chan == Channel::Validator ? BudgetedReadChunk : ReadChunk);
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
    return c != nullptr ? c->QueuedBytes + static_cast<std::size_t>(c->Socket->bytesToWrite()) : 0;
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
    // The frame, and its debug-log line to come, count against the pass's budget.
    passFrames_ += LogEnabled() ? 1 + LogLineFrames : 1;
    c.Queued.push_back(frame);
    c.QueuedBytes += frame->size();
    if (!c.Listed) {
        c.Listed = true;
        toWrite_.push_back(KeyOf(channel, index));
        writePass_.Request();
    }
    if (!c.Blocked && c.QueuedBytes >= EarlyWriteBytes) {
        WriteQueued(channel, index, c);
    }
    if (c.QueuedBytes > MaxPeerBuffer) {
        Overflow(channel, index, c);
    }
}

void RelayServer::DropQueued(Connection& c)
{
    c.Queued.clear();
    c.Head = 0;
    c.Offset = 0;
    c.QueuedBytes = 0;
    if (c.Queued.capacity() > KeptQueueFrames) {
        std::vector<SharedFrame>().swap(c.Queued);
    }
}

void RelayServer::WriteQueued(Channel channel, int index, Connection& c)
{
    if (c.QueuedBytes == 0) {
        return;
    }
    const qint64 taken = SendFrames(c.Socket->socketDescriptor(), c.Queued, c.Head, c.Offset);
    if (taken < 0) {
        // The connection broke: its close is reported through the event queue.
        DropQueued(c);
        const ConnectionKey key = KeyOf(channel, index);
        QTimer::singleShot(0, this, [this, key] { OnGone(key); });
        return;
    }
    const bool logging = LogEnabled() && writeLog;
    if (!logging && static_cast<std::size_t>(taken) == c.QueuedBytes) {
        c.Blocked = false;
        DropQueued(c);
        return;
    }
    // The frames the system took whole are sent: in debug mode each gets its line now.
    c.QueuedBytes -= static_cast<std::size_t>(taken);
    for (auto left = static_cast<std::size_t>(taken); left > 0;) {
        const std::size_t rest = c.Queued[c.Head]->size() - c.Offset;
        if (left < rest) {
            c.Offset += left;
            break;
        }
        left -= rest;
        if (logging) {
            writeLog(SentLogLine(channel, index, *c.Queued[c.Head]));
        }
        c.Queued[c.Head++].reset();
        c.Offset = 0;
    }
    if (c.QueuedBytes == 0) {
        c.Blocked = false;
        DropQueued(c);
        return;
    }
    // The system takes no more for now: the rest waits here and is offered again on a later pass.
    c.Blocked = true;
    if (c.Head > c.Queued.size() / 2) {
        c.Queued.erase(c.Queued.begin(), c.Queued.begin() + static_cast<std::ptrdiff_t>(c.Head));
        c.Head = 0;
    }
    if (!c.Listed) {
        c.Listed = true;
        toWrite_.push_back(KeyOf(channel, index));
    }
    if (!retryTimer_.isActive()) {
        retryTimer_.start();
    }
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
    // A peer that does not read: dropped through its leave path once the current handler is done. What
    // was queued for it never leaves.
    c.Overflowing = true;
    if (LogEnabled() && writeLog) {
        writeLog(std::string("Not sent to ") + PeerLogName(channel) + std::to_string(index) + ": " +
                 std::to_string(c.Queued.size() - c.Head) + " messages; the peer does not read, it is dropped");
    }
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
        // The last answer or the shutdown notice leaves before the connection closes; what the system does
        // not take now goes to the socket's own buffer, which it empties before it closes.
        WriteQueued(channel, index, c);
        const bool logging = LogEnabled() && writeLog;
        for (std::size_t i = c.Head; i < c.Queued.size(); ++i) {
            const std::size_t skip = i == c.Head ? c.Offset : 0;
            c.Socket->write(c.Queued[i]->data() + skip, static_cast<qint64>(c.Queued[i]->size() - skip));
            if (logging) {
                writeLog(SentLogLine(channel, index, *c.Queued[i]));
            }
        }
    }
    const ConnectionKey key = KeyOf(channel, index);
    QTcpSocket* socket = std::exchange(c.Socket, nullptr);
    DropQueued(c);
    c.Listed = false;
    c.Overflowing = false;
    c.Blocked = false;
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
        // A line counts against the pass's budget: with the debug log on, a burst of validator input is
        // spread over more passes instead of holding each one longer.
        passFrames_ += LogLineFrames;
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
