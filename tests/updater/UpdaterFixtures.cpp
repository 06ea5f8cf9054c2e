/*
 * Supports the updater tests in two ways: it runs programs under controlled conditions, and it
 * reads back what they leave in files or on screen. UpdateSite and the process it starts talk
 * through two files in the test's home: a port file that tells when the site listens, and a log
 * that the query methods read afresh on each call. OpenHold stops another process inside an open;
 * its kernel events are answered from Qt's event loop, so a test must keep that loop running until
 * Release().
 */
#include "tests/updater/UpdaterFixtures.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

QString BuiltProgram(const char* name)
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    return QString::fromUtf8(bin != nullptr ? bin : ".") + "/" + name;
}

QProcessEnvironment OffscreenUpdaterEnvironment(const TempHome& home, const OffscreenStart& how)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : ChoosingVariables) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HALVERN_HOME", QString::fromStdString(home.Path().string()));
    environment.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(home.RuntimeDir().string()));
    // Removed even when the tester's own session set it, so that RuntimeFolder = false really
    // leaves it unset.
    environment.remove("XDG_RUNTIME_DIR");
    if (how.RuntimeFolder) {
        const std::filesystem::path session = home.Path() / "session";
        std::filesystem::create_directories(session);
        // Qt warns about a runtime folder that others can access, so the permissions are cut to
        // the owner's.
        std::filesystem::permissions(session, std::filesystem::perms::owner_all);
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(session.string()));
    }
    if (how.Person) {
        environment.insert("HALVERN_PROMPTER",
                           QString::fromStdString("log:" + (home.Path() / "prompter.log").string()));
    }
    return environment;
}

bool StartOffscreenUpdater(QProcess& updater, const TempHome& home, const OffscreenStart& how)
{
    updater.setProcessEnvironment(OffscreenUpdaterEnvironment(home, how));
    updater.setWorkingDirectory(QString::fromStdString(home.Path().string()));
    if (how.HangUpIgnored) {
        // The modifier runs in the child between fork and exec; an ignored signal stays ignored
        // across exec, while a handler would not survive it.
        updater.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    }
    updater.start(BuiltProgram("pellwick"), how.Arguments);
    return updater.waitForStarted(HangMs());
}

std::string Noise(std::size_t size, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes with every
    // library; the cast keeps the low eight bits of each number.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "Update.log" || name == "UpdateTemp") {
            continue;
        }
        // Tested before the open, which would follow the link and read the whole program behind
        // it.
        if (entry.is_symlink()) {
            files[name] = "<link>";
            continue;
        }
        std::FILE* in = std::fopen(entry.path().c_str(), "rb");
        std::string bytes;
        // A block at a time: the folders hold files of many megabytes.
        char block[65536];
        for (std::size_t got; in != nullptr && (got = std::fread(block, 1, sizeof block, in)) > 0;) {
            bytes.append(block, got);
        }
        if (in != nullptr) {
            std::fclose(in);
        }
        // A file that cannot be opened still gets its entry, with empty bytes.
        files[name] = bytes;
    }
    return files;
}

std::vector<std::string> ListedNames(const std::string& list)
{
    std::vector<std::string> names;
    // For "b.txt, c.txt" the first comma is at 5 and the next name starts at 7; no further comma
    // is found, so min() ends that name at 12, and at = 14 ends the loop. An empty list gives one
    // empty name.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(", ", at), list.size());
        names.push_back(list.substr(at, comma - at));
        at = comma + 2;
    }
    return names;
}

QRect PaintedArea(const QImage& shot)
{
    QRect area;
    // Sampling every second pixel quarters the work, but the right and bottom edges can come out
    // one pixel short: columns 0 to 99 give a right edge of 98.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            if (qGray(shot.pixel(x, y)) > 40) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

int DarkIn(const QImage& shot, const QRect& area)
{
    int dark = 0;
    // QRect's bottom() and right() are the last pixels inside, hence <=; an empty area counts 0.
    // The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(shot.pixel(x, y)) < 90 ? 1 : 0;
        }
    }
    return dark;
}

UpdateSite::~UpdateSite()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(HangMs());
    }
}

