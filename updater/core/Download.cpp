/*
 * Fetches one file, or only its length, from a web server over a bare TCP socket, driven by the
 * socket's signals. Start runs twice for a request: unconnected, it checks the input and opens the
 * socket; called again by OnConnected, it sends the request. What comes back passes through
 * OnReadyRead to HandleInformation or HandleDownload. Completion, failure and cancel meet in
 * Disconnect, which empties socket_; a signal's receiver may cancel, so code that goes on after an
 * emit tests socket_ first.
 */
#include "updater/core/Download.h"

#include "appkit/TextConvert.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "updater/core/Package.h"
#include "updater/core/TextPieces.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdaterError.h"
#include "updater/core/UrlText.h"
#include "updater/core/VersionPage.h"

#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

// A reply header larger than this is not a file server's.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
const QString Source = QStringLiteral("Download");

// "HTTP/1.", one digit, a blank and "200".
bool IsSuccessStatus(const QByteArray& header)
{
    // In "HTTP/1.1 200 OK" index 7 is the minor version and indexes 8 to 11 are " 200". The size
    // test must come first, as it makes index 7 readable.
    return header.size() >= 12 && header.startsWith("HTTP/1.") && std::isdigit(static_cast<unsigned char>(header[7])) &&
           header.mid(8, 4) == " 200";
}

} // namespace

std::optional<std::int64_t> ContentLength(std::string_view header)
{
    static constexpr std::string_view Name = "content-length:";
    std::size_t at = std::string_view::npos;
    // The first match ends the search, since "at" is both the result and the stop condition. Only
    // the header's letters are lowered, so Name must stay in lower case.
    for (std::size_t i = 0; i + Name.size() <= header.size() && at == std::string_view::npos; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < Name.size() && same; ++k) {
            same = std::tolower(static_cast<unsigned char>(header[i + k])) == Name[k];
        }
        at = same ? i : at;
    }
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = header.substr(at + Name.size());
    // Without a line end, find gives npos and min turns that into the rest of the text.
    return WholeNumberText(value.substr(0, std::min(value.find("\r\n"), value.size())));
}

std::string FormatSize(double bytes)
{
    // The first division has already been made, so the units begin at KB: 512 bytes are 0.5 KB,
    // and 5242880 bytes go from 5120 to 5 with MB. The bound of 3 keeps the index inside the
    // table, so larger values stay in TB.
    static const char* const Units[] = {"KB", "MB", "GB", "TB"};
    double value = bytes / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return FormatNumberDot(value, "0.00") + Units[unit];
}

Download::Download(std::filesystem::path localPath, QObject* parent) : QObject(parent), localPath_(std::move(localPath))
{
    // Each block that arrives starts the timer afresh, so it fires after a silence, however long
    // the whole transfer takes.
    stalled_.setSingleShot(true);
    connect(&stalled_, &QTimer::timeout, this, &Download::OnStalled);
}

Download::~Download()
{
    if (socket_ != nullptr) {
        // The signals are cut first because abort can emit disconnected at once, which would call
        // OnRemoteClosed on an object being destroyed.
        QObject::disconnect(socket_.get(), nullptr, this, nullptr);
        socket_->abort();
    }
}

void Download::SetRemoteFile(const std::string& file)
{
    remoteFile_ = (!file.empty() && file.front() == '/') ? file : "/" + file;
}

std::filesystem::path Download::LocalFile() const
{
    return localPath_ / ToFsPath(FileNameOf(remoteFile_, false));
}

bool Download::IsConnected() const
{
    return socket_ != nullptr && socket_->state() == QAbstractSocket::ConnectedState;
}

std::string Download::RemoteHostIP() const
{
    return socket_ != nullptr ? socket_->peerAddress().toString().toStdString() : std::string();
}

void Download::StartDownload()
{
    Start(Mode::Download);
}

void Download::GetFileInformation()
{
    Start(Mode::FileInformation);
}

void Download::Cancel()
{
    Disconnect();
    // Disconnect returns early when there is no socket, so an open file is closed here as well.
    // The part already written stays on the disk.
    if (file_.isOpen()) {
        file_.close();
    }
}

