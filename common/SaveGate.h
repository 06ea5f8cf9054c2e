// A gate on the saves into a folder. A program that may lose the right to save over the files of its folder
// (it runs without its one-instance lock, and another program may take the lock meanwhile) installs one on
// that folder; every writer of files asks it before it writes, replaces, renames or removes a file there.
// The replacement of a whole file (WriteFileAtomic, CopyFileAtomic) asks by itself, and so do the removal and
// the rename of a file (RemoveFile, RenameFile in FileUtil.h).
//
// A gate of a program that runs without its lock also keeps a record of the files of its folder as the
// program last saw them: as they were when the gate was installed, when the program read them (ReadWholeFile,
// IniDocument::Load) and as its own saves left them (the writers note each save). Such a program may take the
// lock later, once another has run and ended meanwhile; a save of a file that another program has changed,
// made or removed since the program last saw it is then refused, so that the program never saves over what
// another has saved. A change is a change of the content: a file that still holds the bytes the program last
// read or saved (or found when the gate was installed) is the program's own, whatever its times, mode or links
// say (a touch, the same bytes written back, a chmod, a backup's hard link).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/Result.h"

class SaveGate {
public:
    // While alive, a file in folder or below it may be written only when maySave succeeds; its error says why
    // not. Gates may be installed and removed in any order; a file inside the folders of several asks each.
    // With the name of a program that runs without its lock (lockless), the gate also refuses a save of a file
    // that another program has changed, made or removed since this program last saw it; the refusal names the
    // program. A program that holds its lock installs its gate without a name: then nothing is recorded.
    SaveGate(std::filesystem::path folder, std::function<Status()> maySave, std::string lockless = {});
    ~SaveGate();
    SaveGate(const SaveGate&) = delete;
    SaveGate& operator=(const SaveGate&) = delete;

    // Whether path lies in the gate's folder or below it: as the program names it (made absolute and normal,
    // whatever symbolic links lie on the way, so that a subfolder that links elsewhere is the folder's too),
    // or with the folders on the way followed through symbolic links (a path reached through a link to the
    // folder). The file itself is not followed: a save replaces a link in the folder, whatever it points to.
    bool Holds(const std::filesystem::path& path) const;
    // The gate's answer for a save of path: maySave's, then (for a program without its lock) whether the file is
    // as the program last saw it.
    Status MaySave(const std::filesystem::path& path);

private:
    friend void NoteRead(const std::filesystem::path& path);
    friend void NoteSaved(const std::filesystem::path& path);

    // Where a file was when the program last saw it, as far as a save over it is concerned.
    struct Identity {
        bool Exists = false;
        // A regular file (not a link, a folder or anything else).
        bool Regular = false;
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
        std::uint64_t Size = 0;
        std::int64_t ModifiedNs = 0;
        std::int64_t ChangedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    // How the program came to see a file.
    enum class Seen { AtStart, Read, Saved };
    struct Record {
        Identity Is;
        Seen How = Seen::AtStart;
        // The digest of the content (of Is.Size bytes) where the program knew it: a file it read or saved, and a
        // small one found when the gate was installed.
        std::optional<std::uint64_t> Digest;
    };

    static Identity IdentityOf(const std::filesystem::path& path);
    bool Watches() const { return !lockless_.empty(); }
    // Records the files of the folder as they are, entering the linked folders in it.
    void RecordFolder();
    void Note(const std::filesystem::path& normal, Seen how);
    // Notes path in every gate of a program without its lock that holds it.
    static void NoteEach(const std::filesystem::path& path, Seen how);
    // Whether the file at normal, which is now, still holds what last recorded of it.
    static bool SameContent(const Record& last, const Identity& now, const std::filesystem::path& normal);
    // Whether the file at normal is as the program last saw it; a file whose content is what the program saw is
    // recorded as it is now.
    Status Unchanged(const std::filesystem::path& normal);

    std::filesystem::path folder_;
    std::function<Status()> maySave_;
    std::string lockless_;
    // Since when the program runs without its lock, on the clock that stamps file times.
    std::int64_t sinceNs_ = 0;
    // The files by their paths with the folders on the way resolved: one key for a file however it is reached.
    std::map<std::filesystem::path, Record> seen_;
};

// Whether path may be written now: yes where no live gate holds it, else what each gate that holds it says
// (the first refusal).
Status MayWriteFile(const std::filesystem::path& path);

// Called by a reader just before it reads path (or finds it missing): a gate of a program without its lock
// records the file as read then, with a digest of its content. A file whose content another program has changed
// since this program last saw it stays recorded as it was: what the program holds may come from the earlier
// read, and a later read (a merge of a few keys) does not make the other's save the program's own.
void NoteRead(const std::filesystem::path& path);

// Called by a writer once it has written, replaced, renamed (both names) or removed path after MayWriteFile let
// it: a gate of a program without its lock records the file as the program left it, with a digest of its
// content.
void NoteSaved(const std::filesystem::path& path);
