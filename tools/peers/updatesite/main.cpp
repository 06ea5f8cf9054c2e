// The fake update site. It listens on a free port of 127.0.0.1 (written to --port-file) and takes one
// HTTP/1.0 request per connection. A request must be byte for byte one of:
//   "GET <version path> HTTP/1.0\r\nHost: <host>\r\n\r\n"                                  the version page
//   "GET|HEAD <package path> HTTP/1.0\r\nHost: <host>\r\nUser-Agent: blah blah...\r\n\r\n" the package
// anything else gets "400 Bad Request". Every request goes to --log as one line: "OK version", "OK package",
// "OK head" or "BAD", then the request with CR and LF written as \r and \n. A reply's end goes there too: "SENT"
// with its size, "CUT" where --close-at cut it, "GONE" with the bytes sent when the peer closed before it was
// whole. A reply that --hold-at or --hold-version holds says so once, as it begins to wait: "HOLD" with the bytes sent
// and, for the package, how many of them are the file's ("HOLD 6000 5913").
//
// Options:
//   --port-file FILE       where the port goes once the site listens
//   --log FILE             the request log
//   --host TEXT            the Host header expected (default 127.0.0.1)
//   --version-path PATH    the version page's path with its query, exactly as expected
//   --title TEXT           the page's title (default "<--app> version check")
//   --app NAME             the product name of the default title
//   --answer TEXT          the page's body; "{port}" becomes the site's port
//   --answer-file FILE     the page's body from a file, byte for byte (any byte, any length; "{port}" as above)
//   --page TEXT            a whole reply of its own instead of the generated page ("{port}" as above)
//   --package FILE         the package's bytes
//   --package-path PATH    the path the package is served at
//   --length-style STYLE   "blank" (default: "Content-Length: N") or "tight" ("Content-Length:N")
//   --status TEXT          the package reply's status line (default "HTTP/1.0 200 OK")
//   --chunks N,N,...       every reply is written in pieces of these sizes (repeated), 20 ms apart
//   --pace MS              the time between two pieces instead of 20 ms (--chunks 1 --pace 1000: a byte a second)
//   --hold-at N            the package reply stops after N bytes until --release-file exists
//   --hold-version         the version page is not sent until --release-file exists (a slow site)
//   --release-file FILE
//   --close-at N           the package reply is cut after N bytes and the connection closed
//   --extra N              N bytes more than announced follow the package
//   --length N             the length announced instead of the package's own
//   --silent               the version page is never answered (the connection stays open)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Options {
    QByteArray Host = "127.0.0.1";
    QByteArray VersionPath;
    QByteArray Title;
    QByteArray Answer;
    QByteArray Page;
    bool HasPage = false;
    QByteArray Package;
    QByteArray PackagePath;
    bool TightLength = false;
    QByteArray Status = "HTTP/1.0 200 OK";
    std::vector<qsizetype> Chunks;
    int PaceMs = 20;
    qsizetype HoldAt = -1;
    bool HoldVersion = false;
    QString ReleaseFile;
    qsizetype CloseAt = -1;
    qsizetype Extra = 0;
    QByteArray Length;
    bool Silent = false;
    QString LogFile;
};

QByteArray Escaped(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void Log(const Options& options, const QByteArray& line)
{
    QFile log(options.LogFile);
    if (!options.LogFile.isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(line + "\n");
    }
}

// One connection: reads the request, then writes the reply in its pieces and closes.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, const Options& options, quint16 port)
        : socket_(socket), options_(options), port_(QByteArray::number(port))
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::OnData);
        connect(socket_, &QTcpSocket::disconnected, this, [this] {
            if (answered_ && !closing_) {
                Log(options_, "GONE " + QByteArray::number(sent_));
            }
            deleteLater();
        });
    }

