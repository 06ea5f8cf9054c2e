#include "appkit/SingleInstance.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Where the file system does not show the lock that the maker of a lock file takes on it: how long an empty
// lock file counts as one that another start is making (it writes its lines at once).
constexpr long long LockBeingMadeSeconds = 10;
// How often a start looks at the lock again when it changed while it looked.
constexpr int Attempts = 3;
// How often a program that runs without its lock tries to take it.
constexpr int RetryWithoutLockMs = 1000;

// What a lock file says of its holder: the lines that QLockFile writes (process id, program file name,
// host name, then the machine's unique id).
struct LockHolder {
    qint64 Pid = 0;
    QString App;
    QString Host;
    QString MachineId;
};

bool ParseHolder(const QByteArray& content, LockHolder* holder)
{
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 3) {
        return false;
    }
    bool ok = false;
    holder->Pid = lines[0].trimmed().toLongLong(&ok);
    if (!ok || holder->Pid <= 0) {
        return false;
    }
    holder->App = QString::fromUtf8(lines[1].trimmed());
    holder->Host = QString::fromUtf8(lines[2].trimmed());
    holder->MachineId = lines.size() > 3 ? QString::fromUtf8(lines[3].trimmed()) : QString();
    return true;
}

bool OfThisMachine(const LockHolder& holder)
{
    // The machine's id decides where the lock and this system both have one: the host name may have been
    // changed since the lock was made, and two machines may have the same host name.
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!holder.MachineId.isEmpty() && !machine.isEmpty()) {
        return holder.MachineId.toUtf8() == machine;
    }
    return holder.Host.isEmpty() || holder.Host == QSysInfo::machineHostName();
}

// Whether the holder's process runs: its id is in use, by a program of the holder's name where the system
// says which program that is (an id of a gone process may have been given to another program since).
bool HolderRuns(const LockHolder& holder)
{
    if (holder.Pid > 0x7fffffff || (::kill(static_cast<pid_t>(holder.Pid), 0) != 0 && errno != EPERM)) {
        return false;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(holder.Pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return true;
    }
    // The system keeps the first 15 bytes of the name.
    const QByteArray name = comm.readAll().trimmed();
    const QByteArray app = QFileInfo(holder.App).fileName().toUtf8();
    return name.isEmpty() || app.isEmpty() || app.left(15) == name;
}

QString SystemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

QString Quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

QString UserName(uid_t user)
{
    if (const passwd* entry = ::getpwuid(user)) {
        return QStringLiteral("the user ") + Quoted(QString::fromLocal8Bit(entry->pw_name));
    }
    return QStringLiteral("the user with the id ") + QString::number(user);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Opens a lock path for reading only if it is a file there: never through a symbolic link, and never waiting
// (a named pipe opens at once this way, and is then told by its type).
int OpenToRead(const QByteArray& path)
{
    return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

QByteArray ReadSome(int fd)
{
    QByteArray content(4096, '\0');
    const ssize_t size = ::read(fd, content.data(), static_cast<std::size_t>(content.size()));
    content.truncate(size > 0 ? static_cast<int>(size) : 0);
    return content;
}

// Whether process pid holds a lock on a file with inode number inode now, as the system lists the locks of every
// process (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF", a waiter's line with "->" after the
// number); nothing where the list cannot be read. Looking there takes no lock.
std::optional<bool> LockListed(qint64 pid, ino_t inode)
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray pidText = QByteArray::number(pid);
    const QByteArray inodeText = ':' + QByteArray::number(static_cast<qulonglong>(inode));
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] != "->" && fields[4] == pidText && fields[5].endsWith(inodeText)) {
            return true;
        }
    }
    return false;
}

