#include "appkit/DisplayCheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> SplitPlatforms(const std::string& list)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

bool IsWayland(const std::string& name)
{
    return name.rfind("wayland", 0) == 0;
}

// Joins the reasons, each said once.
std::string JoinReasons(const std::vector<std::string>& reasons)
{
    std::string joined;
    std::set<std::string> said;
    for (const std::string& reason : reasons) {
        if (said.insert(reason).second) {
            joined += (joined.empty() ? "" : "; ") + reason;
        }
    }
    return joined;
}

} // namespace

DisplayOutlook CheckDisplay(const std::vector<std::string>& arguments, const DisplaySight& sight)
{
    // Read as Qt reads them: an option may start with one dash or two, and takes the next argument as its value;
    // the last one given counts.
    std::string platform = sight.Variable("QT_QPA_PLATFORM");
    std::string chooser = platform.empty() ? "" : "QT_QPA_PLATFORM";
    std::string displayArgument;
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        if (option.starts_with("--")) {
            option.remove_prefix(1);
        }
        if (option == "-platform") {
            platform = arguments[++i];
            chooser = "-platform";
        } else if (option == "-display") {
            displayArgument = arguments[++i];
        }
    }
    if (platform.empty()) {
        // Qt's own choice.
        const std::string desktops =
            Lower(sight.Variable("XDG_CURRENT_DESKTOP") + ":" + sight.Variable("XDG_SESSION_DESKTOP"));
        const bool wayland =
            sight.Variable("XDG_SESSION_TYPE") == "wayland" || !sight.Variable("WAYLAND_DISPLAY").empty();
        platform = wayland && desktops.find("gnome") == std::string::npos ? "wayland;xcb" : "xcb";
        chooser.clear();
    }

    std::vector<std::string> reasons;
    for (const std::string& entry : SplitPlatforms(platform)) {
        const std::string name = Lower(entry.substr(0, entry.find(':')));
        if (!sight.HasPlatform(name)) {
            reasons.push_back("Qt has no platform \"" + name + "\" here");
            continue;
        }
        if (name == "xcb") {
            const bool named = !displayArgument.empty();
            const std::string display = named ? displayArgument : sight.Variable("DISPLAY");
            if (display.empty()) {
                reasons.emplace_back("DISPLAY is not set");
                continue;
            }
            const XAnswer answer = sight.OpenX(display);
            if (answer == XAnswer::Opens) {
                return {true, true, entry, ""};
            }
            reasons.push_back("the display \"" + display +
                              (named ? "\" given with -display " : "\" that DISPLAY names ") +
                              (answer == XAnswer::Silent ? "does not answer" : "cannot be opened"));
        } else if (IsWayland(name)) {
            const std::string named = sight.Variable("WAYLAND_DISPLAY");
            const std::string socket = named.empty() ? "wayland-0" : named;
            const std::string folder = sight.Variable("XDG_RUNTIME_DIR");
            if (socket.front() != '/' && folder.empty()) {
                reasons.emplace_back("XDG_RUNTIME_DIR is not set, which holds the Wayland display's socket");
                continue;
            }
            if (sight.WaylandAccepts(socket.front() == '/' ? socket : folder + "/" + socket)) {
                return {true, true, entry, ""};
            }
            reasons.push_back(named.empty() ? "no Wayland display runs (WAYLAND_DISPLAY is not set)"
                                            : "the Wayland display \"" + named +
                                                  "\" that WAYLAND_DISPLAY names cannot be opened");
        } else if (name == "offscreen" || name == "minimal") {
            return {true, false, entry,
                    "the platform \"" + entry + "\"" + (chooser.empty() ? "" : " that " + chooser + " chooses") +
                        " shows no window"};
        } else {
            // The user's own choice of a platform that this decision does not know: Qt opens it.
            return {true, true, entry, ""};
        }
    }
    std::string why = JoinReasons(reasons);
    if (!chooser.empty()) {
        why = chooser + " chooses \"" + platform + "\", and " + why;
    }
    return {false, true, "", why};
}

