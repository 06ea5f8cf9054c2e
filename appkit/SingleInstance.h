// One running instance per program and program folder: a lock file in the program folder.
#pragma once

#include "appkit/Prompter.h"
#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLockFile;
struct stat;

// What a start finds at the lock.
enum class LockState {
    // This instance holds the lock.
    Held,
    // A program that runs holds it, or another start is taking it.
    Running,
    // A lock that no running program of this machine is known to hold stays in the way: another machine's,
    // one whose holder cannot be read, one of a program that is gone that cannot be removed, or something
    // other than a file in its place.
    Blocked,
    // No lock can be made here (the folder cannot be written, the disk is full): the program runs without
    // one, and takes it once it can be made (see MaySave).
    Unavailable,
};

// A program of this machine that holds a lock now, as a look that changes nothing finds it.
struct LockHolderNow {
    qint64 Pid = 0;
    // The system shows that it holds the lock (in its list of locks, or among the open files of that process). False
    // where the system does not tell (neither can be read): the lock file names a program of this machine that runs,
    // which may hold it or may have taken a gone holder's process id since.
    bool Shown = true;
    bool operator==(const LockHolderNow&) const = default;
};

class SingleInstance {
public:
    // The lock is the file "<ProgramName>.lock" in Folder; nothing is taken yet.
    SingleInstance(const std::filesystem::path& folder, const QString& programName);
    // A lock taken after the program ran without one stays in the folder, naming this process, which is gone
    // then: it tells another program that ran without its lock meanwhile that this one has saved here (see
    // MaySave). The next start takes it over as any lock of a gone process.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock (holding it already counts as held). A lock left by a process of this machine that is
    // gone is removed and taken over whatever its owner or mode, when the folder lets this user remove it.
    // After Unavailable, the program tries again every second by itself until it has the lock or another
    // program has taken it.
    LockState TryAcquire();
    bool Held() const { return held_; }
    // The path of the lock file.
    QString LockPath() const;
    // After Blocked: what blocks the start, naming the lock file, its holder and what the user can do.
    // After Unavailable: why no lock could be made.
    const QString& Detail() const { return detail_; }
    // After a state other than Held: what the lock file is or who holds it, as said after "its lock file "<path>""
    // ("is held by a running program", "could not be made (...)"), for a program that tells it in its own words.
    const QString& Cause() const { return cause_; }
    // After Blocked: what the user can do about it, as said after the cause, without the end of the sentence ("When
    // that program no longer runs, the lock file can be removed"), for a program that tells how it goes on then.
    const QString& Remedy() const { return remedy_; }
    // A look at the lock that changes nothing: the program of this machine that holds it now, as its lock file names
    // it and the system shows it running and holding the lock; nothing where no lock file names a running holder (a
    // lock being made, one of a gone process, of another machine) or where the system shows that the process it names
    // holds no lock on it. Neither the lock nor the guard of a takeover is taken, so the look keeps no start from
    // taking the lock meanwhile.
    std::optional<LockHolderNow> HolderNow() const;

    // Asked before every save over the files of the folder. A program that holds its lock may save. One
    // that runs without it takes it now where it can be made, and may save then; it saves nothing once
    // another program has taken the lock since it started without one, even when that program has ended
    // since: the error names the lock file and its taker. Where no lock can be made still, the save goes
    // ahead (and says itself what it could not write).
    Status MaySave();

private:
    class TakeOverGuard;
    // Looks at the lock file that is there, under the guard of a takeover where it could be had: the state it
    // tells, or none once no lock file is there any more (its holder gave it back, or it was taken over) and
    // one may be made. Again: whether it changed meanwhile, to be looked at once more.
    std::optional<LockState> Inspect(const TakeOverGuard& guard, bool* again);
    LockState NotAFile(const QByteArray& path, const struct stat& st, bool takeOver);
    // A start that a lock blocks: what blocks it (a whole sentence) and what the user can do (Remedy).
    LockState Blocked(const QString& what, const QString& remedy);
    // Whether another program has taken the lock since this one started without it: a lock file is there that
    // names its holder, whole, and that was made since then or is held now.
    bool TakenSinceRunningWithout();
    // Tries to take the lock of a program that runs without one; notes when another program has taken it.
    void TakeLate();
    // The rest of a box that names a file in the way: that it can be removed, and by whom.
    QString CanBeRemoved(const QByteArray& path) const;

    std::unique_ptr<QLockFile> lock_;
    std::filesystem::path folder_;
    QString programName_;
    QString detail_;
    // What the lock file is or who holds it, as said of "its lock file "<path>"" after a state other than Held.
    QString cause_;
    QString remedy_;
    bool held_ = false;
    // Since when the program runs without its lock (the system's coarse real time, with which file times are
    // stamped); the timer tries to take it meanwhile.
    std::optional<timespec> runsWithoutSince_;
    QTimer retry_;
    bool takenLate_ = false;
    // Why nothing is saved any more, once another program has taken the lock of a program that ran without it
    // (Windows-1252 text, as the programs keep theirs).
    std::string notSaved_;
};

// How a start goes on after AcquireOrTell.
enum class InstanceStart {
    // The lock is held, or none can be made here: the program runs.
    Run,
    // Another instance runs; the user has been told. The program ends at once with 0.
    AlreadyRunning,
    // A lock that no running program is known to hold blocks the start; the user has been told what blocks
    // it. The program ends at once with a code other than 0.
    Blocked,
};

// TryAcquire, and when it does not let the program run, tells the user with an OK box (no bracket: no
// window of this instance is up yet): Text with Icon when another instance runs, the lock's Detail with a
// warning icon when a lock blocks the start; both with Title. Where no lock can be made, the program runs
// and the reason goes to the standard error.
InstanceStart AcquireOrTell(SingleInstance& instance, Prompter& prompter, const QString& text, const QString& title,
                            MsgIcon icon = MsgIcon::None);
