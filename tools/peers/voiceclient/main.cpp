// Fake voice client for tests. It shows (as a registration in the window directory of the runtime folder) the
// panel the display program drives:
//   top-level window "IVC Client" (or --title), with one child of class "wxWindowClassNR", the panel, whose
//   children are, in order: Edit "Pilot", Edit "127.0.0.1", Edit status (--status, default "CONNECTED"),
//   Edit radio 1 "251.000", Button "Disconnect", Button "Change FRQ", Edit "Guard", Edit radio 2 "124.500",
//   Button "Change FRQ".
// --layout changes that for the cases a client may show: "nopanel" puts the same controls straight under the
// window with no panel; "fiveedits" leaves radio 2's box out, so the panel has five "Edit" children.
// Every message it receives is appended to the log file (--log FILE), one line each, in arrival order:
//   "settext <control> <text>", "click <control> <control's text>", "keydown <control> <virtual key>",
//   "keyup <control> <virtual key>", "close"
// (control numbers as registered, 0 the top-level window; bytes below 0x20 in a text written as %XX).
// A close message ends the program. It prints "ready" on its standard output once registered.
// Lines on its standard input change what it shows, as the real client's own state changes would:
//   "status <text>"   the status box reads text (the rest of the line); answered with "ok" on standard output
//
// It deliberately shares no code with the programs' window directory: it writes the documented registration
// format and reads the documented datagrams itself.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Control {
    int Parent;
    std::string Class;
    std::string Text;
};

std::string Escape(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "=";
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(const std::string& field, std::string& out)
{
    if (field.empty() || field[0] != '=') {
        return false;
    }
    out.clear();
    for (std::size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        if (i + 2 >= field.size()) {
            return false;
        }
        const std::string hex = field.substr(i + 1, 2);
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) {
            return false;
        }
        out += static_cast<char>(v);
        i += 2;
    }
    return true;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto blank = text.find(' ', start);
        parts.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) {
            return parts;
        }
        start = blank + 1;
    }
}

bool ToInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoi(text);
    return true;
}

class VoiceClient {
public:
    VoiceClient(std::filesystem::path folder, std::string title, std::string logPath)
        : folder_(std::move(folder)), title_(std::move(title)), log_(logPath, std::ios::app | std::ios::binary)
    {
    }

    ~VoiceClient()
    {
        std::error_code ec;
        std::filesystem::remove(folder_ / (name_ + ".win"), ec);
        std::filesystem::remove(folder_ / (name_ + ".sock"), ec);
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    std::vector<Control> Controls;

    bool Start()
    {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || !log_) {
            return false;
        }
        for (int n = 1; n < 1000 && name_.empty(); ++n) {
            const std::string name = std::to_string(::getpid()) + "-" + std::to_string(n);
            const std::string path = (folder_ / (name + ".sock")).string();
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (path.size() >= sizeof addr.sun_path) {
                return false;
            }
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                name_ = name;
            } else if (errno != EADDRINUSE) {
                return false;
            }
        }
        return !name_.empty() && Publish();
    }

    int Fd() const { return fd_; }

    // Sets the status box's text and shows it.
    bool SetStatus(const std::string& text)
    {
        for (std::size_t i = 0, edits = 0; i < Controls.size(); ++i) {
            if (Controls[i].Class == "Edit" && ++edits == 3) {
                Controls[i].Text = text;
                return Publish();
            }
        }
        return false;
    }

    // Writes the registration to a temporary file and renames it over the old one.
    bool Publish()
    {
        std::string text = "HWIN 1\ntitle " + Escape(title_) + "\nclass " + Escape("wxWindowNR") + "\npid " +
                           std::to_string(::getpid()) + "\n";
        for (std::size_t i = 0; i < Controls.size(); ++i) {
            text += "control " + std::to_string(i + 1) + " " + std::to_string(Controls[i].Parent) + " " +
                    Escape(Controls[i].Class) + " " + Escape(Controls[i].Text) + "\n";
        }
        const auto temp = folder_ / (name_ + ".tmp");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) {
                return false;
            }
        }
        std::error_code ec;
        std::filesystem::rename(temp, folder_ / (name_ + ".win"), ec);
        return !ec;
    }

    // Returns false when the program should end.
    bool Receive()
    {
        char buffer[65536];
        for (;;) {
            const auto n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                return true;
            }
            if (!Handle(std::string(buffer, static_cast<std::size_t>(n)))) {
                return false;
            }
        }
    }