bool UpdateSite::Start(const QStringList& options)
{
    const QString portFile = QString::fromStdString((home_.Path() / (name_ + ".port")).string());
    // A port file left by an earlier start would end the wait below at once and give an old port.
    QFile::remove(portFile);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(BuiltProgram("fake_updatesite"),
                   QStringList{"--port-file", portFile, "--log",
                               QString::fromStdString((home_.Path() / (name_ + ".log")).string())} +
                       options);
    if (!process_.waitForStarted(HangMs())) {
        return false;
    }
    QDeadlineTimer deadline(HangMs());
    // Also ends when the process exits, so that a site that fails early does not cost the full
    // wait. atoi then gives 0 for text without a number, which counts as a failed start.
    while (!QFile::exists(portFile) && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTest::qWait(10);
    }
    port_ = std::atoi(home_.ReadFile(name_ + ".port").c_str());
    return port_ > 0;
}

std::vector<std::string> UpdateSite::Log() const
{
    std::vector<std::string> lines;
    std::istringstream in(home_.ReadFile(name_ + ".log"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> UpdateSite::Requests() const
{
    std::vector<std::string> requests;
    for (std::string& line : Log()) {
        if (line.rfind("OK ", 0) == 0 || line.rfind("BAD ", 0) == 0) {
            requests.push_back(std::move(line));
        }
    }
    return requests;
}

bool UpdateSite::HoldsWhatWasSentIn(const std::filesystem::path& download) const
{
    for (const std::string& line : Log()) {
        // "HOLD <sent> <of the file>"
        const std::size_t file = line.rfind(' ');
        // The space after HOLD is at 4, so a last space beyond it proves that both numbers are
        // there. "HOLD 1000 5000" compares the file's size with 5000; the first such line decides.
        // A missing download yields the largest uintmax_t and so does not match.
        if (line.starts_with("HOLD ") && file > 4) {
            std::error_code ec;
            return std::filesystem::file_size(download, ec) == std::strtoumax(line.c_str() + file + 1, nullptr, 10);
        }
    }
    return false;
}

OpenHold::OpenHold(const std::filesystem::path& folder, std::string prefix) : prefix_(std::move(prefix))
{
    // Permission events need a content class, and FAN_NONBLOCK lets the read loop in Take() end
    // once the queue is empty.
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
    if (fd_ < 0) {
        problem_ = std::string("no fanotify: ") + std::strerror(errno);
        return;
    }
    if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
        problem_ = std::string("the folder cannot be watched: ") + std::strerror(errno);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Take(); });
}

OpenHold::~OpenHold()
{
    Release();
}

void OpenHold::Release()
{
    // The notifier goes first, since it must not watch a closed descriptor. held_ stays set, so
    // Held() still names the file afterwards, and a second call does nothing.
    notifier_.reset();
    if (heldFd_ >= 0) {
        Answer(heldFd_);
        heldFd_ = -1;
    }
    if (fd_ >= 0) {
        ::close(fd_); // opens still waiting go on
        fd_ = -1;
    }
}

void OpenHold::Answer(int file)
{
    // The kernel matches the answer to the waiting open by this descriptor number, so it is
    // written before the descriptor is closed.
    const fanotify_response response{file, FAN_ALLOW};
    [[maybe_unused]] const ssize_t written = ::write(fd_, &response, sizeof response);
    ::close(file);
}

void OpenHold::Take()
{
    alignas(fanotify_event_metadata) char events[4096];
    for (ssize_t got = ::read(fd_, events, sizeof events); got > 0; got = ::read(fd_, events, sizeof events)) {
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(event, got);
             event = FAN_EVENT_NEXT(event, got)) {
            // An event without a descriptor, such as a queue overflow, has no open waiting for an
            // answer.
            if (event->fd < 0) {
                continue;
            }
            std::error_code ec;
            const std::filesystem::path file =
                std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(event->fd), ec);
            // Only the first match is held: its descriptor stays open and unanswered until
            // Release(). Later matches are let through because held_ is set.
            if (!held_ && file.filename().string().starts_with(prefix_)) {
                held_ = file;
                heldFd_ = event->fd;
                continue;
            }
            Answer(event->fd);
        }
    }
}