#ifndef _WIN32
namespace {

// A connection to an X display, made in a child process so that a display that never answers can be given up: the
// child connects and says so, and keeps the connection until its parent closes the pipe it reads.
struct XProbe {
    pid_t Child = -1;
    int Release = -1;
};

void EndProbe(XProbe& probe)
{
    if (probe.Release >= 0) {
        ::close(probe.Release);
        probe.Release = -1;
    }
    if (probe.Child > 0) {
        while (::waitpid(probe.Child, nullptr, 0) < 0 && errno == EINTR) {
        }
        probe.Child = -1;
    }
}

XAnswer ProbeX(const std::string& name, XProbe& probe)
{
    int answer[2];
    int release[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        return XAnswer::Refuses;
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return XAnswer::Refuses;
    }
    [[maybe_unused]] const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        ::close(release[1]);
        // The child ends with its parent; and where the display does not answer, by itself (also where the
        // parent was started with the alarm ignored).
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(0);
        }
#endif
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(DisplayAnswerSeconds + 2);
        int screen = 0;
        xcb_connection_t* const connection = xcb_connect(name.c_str(), &screen);
        const bool opens = connection != nullptr && xcb_connection_has_error(connection) == 0;
        ::alarm(0);
        const char said = opens ? 'y' : 'n';
        if (::write(answer[1], &said, 1) == 1 && opens) {
            char ignored = 0;
            while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
        }
        // Also a connection that failed is given back (xcb hands out a shared one for some failures, and leaves
        // that); _exit runs nothing of the parent's.
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        ::_exit(0);
    }
    ::close(answer[1]);
    ::close(release[0]);
    if (child < 0) {
        ::close(answer[0]);
        ::close(release[1]);
        return XAnswer::Refuses;
    }
    probe = {child, release[1]};
    pollfd waiting{answer[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, DisplayAnswerSeconds * 1000);
    } while (ready < 0 && errno == EINTR);
    char said = 0;
    XAnswer result = XAnswer::Silent;
    if (ready > 0) {
        ssize_t got = 0;
        do {
            got = ::read(answer[0], &said, 1);
        } while (got < 0 && errno == EINTR);
        result = got == 1 && said == 'y' ? XAnswer::Opens : XAnswer::Refuses;
    } else {
        ::kill(child, SIGKILL);
    }
    ::close(answer[0]);
    if (result != XAnswer::Opens) {
        EndProbe(probe);
    }
    return result;
}

bool WaylandSocketAccepts(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A compositor whose queue of new connections is full is there all the same.
    const bool accepts = connected == 0 || errno == EAGAIN;
    ::close(fd);
    return accepts;
}

// The keys of the platform plugins that Qt finds (in QT_QPA_PLATFORM_PLUGIN_PATH, and in "platforms" of its
// plugin folder and of QT_PLUGIN_PATH), read from their metadata without loading them; none where no plugin is
// found at all (a Qt whose platforms are built in).
std::optional<std::set<std::string>> PlatformKeys()
{
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) {
        folders << own;
    }
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        folders << path + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    std::set<std::string> keys;
    bool found = false;
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            if (meta.isEmpty()) {
                continue;
            }
            found = true;
            for (const QJsonValue& key :
                 meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray()) {
                keys.insert(Lower(key.toString().toStdString()));
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return keys;
}

} // namespace

struct DisplayCheck::Held {
    XProbe Probe;
    ~Held() { EndProbe(Probe); }
};
#else
struct DisplayCheck::Held {};
#endif

DisplayCheck::DisplayCheck(int argc, char** argv)
{
#ifdef _WIN32
    // Windows always has its desktop, and Qt chooses its platform.
#else
    held_ = std::make_unique<Held>();
    const std::vector<std::string> arguments(argv, argv + argc);
    std::optional<std::optional<std::set<std::string>>> keys;
    const DisplaySight sight{[](const char* name) {
                                 const char* value = std::getenv(name);
                                 return std::string(value != nullptr ? value : "");
                             },
                             [this](const std::string& display) {
                                 EndProbe(held_->Probe);
                                 return ProbeX(display, held_->Probe);
                             },
                             WaylandSocketAccepts,
                             [&keys](const std::string& platform) {
                                 if (!keys) {
                                     keys = PlatformKeys();
                                 }
                                 return !*keys || (*keys)->count(platform) != 0;
                             }};
    outlook_ = CheckDisplay(arguments, sight);
    if (!outlook_.Platform.empty()) {
        added_ = {"-platform", outlook_.Platform};
    }
#endif
    own_.assign(argv, argv + argc);
    SetArguments();
}

DisplayCheck::~DisplayCheck() = default;

void DisplayCheck::SetArguments()
{
    // The platform that opens goes right after the program's name, and the program's own "-platform" options (the
    // decision has weighed them) are left out. So no option of the program's own arguments that wants a value (a
    // "-platform" or "-style" given last, without one) can take the added "-platform" as its value: Qt takes the
    // platform that opens, and passes over an option left without its value.
    arguments_.clear();
    if (!own_.empty()) {
        arguments_.push_back(own_.front());
    }
    for (std::string& added : added_) {
        arguments_.push_back(added.data());
    }
    for (std::size_t i = 1; i < own_.size(); ++i) {
        const std::string_view option = own_[i];
        if (!added_.empty() && (option == "-platform" || option == "--platform")) {
            ++i; // and its value, where it has one
            continue;
        }
        arguments_.push_back(own_[i]);
    }
    argumentCount_ = static_cast<int>(arguments_.size());
    arguments_.push_back(nullptr);
}

void DisplayCheck::RunOffscreen()
{
    Release();
    added_ = {"-platform", "offscreen"};
    SetArguments();
}

void DisplayCheck::Release()
{
    held_.reset();
}

bool DisplayOpensOrSay(const char* program, const DisplayCheck& display)
{
    if (!display.Opens()) {
        std::fprintf(stderr, "%s: needs a display to show its windows, and none can be opened (%s).\n", program,
                     display.Outlook().Why.c_str());
    }
    return display.Opens();
}

std::string ShowsNoWindowLine(const char* program, const DisplayOutlook& outlook)
{
    return std::string(program) + ": " + outlook.Why +
           " to anyone, so each of its boxes goes to the error output and takes its default answer.";
}
