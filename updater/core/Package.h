// The update package (".zupd"): a digest of the payload, its length and the payload compressed as one
// zlib stream; the payload holds the files of the update, "update.lst" among them.
//
// Package (integers 32-bit signed little-endian, text single-byte without terminator):
//   DigestLength, PayloadDigest (32 upper-case hex digits of the payload's MD5), PayloadLength,
//   then the compressed payload to the end of the file.
// Payload:
//   FileCount, then per file: NameLength, Name, DataLength, Data.
#pragma once

#include "common/Result.h"
#include "updater/core/UpdaterError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class UpdateLog;

// The largest package the updater takes: it is held in memory whole while it is unpacked.
inline constexpr std::uint64_t MaxPackageBytes = std::uint64_t{1} << 30;

// Inflates and deflates byte arrays with zlib, keeping the sizes of the last call.
class CompressZIt {
public:
    // Inflates data into at most origSize + 1 bytes. On 0 data holds the inflated bytes and OriginalSize()
    // their count; any other zlib result leaves data unchanged and both sizes 0. An array of fewer than two
    // bytes gives 0 and stays as it is. A negative origSize gives Z_BUF_ERROR.
    int DecompressData(std::vector<std::uint8_t>& data, std::int32_t origSize);
    // Deflates data; on 0 data holds the deflated bytes and CompressedSize() their count.
    int CompressData(std::vector<std::uint8_t>& data);

    std::int32_t CompressedSize() const { return compressedSize_; }
    std::int32_t OriginalSize() const { return originalSize_; }

private:
    std::int32_t compressedSize_ = 0;
    std::int32_t originalSize_ = 0;
};

// MD5 digests as 32 upper-case hexadecimal digits.
class MD5Hash {
public:
    // The digest of a file's bytes, read in blocks of 16384 bytes; "" when the file does not exist, an
    // error when it exists but cannot be read.
    static Result<std::string> HashFile(const std::filesystem::path& file);
    static std::string HashBytes(std::span<const std::uint8_t> block);
};

// The outcome of ExtractPackage: a code, or an error that stops the apply.
struct ExtractResult {
    std::int32_t Code = 0; // 0 unpacked, 100 package of 4 bytes or less, 200 digest differs, else zlib's result
    std::optional<UpdaterError> Error;
};

namespace PackageCode {
inline constexpr std::int32_t Unpacked = 0;
inline constexpr std::int32_t TooShort = 100;
inline constexpr std::int32_t DigestDiffers = 200;
} // namespace PackageCode

// Checks the package and unpacks its files into targetFolder: the payload is inflated and written to
// "uncompressed.bin" there, its digest compared, and then every file written under its own name. Every
// length and count is checked against what is left before anything is allocated, and every name must be
// a plain file name (IsUpdateFileName); the whole payload is checked before the first file is written,
// so a bad entry leaves no file of the package behind. The line "Opened <folder>uncompressed.bin" goes
// to log when one is given.
ExtractResult ExtractPackage(const std::filesystem::path& packagePath, const std::filesystem::path& targetFolder,
                             UpdateLog* log);
