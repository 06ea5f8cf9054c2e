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
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long an empty lock file counts as one that another start is making (it writes its lines at once).
constexpr long long LockBeingMadeSeconds = 10;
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

bool NotBefore(const timespec& time, const timespec& since)
{
    return time.tv_sec > since.tv_sec || (time.tv_sec == since.tv_sec && time.tv_nsec >= since.tv_nsec);
}

} // namespace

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
        static_cast<void>(lock_.release());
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
    const QByteArray path = QFile::encodeName(lock_->fileName());
    const QByteArray takeOverPath = path + ".rmlock";
    LockState state = LockState::Running;
    // A lock removed here may be taken by another start before this one: then that one runs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Qt's lock reads a lock file that it finds, and makes "<lock>.rmlock" to remove one of a gone process:
        // a named pipe in either place would hold the start for good there.
        struct stat named {};
        const bool existed = ::lstat(path.constData(), &named) == 0;
        if (existed && !S_ISREG(named.st_mode)) {
            state = NotAFile(path, named, false);
            break;
        }
        struct stat takeOver {};
        const bool takeOverOdd = ::lstat(takeOverPath.constData(), &takeOver) == 0 && !S_ISREG(takeOver.st_mode);
        if (!(existed && takeOverOdd) && lock_->tryLock(0)) {
            held_ = true;
            state = LockState::Held;
            break;
        }
        bool again = false;
        state = Inspect(existed, &again);
        if (!again) {
            break;
        }
    }
    if (state == LockState::Unavailable && !runsWithoutSince_) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        runsWithoutSince_ = now;
        retry_.start();
    }
    return state;
}