// Whether the file system shows a lock taken through one open of the file (fd, which holds it) to another
// open of it, as a local file system does: then a lock file that nobody holds is one that no running program
// holds, whatever process its lines name (a folder copied with the lock of the program that runs from it, a
// process id given to another program since). A file system that keeps such locks for the process that took
// them (a network file system that makes record locks of them) or not at all cannot tell; there the process
// that the lines name decides.
bool LocksSeenAcrossOpens(const QByteArray& path, const struct stat& opened)
{
    const Fd other(OpenToRead(path));
    struct stat st {};
    if (other.Get() < 0 || ::fstat(other.Get(), &st) != 0 || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino) {
        return false;
    }
    return ::flock(other.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether process pid holds a lock on the file through one of its open files, as the system shows the locks of each
// open file ("/proc/<pid>/fdinfo/<n>": "lock:\t1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF"); nothing where its
// open files cannot be read (another user's process, where this one may not look).
std::optional<bool> LockHeldThroughOpenFiles(qint64 pid, const struct stat& file)
{
    const std::string base = "/proc/" + std::to_string(pid);
    DIR* const folder = ::opendir((base + "/fd").c_str());
    if (folder == nullptr) {
        return std::nullopt;
    }
    bool held = false;
    bool unknown = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string number = entry->d_name;
        struct stat st {};
        if (number.front() == '.' || ::stat((base + "/fd/" + number).c_str(), &st) != 0 || !SameFile(st, file)) {
            continue;
        }
        QFile info(QString::fromStdString(base + "/fdinfo/" + number));
        if (!info.open(QIODevice::ReadOnly)) {
            unknown = true;
            continue;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            held = held || line.startsWith("lock:");
        }
    }
    ::closedir(folder);
    if (held) {
        return true;
    }
    return unknown ? std::nullopt : std::optional<bool>(false);
}

bool NotBefore(const timespec& time, const timespec& since)
{
    return time.tv_sec > since.tv_sec || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
}

// Takes a record lock on the whole file, as a lock's holder takes one besides its file lock (a network file
// system shows record locks to other machines); false where another process holds one.
bool RecordLock(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole) == 0 || (errno != EAGAIN && errno != EACCES);
}

// The locks kept for the process's whole run: a lock taken after the program ran without one is not
// given back at the object's end (see ~SingleInstance). Kept where the process still reaches them, so that
// nothing of them counts as lost at its end.
std::vector<std::unique_ptr<QLockFile>>& KeptToTheEnd()
{
    static auto* const kept = new std::vector<std::unique_ptr<QLockFile>>();
    return *kept;
}

} // namespace

// The guard of a takeover: "<lock>.rmlock", locked (a file lock) by whoever looks at the lock file to remove
// it, and by whoever makes it, for as long as that takes. Qt's own lock holds the same file, locked the same
// way, while it removes a lock of a gone process. The file lock decides, not the file's being there nor its
// age: a file that a killed process left is nobody's, and a guard held is held by a running program. Nothing
// but a file is opened there, never waiting; a file taken is emptied and stamped now (so that Qt's lock, in
// another program of the family, takes it for a guard in use, never for a stale one that it would remove
// through a further file); and it is removed when the look is over.
class SingleInstance::TakeOverGuard {
public:
    enum class State { Held, Busy, NotAFile, NoneMade };