private:
    void OnData()
    {
        request_ += socket_->readAll();
        if (answered_ || !request_.contains("\r\n\r\n")) {
            if (request_.size() > 16384) {
                socket_->abort();
            }
            return;
        }
        answered_ = true;
        const QByteArray versionRequest =
            "GET " + options_.VersionPath + " HTTP/1.0\r\nHost: " + options_.Host + "\r\n\r\n";
        const QByteArray packageTail =
            " " + options_.PackagePath + " HTTP/1.0\r\nHost: " + options_.Host + "\r\nUser-Agent: blah blah...\r\n\r\n";
        if (!options_.VersionPath.isEmpty() && request_ == versionRequest) {
            Log(options_, "OK version " + Escaped(request_));
            if (options_.Silent) {
                return;
            }
            holdAt_ = options_.HoldVersion ? 0 : -1;
            Send(VersionPage(), false);
        } else if (!options_.PackagePath.isEmpty() && request_ == "GET" + packageTail) {
            Log(options_, "OK package " + Escaped(request_));
            holdAt_ = options_.HoldAt;
            headerSize_ = PackageHeader().size();
            Send(PackageHeader() + options_.Package + QByteArray(options_.Extra, 'x'), true);
        } else if (!options_.PackagePath.isEmpty() && request_ == "HEAD" + packageTail) {
            Log(options_, "OK head " + Escaped(request_));
            Send(PackageHeader(), false);
        } else {
            Log(options_, "BAD " + Escaped(request_));
            Send("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false);
        }
    }

    QByteArray VersionPage() const
    {
        if (options_.HasPage) {
            return QByteArray(options_.Page).replace("{port}", port_);
        }
        return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>\r\n<head><title>" + options_.Title +
               "</title></head>\r\n<body>" + QByteArray(options_.Answer).replace("{port}", port_) +
               "</body>\r\n</html>\r\n";
    }

    QByteArray PackageHeader() const
    {
        return options_.Status +
               "\r\nContent-Type: application/octet-stream\r\nContent-Length:" + (options_.TightLength ? "" : " ") +
               (options_.Length.isEmpty() ? QByteArray::number(options_.Package.size()) : options_.Length) + "\r\n\r\n";
    }

    void Send(QByteArray reply, bool package)
    {
        reply_ = std::move(reply);
        package_ = package;
        SendNext();
    }

    void SendNext()
    {
        if (package_ && options_.CloseAt >= 0 && sent_ >= options_.CloseAt) {
            Log(options_, "CUT " + QByteArray::number(sent_));
            closing_ = true;
            socket_->disconnectFromHost();
            return;
        }
        if (holdAt_ >= 0 && sent_ >= holdAt_ && !QFile::exists(options_.ReleaseFile)) {
            if (!holding_) {
                holding_ = true;
                Log(options_, "HOLD " + QByteArray::number(sent_) +
                                  (package_ ? " " + QByteArray::number(std::max<qsizetype>(0, sent_ - headerSize_))
                                            : QByteArray()));
            }
            QTimer::singleShot(20, this, [this] { SendNext(); });
            return;
        }
        if (sent_ >= reply_.size()) {
            Log(options_, "SENT " + QByteArray::number(sent_) + " in " + QByteArray::number(pieces_) + " pieces");
            closing_ = true;
            socket_->disconnectFromHost();
            return;
        }
        qsizetype size = reply_.size() - sent_;
        if (!options_.Chunks.empty()) {
            size = std::min(size, options_.Chunks[static_cast<std::size_t>(pieces_) % options_.Chunks.size()]);
        }
        if (holdAt_ > sent_) {
            size = std::min(size, holdAt_ - sent_);
        }
        if (package_ && options_.CloseAt > sent_) {
            size = std::min(size, options_.CloseAt - sent_);
        }
        socket_->write(reply_.mid(sent_, size));
        socket_->flush();
        sent_ += size;
        ++pieces_;
        QTimer::singleShot(options_.Chunks.empty() ? 0 : options_.PaceMs, this, [this] { SendNext(); });
    }

    QTcpSocket* socket_;
    const Options& options_;
    QByteArray port_;
    QByteArray request_;
    bool answered_ = false;
    QByteArray reply_;
    bool package_ = false;
    qsizetype holdAt_ = -1; // the reply waits here until the release file exists
    bool holding_ = false;  // it has begun to wait there
    qsizetype headerSize_ = 0;
    bool closing_ = false; // the site closes the connection itself
    qsizetype sent_ = 0;
    int pieces_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QStringList valued = {"port-file",    "log",    "host",   "version-path", "title",
                                "app",          "answer", "page",   "package",      "package-path",
                                "length-style", "status", "chunks", "hold-at",      "release-file",
                                "close-at",     "extra",  "length", "answer-file",  "pace"};
    for (const QString& name : valued) {
        parser.addOption(QCommandLineOption(name, name, "value"));
    }
    parser.addOption(QCommandLineOption("silent", "never answer the version page"));
    parser.addOption(QCommandLineOption("hold-version", "answer the version page once the release file exists"));
    parser.process(application);

    Options options;
    options.LogFile = parser.value("log");
    if (parser.isSet("host")) {
        options.Host = parser.value("host").toLatin1();
    }
    options.VersionPath = parser.value("version-path").toLatin1();
    options.Title =
        parser.isSet("title") ? parser.value("title").toLatin1() : parser.value("app").toLatin1() + " version check";
    // The bytes of the file that an option names, where it is given; false when it cannot be read.
    const auto readFile = [&parser](const QString& option, QByteArray& bytes) {
        if (!parser.isSet(option)) {
            return true;
        }
        QFile file(parser.value(option));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fake_updatesite: cannot read %s\n", qPrintable(parser.value(option)));
            return false;
        }
        bytes = file.readAll();
        return true;
    };
    options.Answer = parser.value("answer").toLatin1();
    options.HasPage = parser.isSet("page");
    options.Page = parser.value("page").toLatin1();
    if (!readFile("answer-file", options.Answer) || !readFile("package", options.Package)) {
        return 2;
    }
    options.PackagePath = parser.value("package-path").toLatin1();
    options.TightLength = parser.value("length-style") == "tight";
    if (parser.isSet("status")) {
        options.Status = parser.value("status").toLatin1();
    }
    for (const QString& size : parser.value("chunks").split(',', Qt::SkipEmptyParts)) {
        options.Chunks.push_back(std::max<qsizetype>(1, size.toLongLong()));
    }
    if (parser.isSet("pace")) {
        options.PaceMs = std::max(0, parser.value("pace").toInt());
    }
    options.HoldAt = parser.isSet("hold-at") ? parser.value("hold-at").toLongLong() : -1;
    options.ReleaseFile = parser.value("release-file");
    options.CloseAt = parser.isSet("close-at") ? parser.value("close-at").toLongLong() : -1;
    options.Extra = parser.value("extra").toLongLong();
    options.Length = parser.value("length").toLatin1();
    options.Silent = parser.isSet("silent");
    options.HoldVersion = parser.isSet("hold-version");

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "fake_updatesite: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &options] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            new Connection(socket, options, server.serverPort());
        }
    });
    // The port is written last, through a rename, so a reader never sees half of it.
    const QString portFile = parser.value("port-file");
    QFile out(portFile + ".tmp");
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(server.serverPort())) <= 0) {
        return 1;
    }
    out.close();
    QFile::remove(portFile);
    if (!QFile::rename(portFile + ".tmp", portFile)) {
        return 1;
    }
    return QCoreApplication::exec();
}
