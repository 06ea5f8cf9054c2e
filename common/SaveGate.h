// A gate on the saves into a folder. A program that may lose the right to save over the files of its folder
// (it runs without its one-instance lock, and another program may take the lock meanwhile) installs one on
// that folder; every writer of files asks it before it writes, replaces, renames or removes a file there.
// The replacement of a whole file (WriteFileAtomic, CopyFileAtomic) asks by itself.
#pragma once

#include <filesystem>
#include <functional>

#include "common/Result.h"

class SaveGate {
public:
    // While alive, a file in folder or below it may be written only when maySave succeeds; its error says why
    // not. Gates may be installed and removed in any order; a file inside the folders of several asks each.
    SaveGate(std::filesystem::path folder, std::function<Status()> maySave);
    ~SaveGate();
    SaveGate(const SaveGate&) = delete;
    SaveGate& operator=(const SaveGate&) = delete;

    // Whether path lies in the gate's folder or below it. The folders on the way are followed through symbolic
    // links; the file itself is not (a save replaces a link in the folder, whatever it points to).
    bool Holds(const std::filesystem::path& path) const;
    Status MaySave() const { return maySave_(); }

private:
    std::filesystem::path folder_;
    std::function<Status()> maySave_;
};

// Whether path may be written now: yes where no live gate holds it, else what each gate that holds it says
// (the first refusal).
Status MayWriteFile(const std::filesystem::path& path);