private:
    bool Handle(const std::string& datagram)
    {
        const auto f = Split(datagram);
        int control = 0;
        if (f.size() < 2 || !ToInt(f[1], control) || control > static_cast<int>(Controls.size())) {
            log_ << "bad " << Printable(datagram) << "\n" << std::flush;
            return true;
        }
        if (f[0] == "settext" && f.size() == 3) {
            std::string text;
            if (!Unescape(f[2], text)) {
                log_ << "bad " << Printable(datagram) << "\n" << std::flush;
                return true;
            }
            (control == 0 ? title_ : Controls[static_cast<std::size_t>(control - 1)].Text) = text;
            Publish();
            log_ << "settext " << control << " " << Printable(text) << "\n" << std::flush;
        } else if (f[0] == "click" && f.size() == 2) {
            const std::string text = control == 0 ? title_ : Controls[static_cast<std::size_t>(control - 1)].Text;
            log_ << "click " << control << " " << Printable(text) << "\n" << std::flush;
        } else if ((f[0] == "keydown" || f[0] == "keyup") && f.size() == 3) {
            log_ << f[0] << " " << control << " " << Printable(f[2]) << "\n" << std::flush;
        } else if (f[0] == "close") {
            log_ << "close\n" << std::flush;
            return false;
        } else {
            log_ << "bad " << Printable(datagram) << "\n" << std::flush;
        }
        return true;
    }

    std::filesystem::path folder_;
    std::string title_;
    std::ofstream log_;
    std::string name_;
    int fd_ = -1;
};

std::filesystem::path RuntimeFolder()
{
    for (const char* name : {"HALVERN_RUNTIME_DIR"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            return v;
        }
    }
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "halvern";
    }
    return std::filesystem::path("/tmp") / ("halvern-" + std::to_string(::getuid()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string title = "IVC Client";
    std::string status = "CONNECTED";
    std::string log;
    std::string layout = "full";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--title") {
            title = argv[i + 1];
        } else if (key == "--status") {
            status = argv[i + 1];
        } else if (key == "--log") {
            log = argv[i + 1];
        } else if (key == "--layout") {
            layout = argv[i + 1];
        }
    }
    if (log.empty()) {
        std::cerr
            << "usage: fake_voiceclient --log FILE [--title TEXT] [--status TEXT] [--layout full|nopanel|fiveedits]\n";
        return 2;
    }
    VoiceClient client(RuntimeFolder() / "windows", title, log);
    client.Controls = {
        {0, "wxWindowClassNR", ""}, {1, "Edit", "Pilot"},        {1, "Edit", "127.0.0.1"},    {1, "Edit", status},
        {1, "Edit", "251.000"},     {1, "Button", "Disconnect"}, {1, "Button", "Change FRQ"}, {1, "Edit", "Guard"},
        {1, "Edit", "124.500"},     {1, "Button", "Change FRQ"},
    };
    if (layout == "nopanel") {
        client.Controls.erase(client.Controls.begin());
        for (Control& control : client.Controls) {
            control.Parent = 0;
        }
    } else if (layout == "fiveedits") {
        client.Controls.erase(client.Controls.begin() + 8);
    } else if (layout != "full") {
        std::cerr << "fake_voiceclient: unknown layout " << layout << "\n";
        return 2;
    }
    if (!client.Start()) {
        std::cerr << "fake_voiceclient: cannot register its window: " << std::strerror(errno) << "\n";
        return 1;
    }
    QSocketNotifier notifier(client.Fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        if (!client.Receive()) {
            app.quit();
        }
    });
    // Commands on the standard input, one a line.
    std::string input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false); // the test closed its end; the window stays
            return;
        }
        input.append(buffer, static_cast<std::size_t>(n));
        for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (line.rfind("status ", 0) == 0 && client.SetStatus(line.substr(7))) {
                std::cout << "ok" << std::endl;
            } else {
                std::cout << "bad command" << std::endl;
            }
        }
    });
    std::cout << "ready" << std::endl;
    return app.exec();
}
