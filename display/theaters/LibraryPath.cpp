/*
 * Copies a path's UTF-8 units unchanged into a plain char string.
 */
#include "display/theaters/LibraryPath.h"

std::string LibraryPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
