// The updater's file and folder utilities. Names from a package, "update.lst" or an address are checked
// with IsUpdateFileName before they become paths.
#pragma once

#include "common/AtomicFile.h"
#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <string_view>

// Whether name (Windows-1252) may name a file inside the program folder or the work folder: a plain
// name (no "/", "\", NUL, not "." or ".."), without ":" or control characters, and not a name that the
// Windows file system would turn into "." or ".." by dropping trailing dots and blanks.
bool IsUpdateFileName(std::string_view name);

// The file called name in folder. A file system that tells letter cases apart still finds an entry
// written in another case, as Windows does; without one, folder/name.
std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view name);

// Deletes the folder with everything in it, except read-only files (without any write permission).
// True on success; false on any failure, and what was deleted before it stays deleted.
bool DeleteFolder(const std::filesystem::path& folder);

// Removes what copies and saves of the updater left in the program folder when a kill or a power loss cut them
// off: the temporary files "<name>.tmp<n>-<n>-<n>" that CopyFileAtomic and WriteFileAtomic write beside the
// file they replace. Every file the updater replaces (a COPY or its "$name", an ADDTOINI's ini file,
// "Loader.lst") is a plain name of the program folder, so only the folder itself is looked at, not below it.
// Only regular files of exactly that form are removed, never a link or a folder, and never the leftovers of
// the files that the display and the server save there while they run ("Kestrav.ini", "Dunmarle.ini",
// "common.ini"): they start the updater, one of them may be in the middle of such a save, and they clear
// their own at their start. Returns how many were removed.
int RemoveCopyLeftovers(const std::filesystem::path& programFolder);

// When the two paths differ (compared without regard to letter case), copies source over target a block at
// a time (CopyFileAtomic), replacing target as a whole through the file writer; afterBlock, when given, runs
// after each block. A replaced target keeps its permissions (an executable stays executable).
Status CopyIfDifferent(const std::filesystem::path& source, const std::filesystem::path& target,
                       FileWriter& writer = ActiveFileWriter(), const std::function<void()>& afterBlock = {});
