// The path text that the simulator data library takes.
#pragma once

#include <filesystem>
#include <string>

// A file system path as the library's zero-terminated UTF-8 path text.
std::string LibraryPath(const std::filesystem::path& path);