void Download::Start(Mode mode)
{
    mode_ = mode;
    if (IsConnected()) {
        emit SendingServerRequest();
        // Asking for HTTP/1.0 keeps a conforming server from sending a chunked body, which
        // HandleDownload could not take apart. The empty line at the end closes the request.
        const std::string request = std::string(mode == Mode::Download ? "GET " : "HEAD ") + remoteFile_ +
                                    " HTTP/1.0\r\nHost: " + remoteHost_ + "\r\nUser-Agent: blah blah...\r\n\r\n";
        requestSize_ = static_cast<qint64>(request.size());
        sent_ = 0;
        socket_->write(request.data(), requestSize_);
        return;
    }
    const std::string name = FileNameOf(remoteFile_, false);
    // Only a download writes a local file, so only it needs a plain name; a length query passes.
    if (mode == Mode::Download && !IsUpdateFileName(name)) {
        Fail(UpdaterErrorNumber::BadFileName,
             "Bad file name or number: the address names no plain file to download (\"" + name + "\")");
        return;
    }
    // The cast to 16 bits below would wrap a larger number: 65616 would silently become port 80.
    if (remotePort_ < 1 || remotePort_ > 65535) {
        Fail(10049, "The port " + std::to_string(remotePort_) + " is not valid");
        return;
    }
    fileLength_ = 0;
    written_ = 0;
    started_ = false;
    header_.clear();
    emit ContactingServer();
    socket_ = std::make_unique<QTcpSocket>();
    connect(socket_.get(), &QTcpSocket::connected, this, &Download::OnConnected);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &Download::OnReadyRead);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &Download::OnRemoteClosed);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &Download::OnSocketError);
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &Download::OnBytesWritten);
    socket_->connectToHost(ToQString(remoteHost_), static_cast<quint16>(remotePort_));
    // The timer already runs while connecting, so a host that never answers also ends in
    // OnStalled.
    stalled_.start(stallBoundMs_);
}

void Download::OnConnected()
{
    emit Connected();
    Start(mode_);
}

void Download::OnBytesWritten(qint64 bytes)
{
    sent_ += bytes;
    emit SendProgress(sent_, requestSize_ - sent_);
    if (sent_ >= requestSize_) {
        emit SendCompleted();
    }
}

void Download::OnReadyRead()
{
    if (socket_ == nullptr) {
        return;
    }
    const QByteArray block = socket_->readAll();
    if (!block.isEmpty()) {
        stalled_.start(stallBoundMs_);
    }
    if (mode_ == Mode::FileInformation) {
        header_ += block;
        // A HEAD reply has no body, so the empty line completes it. A server that closes without
        // sending one is dealt with in OnRemoteClosed.
        if (header_.contains("\r\n\r\n")) {
            HandleInformation(header_);
        } else if (header_.size() > MaxHeaderBytes) {
            Fail(ErrStartingDownload, "Error starting download.");
        }
        return;
    }
    HandleDownload(block);
}

void Download::HandleInformation(const QByteArray& reply)
{
    if (reply.toLower().contains("404 not found")) {
        Fail(1, "Not Found");
        return;
    }
    const auto length = ContentLength(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())));
    // A length below 0 is no length: a file holds 0 bytes or more.
    if (!length || *length < 0) {
        Fail(UpdaterErrorNumber::TypeMismatch, "Type mismatch: the reply announces no length");
        return;
    }
    fileLength_ = *length;
    // Emitted before Disconnect, so that a receiver can still ask for RemoteHostIP.
    emit FileInfoRetrieved();
    Disconnect();
}

