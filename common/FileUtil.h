// Files and folders. Paths from the system's own text are Windows-1252 with "\" (or "/") separators;
// they reach the file system only through ToFsPath, which gives a UTF-8 path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/Result.h"

// A Windows-1252 path text as a file system path: the text is converted to UTF-8 and, where "\" is not
// the native separator, every "\" becomes "/".
std::filesystem::path ToFsPath(std::string_view cp1252Path);

// A file system path (a name read from a folder) as Windows-1252 text; characters the code page lacks
// become '?'. Separators stay as the file system writes them.
std::string FromFsPath(const std::filesystem::path& path);

// Whether a name from outside (a file, a package, a message) may become one path component: not empty,
// not "." or "..", and without "/", "\" or NUL.
bool IsPlainName(std::string_view name);

// Whether path names an existing file, not a folder. Empty gives false; one final "\" or "/" is removed.
bool FileExists(std::string_view cp1252Path);

// Whether path names an existing folder. Empty gives false; one final "\" or "/" is removed.
bool FolderExists(std::string_view cp1252Path);

// Creates one folder (the parent must exist) after removing one final "\" or "/". True on success; false
// on any failure, including a folder or file of that name that already exists.
bool CreateFolder(std::string_view cp1252Path);

// Removes the file (or link) at path once the save gates let it (SaveGate.h), and notes the removal to them, so
// that a later save of that name is not taken for another program's. A missing file counts as removed. Fails
// with the gate's reason or the system's message; nothing is removed then.
Status RemoveFile(const std::filesystem::path& path);

// Renames the file from to to (replacing a file at to) once the save gates let both names, and notes both. Fails
// with the gate's reason or the system's message; nothing is renamed then.
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole content of a file. Fails with a clear message when the file is missing, is not a regular
// file, cannot be read or is larger than maxBytes.
Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// Finds a simulator file written with "\" (or "/") separators in any letter case below base on a
// case-sensitive file system: each component is matched exactly when such an entry exists, else without
// regard to case (Windows-1252 rules; among several such entries the first in name order). Empty
// components and "." are skipped. Returns the existing path (a file or a folder), or an empty path when a
// component is missing, a component is "..", or a component before the last is not a folder.
std::filesystem::path ResolveSimPath(const std::filesystem::path& base, std::string_view cp1252Relative);
