// A small HTTP/1.0 file fetcher: one request per connection, written byte for byte as the update site
// expects it, on a plain TCP socket of the event loop:
//   "GET <file> HTTP/1.0" CR LF "Host: <host>" CR LF "User-Agent: blah blah..." CR LF CR LF
// (HEAD instead of GET to ask only for the length). The reply must start "HTTP/1.<digit> 200"; its
// "Content-Length:" says how many body bytes follow the empty line. The header may arrive in pieces; the
// body is written to LocalPath/<last piece of the file's path> as it arrives, never more than announced
// (and never more than a package may hold). A download that gets no byte for StallBoundMs (from its start, or
// since its last block) ends as a failed one.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

// The body length that a reply header announces: the number after "Content-Length:" (found in any
// letter case, blanks after the colon skipped) up to the end of its line; nothing when there is no such
// header or no number.
std::optional<std::int64_t> ContentLength(std::string_view header);

// Bytes as "0.49KB", "1.50MB": divided by 1024 and formatted with two decimals, divided again (up to three
// more times, "MB", "GB", "TB") while it is still 1024 or more.
std::string FormatSize(double bytes);

class Download : public QObject {
    Q_OBJECT
public:
    // The error number of a reply that does not start a download.
    static constexpr std::int32_t ErrStartingDownload = static_cast<std::int32_t>(0x80040000u);
    // The time a download may go without a byte before it fails.
    static constexpr int DefaultStallBoundMs = 30000;

    // LocalPath starts as localPath.
    explicit Download(std::filesystem::path localPath, QObject* parent = nullptr);
    ~Download() override;

    const std::string& RemoteHost() const { return remoteHost_; }
    void SetRemoteHost(std::string host) { remoteHost_ = std::move(host); }
    std::int32_t RemotePort() const { return remotePort_; }
    void SetRemotePort(std::int32_t port) { remotePort_ = port; }
    // Always begins with "/": one is put in front of a file without it.
    const std::string& RemoteFile() const { return remoteFile_; }
    void SetRemoteFile(const std::string& file);
    const std::filesystem::path& LocalPath() const { return localPath_; }
    void SetLocalPath(std::filesystem::path folder) { localPath_ = std::move(folder); }
    int StallBoundMs() const { return stallBoundMs_; }
    void SetStallBoundMs(int ms) { stallBoundMs_ = ms; }
    // The file the body is written to.
    std::filesystem::path LocalFile() const;

    bool IsConnected() const;
    // A connection is held (being made or up): the transfer is under way and its events may still come.
    bool Busy() const { return socket_ != nullptr; }
    std::string RemoteHostIP() const;
    // The body length announced by the reply; 0 until known.
    std::int64_t FileLength() const { return fileLength_; }

    // Downloads the file (GET).
    void StartDownload();
    // Asks only for the file's length (HEAD).
    void GetFileInformation();
    // Closes the local file and the connection at once; no further event of this download comes.
    void Cancel();

signals:
    void ContactingServer();
    void Connected();
    void Disconnected();
    void SendingServerRequest();
    void SendProgress(qint64 bytesSent, qint64 bytesRemaining);
    void SendCompleted();
    void DownloadStarted();
    void DownloadProgress(qint64 bytesReceived, qint64 bytesRemaining);
    void DownloadCompleted();
    void FileInfoRetrieved();
    void Error(qint32 number, const QString& source, const QString& description);

private:
    enum class Mode { FileInformation = 1, Download = 2 };

    void Start(Mode mode);
    void OnConnected();
    void OnReadyRead();
    void OnRemoteClosed();
    void OnSocketError();
    void OnBytesWritten(qint64 bytes);
    void HandleInformation(const QByteArray& block);
    void HandleDownload(QByteArray block);
    void OnStalled();
    // Writes the whole block to the local file; the system's reason where it cannot (a full disk is named so).
    Status WriteBlock(const char* data, qint64 size);
    void Fail(std::int32_t number, const std::string& description);
    void Disconnect();

    std::string remoteHost_;
    std::int32_t remotePort_ = 80;
    std::string remoteFile_ = "/";
    std::filesystem::path localPath_;
    std::int64_t fileLength_ = 0;
    Mode mode_ = Mode::Download;
    std::unique_ptr<QTcpSocket> socket_;
    QFile file_;
    QByteArray header_;    // the reply so far, until its empty line
    bool started_ = false; // the header was read and the file opened
    std::int64_t written_ = 0;
    qint64 requestSize_ = 0;
    qint64 sent_ = 0;
    bool disconnecting_ = false;
    int stallBoundMs_ = DefaultStallBoundMs;
    QTimer stalled_; // runs while the connection is held, restarted by every block
};