LockState SingleInstance::Inspect(bool existed, bool* again)
{
    const QString path = lock_->fileName();
    const QByteArray nativePath = QFile::encodeName(path);
    const QString cannotStart = programName_ + QStringLiteral(" cannot start: its lock file ") + Quoted(path);
    const QString whenNoneRuns =
        QStringLiteral(" When no ") + programName_ + QStringLiteral(" runs from this folder any more, the lock file") +
        CanBeRemoved(nativePath) + QStringLiteral("; then ") + programName_ + QStringLiteral(" starts.");

    const Fd fd(OpenToRead(nativePath));
    struct stat opened {};
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (existed || lock_->error() == QLockFile::LockFailedError) {
                // Its holder ended meanwhile.
                *again = true;
                cause_ = QStringLiteral("was given back just now");
                return LockState::Running;
            }
            // Why: what the system says of writing in the folder, or else (creating and writing a file failed
            // in a folder that may be written) a full disk.
            const QString why =
                ::access(folder_.c_str(), W_OK) != 0 ? SystemError(errno) : QStringLiteral("the disk may be full");
            detail_ = programName_ + QStringLiteral(": the lock file ") + Quoted(path) +
                      QStringLiteral(" could not be made (") + why + QStringLiteral("); ") + programName_ +
                      QStringLiteral(" runs without it.");
            return LockState::Unavailable;
        }
        struct stat named {};
        if (error == ELOOP && ::lstat(nativePath.constData(), &named) == 0) {
            // It became a symbolic link meanwhile.
            return NotAFile(nativePath, named, false);
        }
        cause_ =
            QStringLiteral("cannot be read (") + SystemError(error) + QStringLiteral("), so its holder is unknown");
        detail_ = cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral(".") + whenNoneRuns;
        return LockState::Blocked;
    }
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return NotAFile(nativePath, opened, false);
    }

    // A start makes its lock file empty and writes its lines a moment later: an empty file made just now is
    // another start's, under way, which then runs.
    const QByteArray content = ReadSome(fd.Get());
    if (content.isEmpty() &&
        std::abs(static_cast<long long>(std::time(nullptr) - opened.st_mtime)) <= LockBeingMadeSeconds) {
        cause_ = QStringLiteral("is being made by another start of ") + programName_;
        return LockState::Running;
    }
    LockHolder holder;
    if (!ParseHolder(content, &holder)) {
        cause_ = QStringLiteral("names no holder");
        detail_ = cannotStart + QStringLiteral(" ") + cause_ + QStringLiteral(".") + whenNoneRuns;
        return LockState::Blocked;
    }
    const QString process = QStringLiteral("process ") + QString::number(holder.Pid) + QStringLiteral(" (") +
                            holder.App + QStringLiteral(")");
    if (!OfThisMachine(holder)) {
        cause_ = QStringLiteral("is held by ") + process + QStringLiteral(" on the computer ") + Quoted(holder.Host);
        detail_ = cannotStart + QStringLiteral(" ") + cause_ +
                  QStringLiteral(". When that program no longer runs, the lock file") + CanBeRemoved(nativePath) +
                  QStringLiteral("; then ") + programName_ + QStringLiteral(" starts.");
        return LockState::Blocked;
    }

    // A lock of this machine. Whoever removes one of a gone process holds "<lock>.rmlock" while it looks and
    // removes, as Qt's own lock does when it finds one: so no start looks at a lock while another removes it
    // (and then removes the lock that a third has made since), and the only lock on the file that a look can
    // meet is its holder's.
    struct stat odd {};
    if (::lstat((nativePath + ".rmlock").constData(), &odd) == 0 && !S_ISREG(odd.st_mode)) {
        return NotAFile(nativePath + ".rmlock", odd, true);
    }
    QLockFile takeOver(path + QStringLiteral(".rmlock"));
    const bool lookAlone = takeOver.tryLock(0);
    if (!lookAlone && takeOver.error() == QLockFile::LockFailedError) {
        // Another start is looking at the lock, to take it over where its holder is gone: that start runs, or
        // finds it held.
        *again = true;
        cause_ = QStringLiteral("is being taken over by another start of ") + programName_;
        return LockState::Running;
    }
    // Else none can be made beside the lock (a folder that cannot be written, a full disk): nothing is removed
    // below, so a look cannot mislead anyone.
    struct stat named {};
    if (::lstat(nativePath.constData(), &named) != 0 || !SameFile(named, opened)) {
        // Removed or made anew meanwhile.
        *again = true;
        cause_ = QStringLiteral("was made anew just now");
        return LockState::Running;
    }
    // QLockFile's holder keeps a lock on the open file while it runs.
    bool lockTells = false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        lockTells = LocksSeenAcrossOpens(nativePath, opened);
    } else if (errno == EWOULDBLOCK) {
        cause_ = QStringLiteral("is held by ") + process + QStringLiteral(" of this computer");
        return LockState::Running;
    }
    if (!lockTells && HolderRuns(holder)) {
        cause_ = QStringLiteral("is held by ") + process + QStringLiteral(" of this computer, which runs");
        return LockState::Running;
    }

    // The holder is gone. Removing the file needs the right to write in the folder, not in the file: a lock
    // of another user or one made read-only is removed as well. A folder that cannot be written, or a full
    // disk, is one where no lock can be made: the program runs without one there (and takes it once it can).
    const bool folderWritable = ::access(folder_.c_str(), W_OK) == 0;
    const auto runsWithout = [&](const QString& since) {
        detail_ = programName_ + QStringLiteral(": the lock file ") + Quoted(path) + QStringLiteral(" of ") + process +
                  QStringLiteral(", which no longer runs, cannot be removed, since ") + since + QStringLiteral("; ") +
                  programName_ + QStringLiteral(" runs without a lock.");
        return LockState::Unavailable;
    };
    if (!folderWritable) {
        return runsWithout(QStringLiteral("the folder cannot be written"));
    }
    if (!lookAlone) {
        return runsWithout(QStringLiteral("no file can be made beside it (the disk may be full)"));
    }
    if (::unlink(nativePath.constData()) == 0) {
        *again = true;
        cause_ = QStringLiteral("was taken over just now");
        return LockState::Running;
    }
    const int error = errno;
    cause_ = QStringLiteral("was left by ") + process +
             QStringLiteral(" of this computer, which no longer runs, and could not be removed (") +
             SystemError(error) + QStringLiteral(")");
    detail_ = cannotStart + QStringLiteral(" ") + cause_ +
              QStringLiteral(". Since that program no longer runs, the lock file") + CanBeRemoved(nativePath) +
              QStringLiteral("; then ") + programName_ + QStringLiteral(" starts.");
    return LockState::Blocked;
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
    const QString removable = QStringLiteral(" The ") + kind + CanBeRemoved(path) + QStringLiteral("; then ") +
                              programName_ + QStringLiteral(" starts.");
    if (takeOver) {
        cause_ = QStringLiteral("cannot be taken over, since ") + name + QStringLiteral(" beside it is ") + what +
                 QStringLiteral(", not a file");
        detail_ = programName_ + QStringLiteral(" cannot start: ") + name +
                  QStringLiteral(", which it makes beside its lock file to take over the lock of a program that no "
                                 "longer runs, is ") +
                  what + QStringLiteral(", not a file. ") + programName_ +
                  QStringLiteral(" opens nothing but a file there, so it cannot take that lock over.") + removable;
    } else {
        cause_ = QStringLiteral("is ") + what + QStringLiteral(", not a file");
        detail_ = programName_ + QStringLiteral(" cannot start: its lock file ") + name + QStringLiteral(" ") + cause_ +
                  QStringLiteral(". ") + programName_ +
                  QStringLiteral(" opens nothing but a file there, so it cannot tell whether another ") + programName_ +
                  QStringLiteral(" runs from this folder.") + removable;
    }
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
    if (!runsWithoutSince_ || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !NotBefore(st.st_mtim, *runsWithoutSince_)) {
        return false;
    }
    const Fd fd(OpenToRead(path));
    LockHolder holder;
    cause_ = fd.Get() >= 0 && ParseHolder(ReadSome(fd.Get()), &holder)
                 ? QStringLiteral("was made by process ") + QString::number(holder.Pid) + QStringLiteral(" (") +
                       holder.App + QStringLiteral(") after this one started")
                 : QStringLiteral("was made by another program after this one started");
    return true;
}

void SingleInstance::TakeLate()
{
    if (held_ || !notSaved_.empty() || !runsWithoutSince_) {
        return;
    }
    // A lock file made since this program started without one is another program's, which may have saved
    // here since, whether it runs still or has ended.
    const LockState state = TakenSinceRunningWithout() ? LockState::Running : TryAcquire();
    if (state == LockState::Unavailable) {
        return;
    }
    retry_.stop();
    if (state == LockState::Held) {
        takenLate_ = true;
        return;
    }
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
