// The current theater's areas file "Theaters/<Name>_Areas.dat": loaded by the theater reload, saved before
// a theater switch and at the program's end.
//
// A file that cannot be loaded (a header of another version, damage, a read failure) is reported and
// set aside under a name of its own, so that no later save writes over what it held; until something is
// added, the save then writes nothing in its place. A save replaces the file as a whole or leaves the old
// one as it was.
#pragma once

#include "appkit/Prompter.h"
#include "display/areas/AreaModel.h"
#include "display/areas/AreasStore.h"
#include "display/base/SettingsRecord.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct AreaFilesContext {
    std::filesystem::path AppPath;
    // The current theater, whose Name names the file; nullptr when there is none.
    std::function<const TheaterRecord*()> CurrentTheater;
    Prompter& Prompts;
    AreaModel& Areas;
};

class AreaFileStore : public AreasStore {
public:
    explicit AreaFileStore(AreaFilesContext context) : ctx_(context) {}

    // Empties the lists, then fills them from the current theater's file. A missing file leaves them
    // empty without a word; a file that cannot be loaded leaves them empty, is reported and set aside.
    void LoadAreasFile() override;
    // Writes the lists as a version-3 file; on failure the old file stays and the error says why.
    Status SaveAreasFile() override;
    // Tells the observers that the tree is to be rebuilt with selectKey selected.
    void RefreshList(const std::string& selectKey) override;

    // Where the last file that could not be loaded went; empty when it stayed in place or there was none.
    const std::filesystem::path& SetAsidePath() const { return setAside_; }

private:
    std::optional<std::filesystem::path> CurrentPath() const;
    // Moves a file that could not be loaded out of the way; returns what to tell the user about it.
    QString SetAside(const std::filesystem::path& path);

    AreaFilesContext ctx_;
    // The file of the last load, and what became of it when it could not be loaded.
    std::filesystem::path loadedPath_;
    std::filesystem::path setAside_;
    bool keepInPlace_ = false; // it could not be moved: no save may replace it
    bool noEmptySave_ = false; // it was moved and nothing has been saved in its place yet
};
