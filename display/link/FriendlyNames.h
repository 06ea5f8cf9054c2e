// "FriendlyNames.ini": the AI names that the "Auto Friends" option marks as friendly.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"

#include <filesystem>
#include <string>

inline constexpr const char* FriendlyNamesFileName = "FriendlyNames.ini";

// One entry per line of the file, from index 1, lines taken as they stand (without their line end). A
// missing file gives an empty list; a file that cannot be read is an error.
Result<OneBasedList<std::string>> LoadFriendlyNames(const std::filesystem::path& appPath);
