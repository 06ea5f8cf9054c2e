// Fake validator player for demos and tests. It speaks the validator protocol from its documented form
// and shares no code with the server:
//   messages are a six-letter word, the data and one NUL byte; fields inside the data are separated by
//   character 30.
// On connecting it sends VALIDR with its side digit and callsign. Once the server answers VALCID it
// reports its position (F4LOCA: side digit, then three 12-character numbers: feet north, feet east,
// altitude) every --interval milliseconds, moving along --heading at --speed knots (turning --turn degrees
// per report, which flies an orbit; --clock F sends the reports F times as often, each still standing for
// --interval of the track, so that hours of the track pass in minutes), and with --setup N it
// asks for the setup list and for setup N. Each setup it receives (VLRDIM, VLSADD..., VLDONE), and each
// FRCVAL N that makes it fetch setup N, is "verified": the check lines named by --fail are reported as
// failed (ERRRDM, ERRADD, ERRDON, VERNOK), otherwise it sends VERFOK. With --cfg FILE a CONFIG line
// (CONFIG, key, value) fails too unless FILE, the player's configuration file, sets that key to that value:
// a line "set NAME VALUE" ("set" in any case and one space at the start, the name up to the next space,
// the rest before any "//" with spaces and tabs removed at both ends as the value). An FRCVAL that arrives while a
// setup is still coming is answered with TOOLAT. --list asks for the player list after registering.
// After --count reports (0: no limit) it sends VALEND and ends; DISCON or a closed connection end it too.
// Every received message is printed on standard output (and appended to --log FILE), one line each,
// bytes below 0x20 written as <XX>.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char Sep = '\x1e';
constexpr double FeetPerNauticalMile = 6076.12;
constexpr double Pi = 3.14159265358979;