void Download::HandleDownload(QByteArray block)
{
    if (!started_) {
        header_ += block;
        const qsizetype end = header_.indexOf("\r\n\r\n");
        // Twelve bytes are enough to judge the status, so a refusal is reported without waiting
        // for the whole header. A header that ends sooner is judged too, and fails.
        const bool statusSeen = header_.size() >= 12 || end >= 0;
        if ((statusSeen && !IsSuccessStatus(header_)) || (end < 0 && header_.size() > MaxHeaderBytes)) {
            Fail(ErrStartingDownload, "Error starting download.");
            return;
        }
        if (end < 0) {
            return; // the rest of the header is still on its way
        }
        // The two extra bytes keep the CR LF of the last header line, so a length standing there
        // has its line end.
        const auto length = ContentLength(std::string_view(header_.constData(), static_cast<std::size_t>(end + 2)));
        if (!length || *length <= 0) {
            // Without a length the end of the file cannot be told.
            Fail(ErrStartingDownload, "Error starting download.");
            return;
        }
        if (static_cast<std::uint64_t>(*length) > MaxPackageBytes) {
            Fail(UpdaterErrorNumber::OutOfMemory, "Out of memory: the file announces " + std::to_string(*length) +
                                                      " bytes, more than a package may hold");
            return;
        }
        std::error_code ec;
        std::filesystem::remove(LocalFile(), ec);
        file_.setFileName(QString::fromStdString(LocalFile().string()));
        // Unbuffered: each block goes to the system as it comes, so that a write that fails is seen at its block, not
        // in the flush of the file's close.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            Fail(UpdaterErrorNumber::FileAccess, "Path/File access error: \"" + FromFsPath(LocalFile()) +
                                                     "\" cannot be made: " + file_.errorString().toStdString());
            return;
        }
        fileLength_ = *length;
        started_ = true;
        emit FileInfoRetrieved();
        // The body starts behind the four bytes of the empty line: with end at 120, at byte 124.
        // It must be taken out before header_ is cleared.
        block = header_.mid(end + 4);
        header_.clear();
        emit DownloadStarted();
        if (socket_ == nullptr) {
            return; // cancelled meanwhile
        }
    }
    if (block.isEmpty() || fileLength_ <= 0) {
        return;
    }
    // Bytes beyond the announced length are dropped: with 900 of 1000 written, a block of 300
    // gives 100. So written_ never passes fileLength_.
    const qint64 take = std::min<qint64>(block.size(), fileLength_ - written_);
    if (Status wrote = WriteBlock(block.constData(), take); !wrote) {
        Fail(UpdaterErrorNumber::FileAccess,
             "Path/File access error: \"" + FromFsPath(LocalFile()) + "\" cannot be written: " + wrote.Error());
        return;
    }
    written_ += take;
    emit DownloadProgress(written_, fileLength_ - written_);
    if (socket_ == nullptr) {
        return; // cancelled in the progress handler
    }
    if (written_ >= fileLength_) {
        // Closed before the signal, so that a receiver can open or move the finished file.
        file_.close();
        emit DownloadCompleted();
        Disconnect();
    }
}

void Download::OnRemoteClosed()
{
    // The last bytes may still be unread when the close is reported. Reading them can finish the
    // download and empty socket_, hence the second test.
    if (socket_ != nullptr && socket_->bytesAvailable() > 0) {
        OnReadyRead();
    }
    if (socket_ == nullptr) {
        return;
    }
    if (mode_ == Mode::FileInformation && !header_.isEmpty()) {
        HandleInformation(header_);
    } else if (mode_ == Mode::Download && !started_) {
        Fail(ErrStartingDownload, "Error starting download.");
    } else if (mode_ == Mode::Download && written_ < fileLength_) {
        Fail(10054, "The update site closed the connection after " + std::to_string(written_) + " of " +
                        std::to_string(fileLength_) + " bytes of the file");
    } else {
        Disconnect();
    }
}

void Download::OnSocketError()
{
    if (socket_ == nullptr || socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        return; // a close by the server: OnRemoteClosed
    }
    Fail(SocketErrorNumber(socket_->error()), socket_->errorString().toStdString());
}

void Download::OnStalled()
{
    if (socket_ == nullptr) {
        return;
    }
    const std::string came =
        !started_ ? "before the file began"
                  : "after " + std::to_string(written_) + " of " + std::to_string(fileLength_) + " bytes of the file";
    Fail(SocketErrorNumber(QAbstractSocket::SocketTimeoutError),
         "The update site sent nothing for " + SecondsText(stallBoundMs_) + ", " + came);
}

Status Download::WriteBlock(const char* data, qint64 size)
{
    // A short write (the disk filled up in the middle of the block) is followed by one that tells why.
    for (qint64 done = 0; done < size;) {
        const qint64 wrote = file_.write(data + done, size - done);
        // Zero counts as a failure too, as the loop would otherwise never end.
        if (wrote <= 0) {
            return Status::Fail(file_.errorString().toStdString());
        }
        done += wrote;
    }
    return {};
}

void Download::Fail(std::int32_t number, const std::string& description)
{
    // Error goes out before Disconnected. Callers must return straight after Fail, since the
    // socket is gone by then.
    emit Error(number, Source, ToQString(description));
    Disconnect();
}

void Download::Disconnect()
{
    if (socket_ == nullptr || disconnecting_) {
        return;
    }
    disconnecting_ = true;
    if (file_.isOpen()) {
        file_.close();
    }
    stalled_.stop();
    // Cut before abort, whose disconnected signal would otherwise enter OnRemoteClosed and report
    // a broken transfer.
    QObject::disconnect(socket_.get(), nullptr, this, nullptr);
    socket_->abort();
    // This often runs inside a slot called by the socket itself, so deletion waits for the event
    // loop. The release empties socket_ before receivers of Disconnected run.
    socket_.release()->deleteLater();
    emit Disconnected();
    disconnecting_ = false;
}
