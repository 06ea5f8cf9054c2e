// One running instance per program and program folder: a lock file in the program folder.
#pragma once

#include "appkit/Prompter.h"

#include <QString>

#include <filesystem>
#include <memory>

class QLockFile;

// What a start finds at the lock.
enum class LockState {
    // This instance holds the lock.
    Held,
    // A program that runs holds it.
    Running,
    // A lock that no running program of this machine is known to hold stays in the way: another machine's,
    // one whose holder cannot be read, or one of a program that is gone that cannot be removed.
    Blocked,
    // No lock can be made here (the folder cannot be written, the disk is full): the program runs without
    // one, since it cannot save over another's files there either.
    Unavailable,
};

class SingleInstance {
public:
    // The lock is the file "<ProgramName>.lock" in Folder; nothing is taken yet.
    SingleInstance(const std::filesystem::path& folder, const QString& programName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock (holding it already counts as held). A lock left by a process of this machine that is
    // gone is removed and taken over whatever its owner or mode, when the folder lets this user remove it.
    LockState TryAcquire();
    bool Held() const { return held_; }
    // The path of the lock file.
    QString LockPath() const;
    // After Blocked: what blocks the start, naming the lock file, its holder and what the user can do.
    // After Unavailable: why no lock could be made.
    const QString& Detail() const { return detail_; }

private:
    // One look at the lock file that a failed attempt left in place.
    LockState Inspect(bool* removed);

    std::unique_ptr<QLockFile> lock_;
    std::filesystem::path folder_;
    QString programName_;
    QString detail_;
    bool held_ = false;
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
