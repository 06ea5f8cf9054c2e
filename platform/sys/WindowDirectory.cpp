#include "platform/sys/WindowDirectory.h"

#include "common/AtomicFile.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxRegistrationBytes = 1 << 20;
constexpr std::size_t MaxDatagramBytes = 65536;
constexpr int MaxControls = 4096;

// ---- text fields -------------------------------------------------------------------------------------------

std::string EscapeField(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "=";
    out.reserve(text.size() + 1);
    for (unsigned char c : text) {
        if (c < 0x21 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> UnescapeField(std::string_view field)
{
    if (field.empty() || field[0] != '=') {
        return std::nullopt;
    }
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 1; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '%') {
            if (i + 2 >= field.size()) {
                return std::nullopt;
            }
            const int hi = HexDigitValue(field[i + 1]);
            const int lo = HexDigitValue(field[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> SplitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        fields.push_back(line.substr(start, end - start));
        if (blank == std::string_view::npos) {
            break;
        }
        start = blank + 1;
    }
    return fields;
}

std::optional<long> ParseDecimal(std::string_view text, long minimum, long maximum)
{
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ---- registrations -----------------------------------------------------------------------------------------

struct Registration {
    std::string Title;
    std::string ClassName;
    long ProcessId = 0;
    std::vector<WindowControl> Controls;
};

std::string Serialize(const Registration& r)
{
    std::string out = "HWIN 1\n";
    out += "title " + EscapeField(r.Title) + "\n";
    out += "class " + EscapeField(r.ClassName) + "\n";
    out += "pid " + std::to_string(r.ProcessId) + "\n";
    for (std::size_t i = 0; i < r.Controls.size(); ++i) {
        const auto& c = r.Controls[i];
        out += "control " + std::to_string(i + 1) + " " + std::to_string(c.Parent) + " " + EscapeField(c.ClassName) +
               " " + EscapeField(c.Text) + "\n";
    }
    return out;
}

std::optional<Registration> Parse(const std::string& text)
{
    Registration r;
    bool header = false;
    bool title = false;
    bool cls = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return std::nullopt; // a registration always ends with a line feed
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const auto f = SplitBlanks(line);
        if (!header) {
            if (line != "HWIN 1") {
                return std::nullopt;
            }
            header = true;
        } else if (f[0] == "title" || f[0] == "class") {
            auto t = f.size() == 2 ? UnescapeField(f[1]) : std::nullopt;
            if (!t) {
                return std::nullopt;
            }
            (f[0] == "title" ? r.Title : r.ClassName) = std::move(*t);
            (f[0] == "title" ? title : cls) = true;
        } else if (f[0] == "pid") {
            auto p = f.size() == 2 ? ParseDecimal(f[1], 1, 0x7FFFFFFF) : std::nullopt;
            if (!p) {
                return std::nullopt;
            }
            r.ProcessId = *p;
        } else if (f[0] == "control") {
            if (f.size() != 5) {
                return std::nullopt;
            }
            const auto number = ParseDecimal(f[1], 1, MaxControls);
            const auto parent = ParseDecimal(f[2], 0, MaxControls);
            auto cname = UnescapeField(f[3]);
            auto ctext = UnescapeField(f[4]);
            // Controls come numbered in order, and a parent comes before its children.
            if (!number || !parent || !cname || !ctext || *number != static_cast<long>(r.Controls.size()) + 1 ||
                *parent >= *number) {
                return std::nullopt;
            }
            r.Controls.push_back({static_cast<int>(*parent), std::move(*cname), std::move(*ctext)});
        }
        // Unknown records are skipped, so that a later format may add some.
    }
    if (!header || !title || !cls || r.ProcessId == 0) {
        return std::nullopt;
    }
    return r;
}

// "<pid>-<number>"
bool IsRegistrationName(const std::string& name)
{
    const auto dash = name.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    return ParseDecimal(std::string_view(name).substr(0, dash), 1, 0x7FFFFFFF) &&
           ParseDecimal(std::string_view(name).substr(dash + 1), 1, 0x7FFFFFFF);
}

bool ProcessAlive(long pid)
{
    if (pid <= 0) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A registration's bytes. Only a plain file counts: opening never waits (a pipe or device put in its
// place would hold the reader until someone writes), and a file larger than a registration can be is
// not read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= MaxRegistrationBytes) {
        bytes.emplace();
        std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || bytes->size() + static_cast<std::size_t>(n) > MaxRegistrationBytes) {
                if (n != 0) {
                    bytes.reset();
                }
                break;
            }
            bytes->append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

void RemoveStale(const std::filesystem::path& windows, const std::string& name)
{
    std::error_code ec;
    std::filesystem::remove(windows / (name + ".win"), ec);
    std::filesystem::remove(windows / (name + ".sock"), ec);
}

// The live registration of a window; a registration of a process that has ended is removed.
std::optional<Registration> Load(const std::filesystem::path& windows, const std::string& name)
{
    if (!IsRegistrationName(name)) {
        return std::nullopt;
    }
    const auto bytes = ReadSmallFile(windows / (name + ".win"));
    if (!bytes) {
        return std::nullopt;
    }
    auto r = Parse(*bytes);
    if (!r) {
        return std::nullopt;
    }
    if (!ProcessAlive(r->ProcessId)) {
        RemoveStale(windows, name);
        return std::nullopt;
    }
    return r;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string p = path.string();
    if (p.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    return true;
}

std::optional<WindowMessage> ParseMessage(std::string_view datagram)
{
    const auto f = SplitBlanks(datagram);
    WindowMessage m;
    const auto control = f.size() >= 2 ? ParseDecimal(f[1], 0, MaxControls) : std::nullopt;
    if (!control) {
        return std::nullopt;
    }
    m.Control = static_cast<int>(*control);
    if (f[0] == "settext" && f.size() == 3) {
        auto text = UnescapeField(f[2]);
        if (!text) {
            return std::nullopt;
        }
        m.Kind = WindowMessageKind::SetText;
        m.Text = std::move(*text);
    } else if (f[0] == "click" && f.size() == 2) {
        m.Kind = WindowMessageKind::Click;
    } else if ((f[0] == "keydown" || f[0] == "keyup") && f.size() == 3) {
        const auto vk = ParseDecimal(f[2], 1, 255);
        if (!vk) {
            return std::nullopt;
        }
        m.Kind = f[0] == "keydown" ? WindowMessageKind::KeyDown : WindowMessageKind::KeyUp;
        m.VirtualKey = static_cast<int>(*vk);
    } else if (f[0] == "close" && f.size() == 2 && m.Control == 0) {
        m.Kind = WindowMessageKind::Close;
    } else {
        return std::nullopt;
    }
    return m;
}

// ---- title patterns ----------------------------------------------------------------------------------------

struct PatternToken {
    enum Kind { Literal, AnyOne, Digit, AnyRun, Set } Type = Literal;
    char Char = 0;
    bool Negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> Ranges;

    bool Matches(unsigned char c) const
    {
        switch (Type) {
        case Literal:
            return c == static_cast<unsigned char>(Char);
        case AnyOne:
            return true;
        case Digit:
            return c >= '0' && c <= '9';
        case Set: {
            bool in = false;
            for (const auto& [lo, hi] : Ranges) {
                in = in || (c >= lo && c <= hi);
            }
            return in != Negated;
        }
        case AnyRun:
            break;
        }
        return false;
    }
};

std::optional<std::vector<PatternToken>> ParsePattern(const std::string& pattern)
{
    std::vector<PatternToken> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        PatternToken t;
        const char c = pattern[i];
        if (c == '?') {
            t.Type = PatternToken::AnyOne;
        } else if (c == '#') {
            t.Type = PatternToken::Digit;
        } else if (c == '*') {
            t.Type = PatternToken::AnyRun;
        } else if (c == '[') {
            const auto close = pattern.find(']', i + 1);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            std::string body = pattern.substr(i + 1, close - i - 1);
            i = close;
            if (body.empty()) {
                continue; // "[]" stands for nothing
            }
            t.Type = PatternToken::Set;
            std::size_t k = 0;
            if (body[0] == '!') {
                t.Negated = true;
                k = 1;
            }
            while (k < body.size()) {
                const auto lo = static_cast<unsigned char>(body[k]);
                if (k + 2 < body.size() && body[k + 1] == '-') {
                    const auto hi = static_cast<unsigned char>(body[k + 2]);
                    if (hi < lo) {
                        return std::nullopt;
                    }
                    t.Ranges.emplace_back(lo, hi);
                    k += 3;
                } else {
                    t.Ranges.emplace_back(lo, lo);
                    ++k;
                }
            }
        } else {
            t.Char = c;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

} // namespace

// ---- free functions ----------------------------------------------------------------------------------------

Result<std::filesystem::path> RuntimeFolder()
{
    std::error_code ec;
    auto fromEnv = [&](const char* name) -> std::optional<std::filesystem::path> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::filesystem::path(value);
    };
    if (auto dir = fromEnv("HALVERN_RUNTIME_DIR")) {
        std::filesystem::create_directories(*dir, ec);
        if (!std::filesystem::is_directory(*dir)) {
            return Result<std::filesystem::path>::Fail("The runtime folder " + dir->string() + " cannot be created.");
        }
        return *dir;
    }
    if (auto dir = fromEnv("XDG_RUNTIME_DIR")) {
        const auto ours = *dir / "halvern";
        ::mkdir(ours.c_str(), 0700);
        if (std::filesystem::is_directory(ours)) {
            return ours;
        }
    }
    const auto tmp = std::filesystem::path("/tmp") / ("halvern-" + std::to_string(::getuid()));
    ::mkdir(tmp.c_str(), 0700);
    struct stat st {};
    // A folder in /tmp may have been made by someone else: use it only when it is ours and closed to others.
    if (::lstat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        return Result<std::filesystem::path>::Fail("The runtime folder " + tmp.string() +
                                                   " is not a private folder of this user.");
    }
    return tmp;
}

bool TitleMatchesPattern(const std::string& title, const std::string& pattern)
{
    const auto tokens = ParsePattern(pattern);
    if (!tokens) {
        return false;
    }
    // can[j]: the title read so far matches the first j tokens. A run ("*") may take nothing, so it also
    // matches wherever the tokens before it do.
    const auto& t = *tokens;
    const std::size_t n = t.size();
    std::vector<char> can(n + 1, 0);
    can[0] = 1;
    for (std::size_t j = 1; j <= n; ++j) {
        can[j] = t[j - 1].Type == PatternToken::AnyRun && can[j - 1];
    }
    for (unsigned char c : title) {
        std::vector<char> next(n + 1, 0);
        for (std::size_t j = 1; j <= n; ++j) {
            if (t[j - 1].Type == PatternToken::AnyRun) {
                next[j] = can[j] || next[j - 1];
            } else {
                next[j] = can[j - 1] && t[j - 1].Matches(c);
            }
        }
        can = std::move(next);
    }
    return can[n] != 0;
}

// ---- WindowDirectory ---------------------------------------------------------------------------------------

WindowHandle WindowDirectory::FindWindow(const std::string& title)
{
    for (const auto& w : TopLevelWindows()) {
        if (Text(w) == title) {
            return w;
        }
    }
    return {};
}

WindowHandle WindowDirectory::FindWindowMatching(const std::string& pattern)
{
    for (const auto& w : TopLevelWindows()) {
        const auto title = Text(w);
        if (title && TitleMatchesPattern(*title, pattern)) {
            return w;
        }
    }
    return {};
}

WindowHandle WindowDirectory::Child(const WindowHandle& parent, const std::string& className, int index)
{
    const auto children = Children(parent, className);
    if (index < 1 || index > static_cast<int>(children.size())) {
        return {};
    }
    return children[static_cast<std::size_t>(index - 1)];
}

// ---- FileWindowDirectory -----------------------------------------------------------------------------------

FileWindowDirectory::FileWindowDirectory(std::filesystem::path folder) : windows_(std::move(folder) / "windows") {}

Result<std::unique_ptr<FileWindowDirectory>> FileWindowDirectory::Open()
{
    auto folder = RuntimeFolder();
    if (!folder) {
        return Result<std::unique_ptr<FileWindowDirectory>>::Fail(folder.Error());
    }
    return std::make_unique<FileWindowDirectory>(*folder);
}

std::vector<WindowHandle> FileWindowDirectory::TopLevelWindows()
{
    struct Entry {
        std::filesystem::file_time_type Created;
        std::string Name;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(windows_, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() != ".win") {
            continue;
        }
        const std::string name = path.stem().string();
        if (!Load(windows_, name)) {
            continue;
        }
        // The socket is made once when the window registers, so its time orders the windows.
        std::error_code tec;
        const auto created = std::filesystem::last_write_time(windows_ / (name + ".sock"), tec);
        if (tec) {
            continue;
        }
        entries.push_back({created, name});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.Created != b.Created ? a.Created < b.Created : a.Name < b.Name;
    });
    std::vector<WindowHandle> out;
    for (auto& e : entries) {
        out.push_back({std::move(e.Name), 0});
    }
    return out;
}

std::vector<WindowHandle> FileWindowDirectory::Children(const WindowHandle& parent, const std::string& className)
{
    std::vector<WindowHandle> out;
    const auto r = Load(windows_, parent.Window);
    if (!r || parent.Control < 0 || parent.Control > static_cast<int>(r->Controls.size())) {
        return out;
    }
    for (std::size_t i = 0; i < r->Controls.size(); ++i) {
        const auto& c = r->Controls[i];
        if (c.Parent == parent.Control && EqualsNoCase(c.ClassName, className)) {
            out.push_back({parent.Window, static_cast<int>(i + 1)});
        }
    }
    return out;
}

std::optional<std::string> FileWindowDirectory::Text(const WindowHandle& window)
{
    const auto r = Load(windows_, window.Window);
    if (!r || window.Control < 0 || window.Control > static_cast<int>(r->Controls.size())) {
        return std::nullopt;
    }
    return window.Control == 0 ? r->Title : r->Controls[static_cast<std::size_t>(window.Control - 1)].Text;
}

long FileWindowDirectory::ProcessId(const WindowHandle& window)
{
    const auto r = Load(windows_, window.Window);
    return r ? r->ProcessId : 0;
}

bool FileWindowDirectory::Send(const WindowHandle& window, const std::string& datagram)
{
    const auto r = Load(windows_, window.Window);
    if (!r || window.Control < 0 || window.Control > static_cast<int>(r->Controls.size()) ||
        datagram.size() > MaxDatagramBytes) {
        return false;
    }
    sockaddr_un address{};
    if (!FillAddress(windows_ / (window.Window + ".sock"), address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const auto sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (sent < 0 && (error == ECONNREFUSED || error == ENOENT) && !ProcessAlive(r->ProcessId)) {
        RemoveStale(windows_, window.Window);
    }
    return sent == static_cast<ssize_t>(datagram.size());
}

bool FileWindowDirectory::SetText(const WindowHandle& window, const std::string& text)
{
    return Send(window, "settext " + std::to_string(window.Control) + " " + EscapeField(text));
}

bool FileWindowDirectory::Click(const WindowHandle& window)
{
    return Send(window, "click " + std::to_string(window.Control));
}

bool FileWindowDirectory::SendKey(const WindowHandle& window, int virtualKey, bool down)
{
    if (virtualKey < 1 || virtualKey > 255) {
        return false;
    }
    return Send(window, std::string(down ? "keydown " : "keyup ") + std::to_string(window.Control) + " " +
                            std::to_string(virtualKey));
}

bool FileWindowDirectory::Close(const WindowHandle& window)
{
    if (window.Control != 0) {
        return false;
    }
    return Send(window, "close 0");
}

std::string ProcessName(long processId)
{
    if (processId <= 0) {
        return {};
    }
    std::FILE* file = std::fopen(("/proc/" + std::to_string(processId) + "/comm").c_str(), "r");
    if (file == nullptr) {
        return {};
    }
    std::array<char, 64> buffer{};
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size() - 1, file);
    std::fclose(file);
    std::string name(buffer.data(), n);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

bool ProcessExists(long processId)
{
    std::error_code ec;
    return processId > 0 && std::filesystem::exists("/proc/" + std::to_string(processId), ec);
}

bool ProcessRunsProgram(long processId, const std::filesystem::path& program)
{
    if (processId <= 0 || program.empty()) {
        return false;
    }
    // The link leads to the file the process runs; equivalent compares files, not names.
    std::error_code ec;
    return std::filesystem::equivalent("/proc/" + std::to_string(processId) + "/exe", program, ec) && !ec;
}

// ---- WindowRegistration ------------------------------------------------------------------------------------

Result<std::unique_ptr<WindowRegistration>> WindowRegistration::Create(const std::filesystem::path& runtimeFolder,
                                                                       std::string title, std::string className,
                                                                       std::vector<WindowControl> controls)
{
    using R = Result<std::unique_ptr<WindowRegistration>>;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].Parent < 0 || controls[i].Parent > static_cast<int>(i)) {
            return R::Fail("A control's parent must be registered before it.");
        }
    }
    if (controls.size() > static_cast<std::size_t>(MaxControls)) {
        return R::Fail("Too many controls for one window.");
    }
    const auto windows = runtimeFolder / "windows";
    std::error_code ec;
    std::filesystem::create_directories(windows, ec);
    ::chmod(windows.c_str(), 0700);
    if (!std::filesystem::is_directory(windows)) {
        return R::Fail("The window folder " + windows.string() + " cannot be created.");
    }
    std::unique_ptr<WindowRegistration> reg(new WindowRegistration);
    reg->folder_ = windows;
    reg->title_ = std::move(title);
    reg->className_ = std::move(className);
    reg->controls_ = std::move(controls);
    reg->fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (reg->fd_ < 0) {
        return R::Fail(std::string("Cannot open a window socket: ") + std::strerror(errno));
    }
    // Every datagram then comes with its sender's credentials, filled in by the system: the owner can tell who
    // asked it (to close, say). Without them it still works, with the sender unknown.
    const int passCredentials = 1;
    (void)::setsockopt(reg->fd_, SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
    const std::string pid = std::to_string(::getpid());
    for (int n = 1; n < 100000 && reg->name_.empty(); ++n) {
        const std::string name = pid + "-" + std::to_string(n);
        sockaddr_un address{};
        if (!FillAddress(windows / (name + ".sock"), address)) {
            return R::Fail("The window folder path " + windows.string() + " is too long for a socket.");
        }
        if (::bind(reg->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            reg->name_ = name;
        } else if (errno != EADDRINUSE) {
            return R::Fail("Cannot bind the window socket in " + windows.string() + ": " + std::strerror(errno));
        }
    }
    if (reg->name_.empty()) {
        return R::Fail("No free window name in " + windows.string() + ".");
    }
    ::chmod((windows / (reg->name_ + ".sock")).c_str(), 0600);
    if (auto written = reg->Write(); !written) {
        return R::Fail(written.Error());
    }
    return reg;
}

WindowRegistration::~WindowRegistration()
{
    std::error_code ec;
    if (!name_.empty()) {
        std::filesystem::remove(folder_ / (name_ + ".win"), ec);
        std::filesystem::remove(folder_ / (name_ + ".sock"), ec);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Status WindowRegistration::Write() const
{
    Registration r{title_, className_, static_cast<long>(::getpid()), controls_};
    return WriteFileAtomic(folder_ / (name_ + ".win"), Serialize(r));
}

Result<int> WindowRegistration::AddControl(WindowControl control)
{
    if (control.Parent < 0 || control.Parent > ControlCount() || ControlCount() >= MaxControls) {
        return Result<int>::Fail("The control's parent does not exist.");
    }
    controls_.push_back(std::move(control));
    if (auto written = Write(); !written) {
        controls_.pop_back();
        return Result<int>::Fail(written.Error());
    }
    return ControlCount();
}

Status WindowRegistration::SetText(int control, const std::string& text)
{
    if (control < 0 || control > ControlCount()) {
        return Status::Fail("No control " + std::to_string(control) + ".");
    }
    std::string& target = control == 0 ? title_ : controls_[static_cast<std::size_t>(control - 1)].Text;
    if (target == text) {
        return {};
    }
    std::string old = std::exchange(target, text);
    auto written = Write();
    if (!written) {
        target = std::move(old);
    }
    return written;
}

std::optional<std::string> WindowRegistration::Text(int control) const
{
    if (control < 0 || control > ControlCount()) {
        return std::nullopt;
    }
    return control == 0 ? title_ : controls_[static_cast<std::size_t>(control - 1)].Text;
}

std::vector<WindowMessage> WindowRegistration::ReceiveMessages()
{
    std::vector<WindowMessage> out;
    std::vector<char> buffer(MaxDatagramBytes);
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const auto n = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (static_cast<std::size_t>(n) > buffer.size()) {
            continue; // cut short: not a message of ours
        }
        auto m = ParseMessage(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!m || m->Control > ControlCount()) {
            continue;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred sender{};
                std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
                m->SenderProcessId = sender.pid;
            }
        }
        if (m->Kind == WindowMessageKind::SetText) {
            SetText(m->Control, m->Text);
        }
        out.push_back(std::move(*m));
    }
    return out;
}

// ---- FakeWindowDirectory -----------------------------------------------------------------------------------

FakeWindowDirectory::Window* FakeWindowDirectory::Find(const WindowHandle& handle)
{
    for (auto& w : windows_) {
        if (w.Name == handle.Window) {
            if (handle.Control < 0 || handle.Control > static_cast<int>(w.Controls.size())) {
                return nullptr;
            }
            return &w;
        }
    }
    return nullptr;
}

WindowHandle FakeWindowDirectory::AddWindow(const std::string& title, const std::string& className, long processId)
{
    windows_.push_back({"fake-" + std::to_string(next_++), title, className, processId, {}});
    return {windows_.back().Name, 0};
}

WindowHandle FakeWindowDirectory::AddControl(const WindowHandle& parent, const std::string& className,
                                             const std::string& text)
{
    Window* w = Find(parent);
    if (w == nullptr) {
        return {};
    }
    w->Controls.push_back({parent.Control, className, text});
    return {w->Name, static_cast<int>(w->Controls.size())};
}

void FakeWindowDirectory::RemoveWindow(const WindowHandle& window)
{
    std::erase_if(windows_, [&](const Window& w) { return w.Name == window.Window; });
}

std::vector<WindowHandle> FakeWindowDirectory::TopLevelWindows()
{
    std::vector<WindowHandle> out;
    for (const auto& w : windows_) {
        out.push_back({w.Name, 0});
    }
    return out;
}

std::vector<WindowHandle> FakeWindowDirectory::Children(const WindowHandle& parent, const std::string& className)
{
    std::vector<WindowHandle> out;
    const Window* w = Find(parent);
    if (w == nullptr) {
        return out;
    }
    for (std::size_t i = 0; i < w->Controls.size(); ++i) {
        if (w->Controls[i].Parent == parent.Control && EqualsNoCase(w->Controls[i].ClassName, className)) {
            out.push_back({w->Name, static_cast<int>(i + 1)});
        }
    }
    return out;
}

std::optional<std::string> FakeWindowDirectory::Text(const WindowHandle& window)
{
    const Window* w = Find(window);
    if (w == nullptr) {
        return std::nullopt;
    }
    return window.Control == 0 ? w->Title : w->Controls[static_cast<std::size_t>(window.Control - 1)].Text;
}

long FakeWindowDirectory::ProcessId(const WindowHandle& window)
{
    const Window* w = Find(window);
    return w == nullptr ? 0 : w->ProcessId;
}

bool FakeWindowDirectory::Record(const WindowHandle& target, WindowMessage message)
{
    Window* w = Find(target);
    if (w == nullptr) {
        return false;
    }
    message.Control = target.Control;
    if (message.Kind == WindowMessageKind::SetText) {
        (target.Control == 0 ? w->Title : w->Controls[static_cast<std::size_t>(target.Control - 1)].Text) =
            message.Text;
    }
    sent_.push_back({target, std::move(message)});
    return true;
}

bool FakeWindowDirectory::SetText(const WindowHandle& window, const std::string& text)
{
    return Record(window, {WindowMessageKind::SetText, 0, text, 0});
}

bool FakeWindowDirectory::Click(const WindowHandle& window)
{
    return Record(window, {WindowMessageKind::Click, 0, {}, 0});
}

bool FakeWindowDirectory::SendKey(const WindowHandle& window, int virtualKey, bool down)
{
    return Record(window, {down ? WindowMessageKind::KeyDown : WindowMessageKind::KeyUp, 0, {}, virtualKey});
}

bool FakeWindowDirectory::Close(const WindowHandle& window)
{
    if (window.Control != 0) {
        return false;
    }
    return Record(window, {WindowMessageKind::Close, 0, {}, 0});
}
