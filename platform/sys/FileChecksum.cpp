#include "platform/sys/FileChecksum.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include <zlib.h>

// The checksum component that setups were first made with does not document its algorithm, so the text is
// our choice: the CRC-32 of zlib (the common IEEE polynomial) over the whole file, as 8 upper-case hex digits.
// The players' program must compute the same text for a check line to pass.

namespace {

std::string HexText(uLong crc)
{
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08lX", crc & 0xFFFFFFFFul);
    return text.data();
}

} // namespace

std::string Crc32Text(const void* data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return HexText(crc);
}

Result<std::string> Crc32FileChecksum::Checksum(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Result<std::string>::Fail("The file " + file.string() + " does not exist or is not a file.");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Result<std::string>::Fail("The file " + file.string() + " cannot be opened.");
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    std::array<char, 65536> buffer{};
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
    }
    if (in.bad()) {
        return Result<std::string>::Fail("The file " + file.string() + " cannot be read.");
    }
    return HexText(crc);
}

Result<std::string> FakeFileChecksum::Checksum(const std::filesystem::path& file)
{
    const auto it = answers_.find(file);
    if (it == answers_.end()) {
        return Result<std::string>::Fail("The file " + file.string() + " cannot be read.");
    }
    return it->second;
}
