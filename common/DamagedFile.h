// Keeping a user's bytes when a file does not read cleanly, and clearing what a cut-off save left behind.
#pragma once

#include <filesystem>

#include "common/Result.h"

// The first free name beside path for a file that did not read cleanly: "<name>.damaged", then
// "<name>.damaged2", "<name>.damaged3" ... Fails when a thousand such names are taken or the folder
// cannot be asked.
Result<std::filesystem::path> DamagedCopyName(const std::filesystem::path& path);

// Copies path to its first free damaged-copy name (DamagedCopyName) and returns the copy's path. The
// original stays where it is; nothing is overwritten. Fails with a message that names the file when the
// copy cannot be made (the caller must then not save over the original).
Result<std::filesystem::path> CopyAside(const std::filesystem::path& path);

// True when name is one that WriteFileAtomic gives its temporary files ("<file>.tmp<n>-<n>-<n>").
bool IsSaveLeftoverName(const std::filesystem::path& name);

// Removes the temporary files that WriteFileAtomic leaves beside their target when a save is cut off
// (a kill between the write and the rename), in folder only (not below it). Only regular files whose
// name has that form are removed. Returns how many were removed.
int RemoveSaveLeftovers(const std::filesystem::path& folder);

// The same for the saves of one file only ("<file>.tmp<n>-<n>-<n>" beside it): for a folder that other
// programs save into as well, where another program's save may be under way.
int RemoveSaveLeftoversOf(const std::filesystem::path& file);
