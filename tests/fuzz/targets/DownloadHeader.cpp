// The downloader's collection of a reply's header, as it arrives from an update site in pieces: a real
// loopback server in this process answers the request with the input, piece by piece. Whatever it sends,
// the download ends (with one error, or complete, or with the file's length), writes nothing but the one
// file it names in its folder, never more than the reply announced; a complete download holds exactly the
// announced bytes that followed the header.
#include "tests/fuzz/FuzzTarget.h"
#include "updater/core/Download.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Answers one connection with the pieces, one per pass of the event loop, once the request is in; then
// closes it. The listening socket is the process's one (see Listener): a listener per input would leave
// each of its ports in TIME_WAIT after the close, and at hundreds of inputs a second the host would run
// out of free ports, for every program on it.
class PieceServer : public QObject {
public:
    PieceServer(QTcpServer& listener, std::deque<QByteArray> pieces) : pieces_(std::move(pieces))
    {
        connect(&listener, &QTcpServer::newConnection, this, [this, &listener] {
            while (QTcpSocket* next = listener.nextPendingConnection()) {
                if (peer_ != nullptr) {
                    delete next;
                    continue;
                }
                peer_ = next;
                connect(peer_, &QTcpSocket::readyRead, this, [this] {
                    request_ += peer_->readAll();
                    if (!answering_ && request_.contains("\r\n\r\n")) {
                        answering_ = true;
                        SendNext();
                    }
                });
            }
        });
    }
    ~PieceServer() override { delete peer_; }
    PieceServer(const PieceServer&) = delete;
    PieceServer& operator=(const PieceServer&) = delete;

private:
    void SendNext()
    {
        if (pieces_.empty()) {
            peer_->disconnectFromHost();
            return;
        }
        peer_->write(pieces_.front());
        pieces_.pop_front();
        QTimer::singleShot(0, this, [this] { SendNext(); });
    }

    QTcpSocket* peer_ = nullptr;
    QByteArray request_;
    bool answering_ = false;
    std::deque<QByteArray> pieces_;
};

// The loopback listener every input's download connects to.
QTcpServer& Listener()
{
    static QTcpServer listener;
    if (!listener.isListening()) {
        FUZZ_CHECK(listener.listen(QHostAddress::LocalHost, 0));
    }
    return listener;
}

std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Pieces(bool information, const std::vector<std::string>& pieces)
{
    FuzzInputWriter out;
    out.Byte(information ? 1 : 0);
    for (const std::string& piece : pieces) {
        out.Chunk(piece);
    }
    return out.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_download_header";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FuzzInput input(data, size);
    const bool information = input.Byte() % 2 == 1;
    std::deque<QByteArray> pieces;
    QByteArray reply;
    while (!input.Empty()) {
        const std::string_view piece = input.Chunk();
        pieces.emplace_back(piece.data(), static_cast<qsizetype>(piece.size()));
        reply += pieces.back();
    }

    const fs::path folder = FuzzScratchFile("download");
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    QTcpServer& listener = Listener();
    PieceServer server(listener, std::move(pieces));
    Download download(folder);
    download.SetRemoteHost("127.0.0.1");
    download.SetRemotePort(listener.serverPort());
    download.SetRemoteFile("/Kestrav/Patch/kestrav-2.0.3.zupd");
    int errors = 0;
    bool completed = false;
    bool informed = false;
    bool ended = false;
    QObject::connect(&download, &Download::Error, [&] { ++errors; });
    QObject::connect(&download, &Download::DownloadCompleted, [&] { completed = true; });
    QObject::connect(&download, &Download::FileInfoRetrieved, [&] { informed = true; });
    QObject::connect(&download, &Download::Disconnected, [&] { ended = true; });
    if (information) {
        download.GetFileInformation();
    } else {
        download.StartDownload();
    }
    // A loopback reply of at most a few pieces ends within milliseconds; the bound only tells a hang.
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    FUZZ_CHECK(ended);
    FUZZ_CHECK(errors <= 1);
    // A download ends told: with its error or complete (the length request may also just end).
    FUZZ_CHECK(errors == 1 || completed || information);
    FUZZ_CHECK(!(errors == 1 && completed));
    FUZZ_CHECK(!completed || informed);
    FUZZ_CHECK(download.FileLength() >= 0);

    const fs::path file = download.LocalFile();
    FUZZ_CHECK(file == folder / "kestrav-2.0.3.zupd");
    for (const auto& entry : fs::directory_iterator(folder)) {
        FUZZ_CHECK(entry.path() == file);
    }
    if (fs::exists(file)) {
        FUZZ_CHECK(!information);
        const std::string written = Slurp(file);
        FUZZ_CHECK(static_cast<std::int64_t>(written.size()) <= download.FileLength());
        if (completed) {
            const qsizetype end = reply.indexOf("\r\n\r\n");
            FUZZ_CHECK(end >= 0);
            const QByteArray body = reply.mid(end + 4, static_cast<qsizetype>(download.FileLength()));
            FUZZ_CHECK(written == body.toStdString());
        }
    } else {
        FUZZ_CHECK(!completed);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string header = "HTTP/1.1 200 OK\r\nServer: test\r\ncontent-length:   11\r\n\r\n";
    return {
        Pieces(false, {header + "hello world"}),
        Pieces(false, {"HTTP/1.0 2", "00 OK\r\nContent-Length: 5\r", "\n\r", "\nab", "cdefgh"}),
        Pieces(false, {header + "short"}),
        Pieces(false, {"HTTP/1.1 404 Not Found\r\n\r\n"}),
        Pieces(false, {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nx"}),
        Pieces(false, {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nx"}),
        Pieces(false, {"HTTP/1.1 200 OK\r\n" + std::string(70000, 'h')}),
        Pieces(true, {"HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n", "\r\n"}),
        Pieces(true, {"HTTP/1.1 404 not found\r\n\r\n"}),
        Pieces(false, {}),
    };
}