    explicit TakeOverGuard(QByteArray path) : path_(std::move(path))
    {
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            if (::lstat(path_.constData(), &found_) == 0 && !S_ISREG(found_.st_mode)) {
                state_ = State::NotAFile;
                return;
            }
            int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EACCES) {
                // One of another user's, which this user may read: a file lock needs no more.
                fd = ::open(path_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }
            if (fd < 0) {
                error_ = errno;
                state_ = ::lstat(path_.constData(), &found_) == 0 && !S_ISREG(found_.st_mode) ? State::NotAFile
                                                                                              : State::NoneMade;
                return;
            }
            struct stat opened {};
            if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                found_ = opened;
                ::close(fd);
                state_ = State::NotAFile;
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                error_ = errno;
                ::close(fd);
                state_ = error_ == EWOULDBLOCK ? State::Busy : State::NoneMade;
                return;
            }
            struct stat named {};
            if (::lstat(path_.constData(), &named) != 0 || !SameFile(named, opened)) {
                // Its holder removed it meanwhile: the file locked is no longer the guard.
                ::close(fd);
                continue;
            }
            static_cast<void>(::ftruncate(fd, 0));
            static_cast<void>(::futimens(fd, nullptr));
            fd_ = fd;
            state_ = State::Held;
            return;
        }
        state_ = State::Busy;
    }
    ~TakeOverGuard()
    {
        if (fd_ >= 0) {
            struct stat opened {};
            struct stat named {};
            if (::fstat(fd_, &opened) == 0 && ::lstat(path_.constData(), &named) == 0 && SameFile(named, opened)) {
                ::unlink(path_.constData());
            }
            ::close(fd_);
        }
    }
    TakeOverGuard(const TakeOverGuard&) = delete;
    TakeOverGuard& operator=(const TakeOverGuard&) = delete;

    State Get() const { return state_; }
    const QByteArray& Path() const { return path_; }
    // What is there, when it is not a file.
    const struct stat& Found() const { return found_; }
    // Why none could be made or locked (NoneMade).
    int Error() const { return error_; }

private:
    QByteArray path_;
    State state_ = State::NoneMade;
    int fd_ = -1;
    int error_ = 0;
    struct stat found_ {};
};

SingleInstance::SingleInstance(const std::filesystem::path& folder, const QString& programName)
    : lock_(std::make_unique<QLockFile>(
          QString::fromStdString((folder / (programName.toStdString() + ".lock")).string()))),
      folder_(folder), programName_(programName)
{
    // A lock is only stale when its owner is gone; a running instance keeps it however long it runs.
    lock_->setStaleLockTime(0);
    retry_.setInterval(RetryWithoutLockMs);
    retry_.callOnTimeout([this] {
        TakeLate();
        if (!notSaved_.empty()) {
            std::fprintf(stderr, "%s.\n", notSaved_.c_str());
            std::fflush(stderr);
        }
    });
}

SingleInstance::~SingleInstance()
{
    if (takenLate_) {
        // The lock is not given back: the file stays, and the end of the process lets it go.
        KeptToTheEnd().push_back(std::move(lock_));
    }
}

QString SingleInstance::LockPath() const
{
    return lock_->fileName();
}

LockState SingleInstance::TryAcquire()
{
    if (held_) {
        return LockState::Held;
    }
    detail_.clear();
    cause_.clear();
    remedy_.clear();
    const QByteArray path = QFile::encodeName(lock_->fileName());
    LockState state = LockState::Running;
    // A lock file that changes while a start looks at it (given back, taken over, made anew) is looked at again.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const TakeOverGuard guard(path + ".rmlock");
        if (guard.Get() == TakeOverGuard::State::Busy) {
            // A running program looks at the lock to take it over or make it: that one runs, or finds it held.
            cause_ = QStringLiteral("is being taken over by another start of ") + programName_;
            state = LockState::Running;
            continue;
        }
        bool again = false;
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0) {
            if (!S_ISREG(named.st_mode)) {
                state = NotAFile(path, named, false);
                break;
            }
            const std::optional<LockState> found = Inspect(guard, &again);
            if (found) {
                state = *found;
                if (again) {
                    continue;
                }
                break;
            }
        }
        // No lock file is there: Qt's lock makes one, under the guard where it could be had. Qt's lock looks at a
        // lock file that it finds by itself, and opens further files to remove one of a gone process, which could
        // hold the start for good; here it finds none unless a program outside this guard made one just now.
        if (lock_->tryLock(0)) {
            held_ = true;
            state = LockState::Held;
            break;
        }
        if (lock_->error() == QLockFile::LockFailedError) {
            cause_ = QStringLiteral("was made just now by another program");
            state = LockState::Running;
            continue;
        }
        // Why: what the system says of writing in the folder, or else (creating and writing a file failed in a
        // folder that may be written) a full disk.
        const QString why =
            ::access(folder_.c_str(), W_OK) != 0 ? SystemError(errno) : QStringLiteral("the disk may be full");
        cause_ = QStringLiteral("could not be made (") + why + QStringLiteral(")");
        detail_ = programName_ + QStringLiteral(": the lock file ") + Quoted(lock_->fileName()) + QStringLiteral(" ") +
                  cause_ + QStringLiteral("; ") + programName_ + QStringLiteral(" runs without it.");
        state = LockState::Unavailable;
        break;
    }
    if (state == LockState::Unavailable && !runsWithoutSince_) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        runsWithoutSince_ = now;
        retry_.start();
    }
    return state;
}

