#include "appkit/SingleInstance.h"

#include "appkit/Prompter.h"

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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a lock file says of its holder: the lines that QLockFile writes (process id, program file name,
// host name, then the machine's unique id).
// How long an empty lock file counts as one that another start is making (it writes its lines at once).
constexpr long long LockBeingMadeSeconds = 10;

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
    return (holder.Host.isEmpty() || holder.Host == QSysInfo::machineHostName()) &&
           (holder.MachineId.isEmpty() || holder.MachineId.toUtf8() == QSysInfo::machineUniqueId());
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

} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& folder, const QString& programName)
    : lock_(std::make_unique<QLockFile>(
          QString::fromStdString((folder / (programName.toStdString() + ".lock")).string()))),
      folder_(folder), programName_(programName)
{
    // A lock is only stale when its owner is gone; a running instance keeps it however long it runs.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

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
    // A lock removed here may be taken by another start before this one: then that one runs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (lock_->tryLock(0)) {
            held_ = true;
            return LockState::Held;
        }
        bool again = false;
        const LockState state = Inspect(&again);
        if (!again) {
            return state;
        }
    }
    return LockState::Running;
}

LockState SingleInstance::Inspect(bool* again)
{
    const QString path = lock_->fileName();
    const QByteArray nativePath = QFile::encodeName(path);
    const QString cannotStart = programName_ + QStringLiteral(" cannot start: its lock file ") + Quoted(path);
    const QString whenNoneRuns =
        QStringLiteral(" When no ") + programName_ +
        QStringLiteral(" runs from this folder any more, the lock file can be removed; then ") + programName_ +
        QStringLiteral(" starts.");

    const Fd fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (lock_->error() == QLockFile::LockFailedError) {
                // Its holder ended meanwhile.
                *again = true;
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
        detail_ = cannotStart + QStringLiteral(" cannot be read (") + SystemError(error) +
                  QStringLiteral("), so its holder is unknown.") + whenNoneRuns;
        return LockState::Blocked;
    }

    // QLockFile's holder keeps a lock on the open file while it runs: a lock taken here means that no process
    // of this machine holds the file.
    bool heldHere = false;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        heldHere = true;
    } else if (errno == EWOULDBLOCK) {
        return LockState::Running;
    }

    QByteArray content(4096, '\0');
    const ssize_t size = ::read(fd.Get(), content.data(), static_cast<std::size_t>(content.size()));
    content.truncate(size > 0 ? static_cast<int>(size) : 0);
    // A start makes its lock file empty and writes its lines a moment later: an empty file made just now is
    // another start's, under way, which then runs.
    struct stat made {};
    if (content.isEmpty() && ::fstat(fd.Get(), &made) == 0 &&
        std::abs(static_cast<long long>(std::time(nullptr) - made.st_mtime)) <= LockBeingMadeSeconds) {
        return LockState::Running;
    }
    LockHolder holder;
    if (!ParseHolder(content, &holder)) {
        detail_ = cannotStart + QStringLiteral(" names no holder.") + whenNoneRuns;
        return LockState::Blocked;
    }
    const QString process = QStringLiteral("process ") + QString::number(holder.Pid) + QStringLiteral(" (") +
                            holder.App + QStringLiteral(")");
    if (!OfThisMachine(holder)) {
        detail_ = cannotStart + QStringLiteral(" is held by ") + process + QStringLiteral(" on the computer ") +
                  Quoted(holder.Host) +
                  QStringLiteral(". When that program no longer runs, the lock file can be removed; then ") +
                  programName_ + QStringLiteral(" starts.");
        return LockState::Blocked;
    }
    if (HolderRuns(holder)) {
        return LockState::Running;
    }

    // The holder is gone. Removing the file needs the right to write in the folder, not in the file: a lock
    // of another user or one made read-only is removed as well. The file removed is the one read (another
    // start may have replaced it meanwhile), and with the lock taken here no other start removes it too.
    struct stat opened {};
    struct stat named {};
    if (heldHere && (::fstat(fd.Get(), &opened) != 0 || ::stat(nativePath.constData(), &named) != 0 ||
                     opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)) {
        *again = true;
        return LockState::Running;
    }
    if (::unlink(nativePath.constData()) == 0) {
        *again = true;
        return LockState::Running;
    }
    const int error = errno;
    if (::access(folder_.c_str(), W_OK) != 0) {
        // A folder that cannot be written is one where no lock can be made, and nothing is saved over another
        // program's files either.
        detail_ = programName_ + QStringLiteral(": the lock file ") + Quoted(path) + QStringLiteral(" of ") + process +
                  QStringLiteral(", which no longer runs, cannot be removed, since the folder cannot be written; ") +
                  programName_ + QStringLiteral(" runs without a lock.");
        return LockState::Unavailable;
    }
    detail_ = cannotStart + QStringLiteral(" was left by ") + process +
              QStringLiteral(" of this computer, which no longer runs, and could not be removed (") +
              SystemError(error) +
              QStringLiteral("). Since that program no longer runs, the lock file can be removed; then ") +
              programName_ + QStringLiteral(" starts.");
    return LockState::Blocked;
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
