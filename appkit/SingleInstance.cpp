#include "appkit/SingleInstance.h"

#include "appkit/Prompter.h"

#include <QLockFile>

SingleInstance::SingleInstance(const std::filesystem::path& folder, const QString& programName)
    : lock_(std::make_unique<QLockFile>(
          QString::fromStdString((folder / (programName.toStdString() + ".lock")).string())))
{
    // A lock is only stale when its owner is gone; a running instance keeps it however long it runs.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryAcquire()
{
    if (!held_) {
        held_ = lock_->tryLock(0);
    }
    return held_;
}

bool AcquireOrTell(SingleInstance& instance, Prompter& prompter, const QString& text, const QString& title,
                   MsgIcon icon)
{
    if (instance.TryAcquire()) {
        return true;
    }
    prompter.Message(text, MsgButtons::Ok, icon, title, ModalBracket::None);
    return false;
}
