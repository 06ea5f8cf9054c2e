/*
 * Loading and saving share a small memory: the path last read, and whether a file that could not
 * be loaded was moved away or had to stay. A load clears that memory and the lists, then fills
 * them again; a save obeys it only while the current theater's path is still the one last loaded.
 * Loading tells no observer that the tree changed, which is left to RefreshList as a separate
 * call.
 */
#include "display/areas/AreaFileStore.h"

#include "appkit/TextConvert.h"
#include "common/AtomicFile.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "display/areas/AreaFileCodec.h"
#include "display/base/TheaterFiles.h"

#include <QCoreApplication>

#include <system_error>

std::optional<std::filesystem::path> AreaFileStore::CurrentPath() const
{
    const TheaterRecord* theater = ctx_.CurrentTheater ? ctx_.CurrentTheater() : nullptr;
    if (theater == nullptr) {
        return std::nullopt;
    }
    return TheaterFiles(ctx_.AppPath, *theater).AreasPath();
}

void AreaFileStore::LoadAreasFile()
{
    ctx_.Areas.Clear();
    loadedPath_.clear();
    setAside_.clear();
    keepInPlace_ = false;
    noEmptySave_ = false;
    // With no theater, no file or a failed existence check, loadedPath_ stays empty, so the guards
    // in SaveAreasFile do not apply and a later save may create the file.
    const std::optional<std::filesystem::path> path = CurrentPath();
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec)) {
        return;
    }
    // Recorded before the outcome is known, because the save guards need the path most when the
    // read fails.
    loadedPath_ = *path;
    AreaFileRead read = ReadAreasFile(*path);
    switch (read.What) {
    case AreaFileRead::Outcome::Loaded:
        ctx_.Areas.AreaFolders = std::move(read.Lists.Folders);
        ctx_.Areas.AreaGroups = std::move(read.Lists.Groups);
        return;
    case AreaFileRead::Outcome::WrongVersion: {
        // The user is told where the file went, so that it can be found again.
        const QString fate = SetAside(*path);
        ctx_.Prompts.Message("Wrong Area File version. Disregarding...\n" + fate, MsgButtons::Ok, MsgIcon::None,
                             QCoreApplication::applicationName());
        return;
    }
    case AreaFileRead::Outcome::Damaged: {
        const QString fate = SetAside(*path);
        ctx_.Prompts.Message("The areas file \"" + PathToQString(path->filename()) +
                                 "\" cannot be loaded: " + QString::fromStdString(read.Error) + ".\n" + fate,
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        return;
    }
    }
}

QString AreaFileStore::SetAside(const std::filesystem::path& path)
{
    // The rename asks the save gates for both names.
    std::string why;
    // Finding a free name and renaming can each fail; both failures end at keepInPlace_ with their
    // reason in why.
    if (const Result<std::filesystem::path> target = DamagedCopyName(path); !target) {
        why = target.Error();
    } else if (const Status renamed = RenameFile(path, *target); !renamed) {
        why = renamed.Error();
    } else {
        setAside_ = *target;
        noEmptySave_ = true;
        return "It was set aside as \"" + PathToQString(target->filename()) + "\"; the theater starts without areas.";
    }
    keepInPlace_ = true;
    return "It could not be set aside" + (why.empty() ? QString() : " (" + ToQString(why) + ")") +
           ", so it will not be overwritten; the theater's areas are not saved until it is moved away.";
}

Status AreaFileStore::SaveAreasFile()
{
    const AreaModel& areas = ctx_.Areas;
    const bool empty = areas.AreaFolders.Empty() && areas.AreaGroups.Empty();
    const std::optional<std::filesystem::path> path = CurrentPath();
    // Without a path, empty lists count as saved, so the error appears only when there are areas
    // to lose.
    if (!path) {
        return empty ? Status()
                     : Status::Fail("The areas cannot be saved: the theater's name is not a plain file name.");
    }
    if (*path == loadedPath_) {
        if (keepInPlace_) {
            return Status::Fail("The areas file \"" + FromFsPath(path->filename()) +
                                "\" could not be loaded or set aside; it was not overwritten.");
        }
        if (noEmptySave_ && empty) {
            // Nothing was added since the file was set aside: no empty file takes its place.
            return {};
        }
    }
    Status saved = WriteFileAtomic(*path, EncodeAreasFile(areas.AreaFolders, areas.AreaGroups));
    // Once a real file stands in the old place, emptiness may be saved too: add a folder, save,
    // delete it and save again, and the second save writes the empty lists.
    if (saved && *path == loadedPath_) {
        noEmptySave_ = false;
    }
    return saved;
}

void AreaFileStore::RefreshList(const std::string& selectKey)
{
    ctx_.Areas.NotifyTreeChanged(selectKey);
}