std::optional<LockState> SingleInstance::Inspect(const TakeOverGuard& guard, bool* again)
{
    const QString path = lock_->fileName();
    const QByteArray nativePath = QFile::encodeName(path);
    const QString cannotStart = programName_ + QStringLiteral(" cannot start: its lock file ") + Quoted(path);
    const QString whenNoneRuns = QStringLiteral("When no ") + programName_ +
                                 QStringLiteral(" runs from this folder any more, the lock file") +
                                 CanBeRemoved(nativePath);

    const Fd fd(OpenToRead(nativePath));
    struct stat opened {};
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            // Its holder gave it back meanwhile.
            return std::nullopt;
        }
        struct stat named {};
        if (error == ELOOP && ::lstat(nativePath.constData(), &named) == 0) {
            // It became a symbolic link meanwhile.
            return NotAFile(nativePath, named, false);
        }
        cause_ =
            QStringLiteral("cannot be read (") + SystemError(error) + QStringLiteral("), so its holder is unknown");
        return Blocked(cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral("."), whenNoneRuns);
    }
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return NotAFile(nativePath, opened, false);
    }
    const QByteArray content = ReadSome(fd.Get());

    // QLockFile's holder keeps a lock on the open file while it runs, taken as it makes the file, before it
    // writes its lines: a lock file held is a running program's, whatever it says yet.
    bool lockTells = false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        lockTells = LocksSeenAcrossOpens(nativePath, opened);
        // The removal below locks it through an open of its own.
        ::flock(fd.Get(), LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        cause_ = QStringLiteral("is held by a running program");
        return LockState::Running;
    }
    LockHolder holder;
    const bool namesHolder = ParseHolder(content, &holder);
    if (!namesHolder && !lockTells) {
        // Where the file system does not show that lock, an empty file made just now is taken for another start's,
        // under way; any other file that names no holder may still be a running program's, which nobody can tell.
        if (content.isEmpty() &&
            std::abs(static_cast<long long>(std::time(nullptr) - opened.st_mtime)) <= LockBeingMadeSeconds) {
            cause_ = QStringLiteral("is being made by another start of ") + programName_;
            return LockState::Running;
        }
        cause_ = QStringLiteral("names no holder");
        return Blocked(cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral("."), whenNoneRuns);
    }
    // Where the file system shows the lock and nobody holds it, a file that names no holder (empty or damaged: what a
    // start killed between making the file and writing its lines leaves, or a power cut) is no running program's: it
    // is taken over below, as the lock of a gone process is. A start that is making it holds it (above).
    const QString process = QStringLiteral("process ") + QString::number(holder.Pid) + QStringLiteral(" (") +
                            holder.App + QStringLiteral(")");
    if (namesHolder && !OfThisMachine(holder)) {
        cause_ = QStringLiteral("is held by ") + process + QStringLiteral(" on the computer ") + Quoted(holder.Host);
        return Blocked(cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral("."),
                       QStringLiteral("When that program no longer runs, the lock file") + CanBeRemoved(nativePath));
    }
    if (namesHolder && !lockTells && HolderRuns(holder)) {
        cause_ = QStringLiteral("is held by ") + process + QStringLiteral(" of this computer, which runs");
        return LockState::Running;
    }

    // The holder is gone. Removing the file needs the guard, and the right to write in the folder, not in the
    // file: a lock of another user or one made read-only is removed as well. A folder that cannot be written, or
    // one where no guard can be made beside the lock (a full disk), is one where no lock can be made: the
    // program runs without one there (and takes it once it can).
    if (guard.Get() == TakeOverGuard::State::NotAFile) {
        return NotAFile(guard.Path(), guard.Found(), true);
    }
    // What the file left behind is, as the texts below name it.
    const QString left = namesHolder ? QStringLiteral("of ") + process + QStringLiteral(", which no longer runs,")
                                     : QStringLiteral("names no holder and nobody holds it, but");
    const auto runsWithout = [&](const QString& since) {
        cause_ = left + QStringLiteral(" cannot be removed, since ") + since;
        detail_ = programName_ + QStringLiteral(": the lock file ") + Quoted(path) + QStringLiteral(" ") + cause_ +
                  QStringLiteral("; ") + programName_ + QStringLiteral(" runs without a lock.");
        return LockState::Unavailable;
    };
    if (::access(folder_.c_str(), W_OK) != 0) {
        return runsWithout(QStringLiteral("the folder cannot be written"));
    }
    if (guard.Get() != TakeOverGuard::State::Held) {
        return runsWithout(
            QStringLiteral("no file can be made beside it (") +
            (guard.Error() == ENOSPC ? QStringLiteral("the disk may be full") : SystemError(guard.Error())) +
            QStringLiteral(")"));
    }
    // As the holder's own lock is taken: through an open for writing, with its file lock and a record lock (which
    // a network file system shows to other machines). A lock file that this user may not write is removed all
    // the same: nobody held it above. Never waiting in the open, but for a lease on the file (only a file takes
    // one) that its holder is letting go.
    int writable = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (writable < 0 && errno == EWOULDBLOCK) {
        writable = ::open(nativePath.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    const Fd writer(writable);
    if (writer.Get() < 0 && errno == ENOENT) {
        return std::nullopt;
    }
    struct stat named {};
    if (writer.Get() >= 0) {
        if (::fstat(writer.Get(), &named) != 0 || !SameFile(named, opened)) {
            *again = true;
            cause_ = QStringLiteral("was made anew just now");
            return LockState::Running;
        }
        if ((::flock(writer.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !RecordLock(writer.Get())) {
            cause_ = namesHolder ? QStringLiteral("is held by ") + process + QStringLiteral(" of this computer")
                                 : QStringLiteral("is held by a running program");
            return LockState::Running;
        }
    }
    if (::lstat(nativePath.constData(), &named) != 0 || !SameFile(named, opened)) {
        // Removed or made anew meanwhile.
        *again = true;
        cause_ = QStringLiteral("was made anew just now");
        return LockState::Running;
    }
    if (::unlink(nativePath.constData()) == 0) {
        return std::nullopt;
    }
    const int error = errno;
    if (namesHolder) {
        cause_ = QStringLiteral("was left by ") + process +
                 QStringLiteral(" of this computer, which no longer runs, and could not be removed (") +
                 SystemError(error) + QStringLiteral(")");
        return Blocked(cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral("."),
                       QStringLiteral("Since that program no longer runs, the lock file") + CanBeRemoved(nativePath));
    }
    cause_ = left + QStringLiteral(" it could not be removed (") + SystemError(error) + QStringLiteral(")");
    return Blocked(cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral("."),
                   QStringLiteral("Since nobody holds it, the lock file") + CanBeRemoved(nativePath));
}

std::optional<LockHolderNow> SingleInstance::HolderNow() const
{
    if (held_) {
        return std::nullopt;
    }
    // The lines of the lock file name its holder; the system tells whether that process runs, as the program it
    // names. Reading them takes no lock: a file lock cannot be asked for without being taken for a moment, and a
    // start that looked then would find the lock in use.
    const Fd fd(OpenToRead(QFile::encodeName(lock_->fileName())));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return std::nullopt;
    }
    LockHolder holder;
    if (!ParseHolder(ReadSome(fd.Get()), &holder) || !OfThisMachine(holder) || !HolderRuns(holder)) {
        return std::nullopt;
    }
    // The lines may be those of a holder that is gone, whose process id has been given to another program of its
    // name since (ids come round again after a restart; this very process may have it): a holder holds its lock on
    // the file, as the system lists the locks, or else as it shows the open files of that process. (Where it shows
    // none for a holder that does hold the lock, a file system that keeps no locks, a start that looks here goes
    // on, and its taking of the lock finds the holder.)
    std::optional<bool> holds = LockListed(holder.Pid, opened.st_ino);
    if (!holds) {
        holds = LockHeldThroughOpenFiles(holder.Pid, opened);
    }
    if (holds == false) {
        return std::nullopt;
    }
    return LockHolderNow{holder.Pid, holds.has_value()};
}

LockState SingleInstance::NotAFile(const QByteArray& path, const struct stat& st, bool takeOver)
{
    QString kind;
    QString what;
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t size = ::readlink(path.constData(), target.data(), static_cast<std::size_t>(target.size()));
        target.truncate(size > 0 ? static_cast<int>(size) : 0);
        struct stat pointed {};
        kind = QStringLiteral("symbolic link");
        what = QStringLiteral("a symbolic link to ") + Quoted(QFile::decodeName(target)) +
               (::stat(path.constData(), &pointed) != 0 ? QStringLiteral(" (which does not exist)") : QString());
    } else {
        kind = S_ISFIFO(st.st_mode)   ? QStringLiteral("named pipe")
               : S_ISDIR(st.st_mode)  ? QStringLiteral("folder")
               : S_ISSOCK(st.st_mode) ? QStringLiteral("socket")
                                      : QStringLiteral("device");
        what = QStringLiteral("a ") + kind;
    }
    const QString name = Quoted(QFile::decodeName(path));
    const QString removable = QStringLiteral("The ") + kind + CanBeRemoved(path);
    if (takeOver) {
        cause_ = QStringLiteral("cannot be taken over, since ") + name + QStringLiteral(" beside it is ") + what +
                 QStringLiteral(", not a file");
        return Blocked(programName_ + QStringLiteral(" cannot start: ") + name +
                           QStringLiteral(", which it makes beside its lock file to take over the lock of a program "
                                          "that no longer runs, is ") +
                           what + QStringLiteral(", not a file. ") + programName_ +
                           QStringLiteral(" opens nothing but a file there, so it cannot take that lock over."),
                       removable);
    }
    cause_ = QStringLiteral("is ") + what + QStringLiteral(", not a file");
    return Blocked(programName_ + QStringLiteral(" cannot start: its lock file ") + name + QStringLiteral(" ") +
                       cause_ + QStringLiteral(". ") + programName_ +
                       QStringLiteral(" opens nothing but a file there, so it cannot tell whether another ") +
                       programName_ + QStringLiteral(" runs from this folder."),
                   removable);
}

LockState SingleInstance::Blocked(const QString& what, const QString& remedy)
{
    remedy_ = remedy;
    detail_ =
        what + QStringLiteral(" ") + remedy + QStringLiteral("; then ") + programName_ + QStringLiteral(" starts.");
    return LockState::Blocked;
}

QString SingleInstance::CanBeRemoved(const QByteArray& path) const
{
    struct stat folder {};
    struct stat file {};
    const uid_t user = ::geteuid();
    const bool writable = ::access(folder_.c_str(), W_OK | X_OK) == 0;
    if (::stat(folder_.c_str(), &folder) != 0 || ::lstat(path.constData(), &file) != 0 ||
        (writable && ((folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || folder.st_uid == user))) {
        return QStringLiteral(" can be removed");
    }
    if (writable) {
        // A folder where only a file's owner may remove it, as shared folders are.
        return QStringLiteral(" can be removed only by its owner (") + UserName(file.st_uid) +
               QStringLiteral("), by the folder's owner (") + UserName(folder.st_uid) +
               QStringLiteral(") or by an administrator");
    }
    return QStringLiteral(" can be removed only by a user who may change the folder ") +
           Quoted(QString::fromStdString(folder_.string())) + QStringLiteral(" (its owner is ") +
           UserName(folder.st_uid) + QStringLiteral(") or by an administrator");
}

bool SingleInstance::TakenSinceRunningWithout()
{
    const QByteArray path = QFile::encodeName(lock_->fileName());
    struct stat st {};
    if (!runsWithoutSince_ || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Only a lock file that names its holder, whole (its last line ended), tells that another program took the
    // lock (this one holds none while it looks). An empty or half-written one may be one that is being made (on
    // a full disk a making that fails leaves one for a moment), as may one that names nobody: each is looked at
    // again at the next try.
    const Fd fd(OpenToRead(path));
    const QByteArray content = fd.Get() >= 0 ? ReadSome(fd.Get()) : QByteArray();
    LockHolder holder;
    if (!content.endsWith('\n') || !ParseHolder(content, &holder)) {
        return false;
    }
    // Made since this program started without the lock, or held now: a holder locks its file before it writes
    // its lines, so the lock looked at here is never one that a maker has yet to take.
    if (!NotBefore(st.st_mtim, *runsWithoutSince_)) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd.Get(), LOCK_UN);
            return false;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
    }
    cause_ = QStringLiteral("was made by process ") + QString::number(holder.Pid) + QStringLiteral(" (") + holder.App +
             QStringLiteral(") after this one started");
    return true;
}

void SingleInstance::TakeLate()
{
    if (held_ || !notSaved_.empty() || !runsWithoutSince_) {
        return;
    }
    // A lock file made since this program started without one is another program's, which may have saved
    // here since, whether it runs still or has ended.
    bool taken = TakenSinceRunningWithout();
    if (!taken) {
        const LockState state = TryAcquire();
        if (state == LockState::Held) {
            retry_.stop();
            takenLate_ = true;
            return;
        }
        // Made between the look above and this attempt.
        taken = state != LockState::Unavailable && TakenSinceRunningWithout();
    }
    if (!taken) {
        // None can be made still, or what is at the lock names no other holder yet (a lock file being made, one
        // that another program looks at, or something else in its place): looked at again at the next try.
        return;
    }
    retry_.stop();
    // In the programs' own text, as their other messages of what was not saved.
    notSaved_ = FromQString(programName_ +
                            QStringLiteral(" ran without its lock, since none could be made when it started, and "
                                           "saves nothing over the files of its folder: its lock file ") +
                            Quoted(lock_->fileName()) + QStringLiteral(" ") + cause_);
}

Status SingleInstance::MaySave()
{
    TakeLate();
    return notSaved_.empty() ? Status() : Status::Fail(notSaved_);
}

InstanceStart AcquireOrTell(SingleInstance& instance, Prompter& prompter, const QString& text, const QString& title,
                            MsgIcon icon)
{
    switch (instance.TryAcquire()) {
    case LockState::Held:
        return InstanceStart::Run;
    case LockState::Unavailable:
        std::fprintf(stderr, "%s\n", instance.Detail().toLocal8Bit().constData());
        return InstanceStart::Run;
    case LockState::Running:
        prompter.Message(text, MsgButtons::Ok, icon, title, ModalBracket::None);
        return InstanceStart::AlreadyRunning;
    case LockState::Blocked:
        break;
    }
    std::fprintf(stderr, "%s\n", instance.Detail().toLocal8Bit().constData());
    prompter.Message(instance.Detail(), MsgButtons::Ok, MsgIcon::Exclamation, title, ModalBracket::None);
    return InstanceStart::Blocked;
}
