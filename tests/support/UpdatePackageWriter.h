// Update packages (".zupd") made from the documented layout, independently of the updater's own code:
// a 32-bit digest length, the payload's MD5 as 32 upper-case hex digits, the payload's length, then the
// payload compressed as one zlib stream. The payload is a 32-bit file count and per file its name and
// data, each preceded by its 32-bit length. Integers are little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PackageFile {
    std::string Name;
    std::string Data;
};

// What a test may spoil in a package.
struct PackageFaults {
    std::optional<std::string> Digest = std::nullopt;         // replaces the payload's digest text
    std::optional<std::int32_t> DigestLength = std::nullopt;  // replaces the digest's length field
    std::optional<std::int32_t> PayloadLength = std::nullopt; // replaces the announced uncompressed length
    bool DamageStream = false;                                // spoils the zlib stream's header
};

// The MD5 of bytes as 32 upper-case hex digits.
std::string Md5Upper(std::string_view bytes);

// The payload of the files, in order.
std::string UpdatePayload(const std::vector<PackageFile>& files);
// A payload whose entries are written exactly as given: count, then per entry the name length, name,
// data length and data (lengths need not match the texts).
struct RawPayloadEntry {
    std::int32_t NameLength = 0;
    std::string Name;
    std::int32_t DataLength = 0;
    std::string Data;
};
std::string RawUpdatePayload(std::int32_t count, const std::vector<RawPayloadEntry>& entries);

// The package of a payload.
std::string UpdatePackageOf(const std::string& payload, const PackageFaults& faults = {});
// The package of the files.
std::string UpdatePackage(const std::vector<PackageFile>& files, const PackageFaults& faults = {});

// The "update.lst" line that copies a file: "COPY*name*MD5".
std::string CopyLine(const std::string& name, const std::string& data);
