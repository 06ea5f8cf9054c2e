// One running instance per program and program folder: a lock file in the program folder.
#pragma once

#include "appkit/Prompter.h"

#include <QString>

#include <filesystem>
#include <memory>

class QLockFile;

class SingleInstance {
public:
    // The lock is the file "<ProgramName>.lock" in Folder; nothing is taken yet.
    SingleInstance(const std::filesystem::path& folder, const QString& programName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this instance now holds the lock (also when it held it already). False when another
    // running instance holds it; a lock left by a program that is no longer running is taken over.
    bool TryAcquire();
    bool Held() const { return held_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// TryAcquire, and when another instance runs, tells the user with an OK box (Text, Title, Icon, no
// bracket: no window of this instance is up yet) and returns false: the caller then ends at once.
bool AcquireOrTell(SingleInstance& instance, Prompter& prompter, const QString& text, const QString& title,
                   MsgIcon icon = MsgIcon::None);