std::string Printable(const std::string& message)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : message) {
        if (c < 0x20) {
            out += '<';
            out += hex[c >> 4];
            out += hex[c & 15];
            out += '>';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A number in a 12-character slice, right-aligned, with "." as decimal point whatever the locale.
std::string Slice(double value)
{
    std::string text = QString::number(value, 'f', 1).toStdString();
    if (text.size() > 12) {
        text = QString::number(std::round(value), 'f', 0).toStdString().substr(0, 12);
    }
    return std::string(12 - text.size(), ' ') + text;
}

struct Options {
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 5555;
    char Side = '1';
    std::string Callsign = "Viper";
    int IntervalMs = 1000;
    double Clock = 1.0;
    double NorthFt = 1600000;
    double EastFt = 1600000;
    double AltitudeFt = 20000;
    double HeadingDeg = 90;
    double TurnDeg = 0;
    double SpeedKnots = 420;
    int Count = 0;
    int Setup = 0;
    bool List = false;
    std::set<int> Fail;
    QString Log;
    QString Cfg;
};

class FakeValidator : public QObject {
public:
    explicit FakeValidator(Options options) : options_(std::move(options))
    {
        if (!options_.Log.isEmpty()) {
            log_.setFileName(options_.Log);
            if (!log_.open(QIODevice::WriteOnly | QIODevice::Append)) {
                std::fprintf(stderr, "cannot open the log %s\n", qPrintable(options_.Log));
            }
        }
        connect(&socket_, &QTcpSocket::connected, this,
                [this] { Send("VALIDR", std::string(1, options_.Side) + options_.Callsign); });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
        connect(&socket_, &QTcpSocket::disconnected, this, [] { QCoreApplication::exit(0); });
        connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            std::fprintf(stderr, "connection: %s\n", qPrintable(socket_.errorString()));
            QCoreApplication::exit(1);
        });
        connect(&track_, &QTimer::timeout, this, [this] { Report(); });
    }

    void Start() { socket_.connectToHost(options_.Host, options_.Port); }

private:
    void Send(const std::string& word, const std::string& data)
    {
        std::string bytes = word + data;
        bytes.push_back('\0');
        socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    void Read()
    {
        const QByteArray bytes = socket_.readAll();
        buffer_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::vector<std::string> messages;
        for (std::size_t nul = buffer_.find('\0'); nul != std::string::npos; nul = buffer_.find('\0')) {
            messages.push_back(buffer_.substr(0, nul));
            buffer_.erase(0, nul + 1);
        }
        for (const std::string& message : messages) {
            Handle(message);
        }
    }

    void Handle(const std::string& message)
    {
        const std::string line = Printable(message) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        if (log_.isOpen()) {
            log_.write(line.data(), static_cast<qint64>(line.size()));
            log_.flush();
        }
        const std::string word = message.substr(0, 6);
        const std::string data = message.size() > 6 ? message.substr(6) : std::string();
        if (word == "VALCID") {
            track_.start(std::max(1, static_cast<int>(std::lround(options_.IntervalMs / options_.Clock))));
            if (options_.Setup > 0) {
                Send("GETVLA", "");
                Fetch(options_.Setup);
            }
            if (options_.List) {
                Send("GETLST", std::string(1, options_.Side));
            }
        } else if (word == "FRCVAL") {
            if (fetching_) {
                Send("TOOLAT", "");
            } else {
                Fetch(std::atoi(data.c_str()));
            }
        } else if (word == "VLSADD") {
            const std::size_t sep = data.find(Sep);
            lines_.emplace_back(std::atoi(data.c_str()),
                                sep == std::string::npos ? std::string() : data.substr(sep + 1));
        } else if (word == "VLDONE") {
            fetching_ = false;
            Verify();
        } else if (word == "DISCON") {
            QCoreApplication::exit(0);
        }
    }

    void Fetch(int setup)
    {
        fetching_ = true;
        lines_.clear();
        Send("GETVLO", std::to_string(setup));
    }

    void Verify()
    {
        std::vector<int> failed;
        for (const auto& [line, text] : lines_) {
            if (options_.Fail.count(line) != 0 || !ConfigHolds(text)) {
                failed.push_back(line);
            }
        }
        if (failed.empty()) {
            Send("VERFOK", "");
            return;
        }
        Send("ERRRDM", std::to_string(failed.size()));
        for (std::size_t j = 0; j < failed.size(); ++j) {
            Send("ERRADD", std::to_string(j + 1) + Sep + std::to_string(failed[j]));
        }
        Send("ERRDON", "");
        Send("VERNOK", "");
    }

    // False only for a CONFIG line that the --cfg file does not hold.
    bool ConfigHolds(const std::string& checkLine) const
    {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t end = checkLine.find(Sep, start);
            fields.push_back(checkLine.substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        if (options_.Cfg.isEmpty() || fields[0] != "CONFIG") {
            return true;
        }
        if (fields.size() != 3) {
            return false;
        }
        QFile file(options_.Cfg);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray& raw : file.readAll().split('\n')) {
            std::string line = raw.toStdString();
            line = line.substr(0, line.find("//"));
            if (line.size() < 4 || QByteArray::fromStdString(line.substr(0, 4)).toLower() != "set ") {
                continue;
            }
            const std::size_t blank = line.find(' ', 4);
            if (blank == std::string::npos) {
                continue;
            }
            const std::string name = line.substr(4, blank - 4);
            const std::size_t first = line.find_first_not_of(" \t\r", blank + 1);
            const std::size_t last = line.find_last_not_of(" \t\r");
            const std::string value = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
            if (name == fields[1] && value == fields[2]) {
                return true;
            }
        }
        return false;
    }

    void Report()
    {
        const double seconds = options_.IntervalMs / 1000.0;
        const double feet = options_.SpeedKnots * FeetPerNauticalMile / 3600.0 * seconds;
        const double heading = options_.HeadingDeg * Pi / 180.0;
        options_.NorthFt += feet * std::cos(heading);
        options_.EastFt += feet * std::sin(heading);
        options_.HeadingDeg = std::fmod(options_.HeadingDeg + options_.TurnDeg + 360.0, 360.0);
        Send("F4LOCA", std::string(1, options_.Side) + Slice(options_.NorthFt) + Slice(options_.EastFt) +
                           Slice(options_.AltitudeFt));
        ++reports_;
        if (options_.Count > 0 && reports_ >= options_.Count) {
            track_.stop();
            Send("VALEND", "");
            socket_.disconnectFromHost();
        }
    }

    Options options_;
    QTcpSocket socket_;
    QTimer track_;
    QFile log_;
    std::string buffer_;
    std::vector<std::pair<int, std::string>> lines_;
    bool fetching_ = false;
    int reports_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake validator player"));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("address"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Validator port."), QStringLiteral("port"),
                                  QStringLiteral("5555"));
    const QCommandLineOption side(QStringLiteral("side"), QStringLiteral("0 both, 1 blue, 2 red."),
                                  QStringLiteral("digit"), QStringLiteral("1"));
    const QCommandLineOption callsign(QStringLiteral("callsign"), QStringLiteral("Callsign."), QStringLiteral("name"),
                                      QStringLiteral("Viper"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between reports."),
                                      QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption clock(QStringLiteral("clock"),
                                   QStringLiteral("How many times faster than real time the track is flown."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption north(QStringLiteral("north"), QStringLiteral("Start, feet north."),
                                   QStringLiteral("feet"), QStringLiteral("1600000"));
    const QCommandLineOption east(QStringLiteral("east"), QStringLiteral("Start, feet east."), QStringLiteral("feet"),
                                  QStringLiteral("1600000"));
    const QCommandLineOption altitude(QStringLiteral("altitude"), QStringLiteral("Altitude value in feet."),
                                      QStringLiteral("feet"), QStringLiteral("20000"));
    const QCommandLineOption heading(QStringLiteral("heading"), QStringLiteral("Track in degrees from north."),
                                     QStringLiteral("degrees"), QStringLiteral("90"));
    const QCommandLineOption turn(QStringLiteral("turn"),
                                  QStringLiteral("Degrees the track turns per report (0: straight; an orbit else)."),
                                  QStringLiteral("degrees"), QStringLiteral("0"));
    const QCommandLineOption speed(QStringLiteral("speed"), QStringLiteral("Ground speed in knots."),
                                   QStringLiteral("knots"), QStringLiteral("420"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Reports before leaving (0: no limit)."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption setup(QStringLiteral("setup"), QStringLiteral("Setup to fetch and verify at once."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Check lines that fail, e.g. 2,4."),
                                  QStringLiteral("lines"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Ask for the player list."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append received messages to this file."),
                                 QStringLiteral("file"));
    const QCommandLineOption cfg(QStringLiteral("cfg"),
                                 QStringLiteral("The player's configuration file that CONFIG lines are checked in."),
                                 QStringLiteral("file"));
    parser.addOptions({host, port, side, callsign, interval, clock, north, east, altitude, heading, turn, speed, count,
                       setup, fail, list, log, cfg});
    parser.process(app);

    Options o;
    o.Host = parser.value(host);
    o.Port = static_cast<quint16>(parser.value(port).toUInt());
    const QString sideText = parser.value(side);
    o.Side = sideText.isEmpty() ? '1' : sideText.at(0).toLatin1();
    o.Callsign = parser.value(callsign).toLatin1().toStdString();
    o.IntervalMs = std::max(10, parser.value(interval).toInt());
    o.Clock = std::max(1.0, parser.value(clock).toDouble());
    o.NorthFt = parser.value(north).toDouble();
    o.EastFt = parser.value(east).toDouble();
    o.AltitudeFt = parser.value(altitude).toDouble();
    o.HeadingDeg = parser.value(heading).toDouble();
    o.TurnDeg = parser.value(turn).toDouble();
    o.SpeedKnots = parser.value(speed).toDouble();
    o.Count = parser.value(count).toInt();
    o.Setup = parser.value(setup).toInt();
    o.List = parser.isSet(list);
    for (const QString& item : parser.value(fail).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        o.Fail.insert(item.trimmed().toInt());
    }
    o.Log = parser.value(log);
    o.Cfg = parser.value(cfg);

    FakeValidator validator(o);
    validator.Start();
    return QCoreApplication::exec();
}
