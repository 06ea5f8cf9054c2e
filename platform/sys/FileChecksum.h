// The checksum text of a file, as setup check lines carry it.
#pragma once

#include "common/Result.h"

#include <filesystem>
#include <map>
#include <string>

class FileChecksum {
public:
    virtual ~FileChecksum() = default;
    // The checksum text of the file; an error text when it cannot be read.
    virtual Result<std::string> Checksum(const std::filesystem::path& file) = 0;
};

// CRC-32 (zlib's crc32) of the whole file as 8 upper-case hex digits, e.g. "CBF43926" for "123456789".
class Crc32FileChecksum final : public FileChecksum {
public:
    Result<std::string> Checksum(const std::filesystem::path& file) override;
};

// The CRC-32 text of bytes in memory.
std::string Crc32Text(const void* data, std::size_t size);

// Fixed answers for tests; a path without an answer gives an error.
class FakeFileChecksum final : public FileChecksum {
public:
    void SetChecksum(const std::filesystem::path& file, std::string text) { answers_[file] = std::move(text); }
    Result<std::string> Checksum(const std::filesystem::path& file) override;

private:
    std::map<std::filesystem::path, std::string> answers_;
};
