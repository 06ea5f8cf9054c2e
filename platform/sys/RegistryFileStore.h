// The registry of this platform: a RegistryStore kept in one file.
#pragma once

#include <filesystem>
#include <string>

#include "common/RegistryMemoryStore.h"
#include "common/Result.h"

// A registry in one file. The whole registry is read from the file, and read again before each operation
// when the file has changed on disk (another program wrote it). A store opened for writing saves the whole
// registry atomically after each change; when that fails the change is undone and the operation gives
// RegCantWrite. A store opened read-only never writes the file: every change gives RegAccessDenied, and
// so does opening a key with write rights.
//
// A missing file is an empty registry. A damaged file is never overwritten: while the file is damaged
// every operation gives RegBadDb and LoadStatus() says what is wrong.
//
// File layout (little-endian): the 8 bytes "HLVREG1\0", a 64-bit FNV-1a checksum of the body, then the
// body: a 32-bit count of roots, and per root its 32-bit number and its key. A key is its name (16-bit
// length, bytes), a 32-bit count of values, each value's name (16-bit length, bytes), 32-bit type and data
// (32-bit length, bytes), then a 32-bit count of subkeys and the subkeys in the same form.
class RegistryFileStore : public RegistryStore {
public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit RegistryFileStore(std::filesystem::path file, Mode mode = Mode::ReadWrite);

    // The file the programs use: the environment variable HALVERN_REGISTRY when it is set and not empty,
    // else "registry.dat" in the program folder appPath.
    static std::filesystem::path DefaultPath(const std::filesystem::path& appPath);

    const std::filesystem::path& File() const { return file_; }
    Mode OpenMode() const { return mode_; }
    // Whether the file as last read was usable; the error says why not.
    const Status& LoadStatus() const { return loadStatus_; }

    std::int32_t OpenKey(std::int32_t root, const std::string& path, std::uint32_t access) override;
    std::int32_t CreateKey(std::int32_t root, const std::string& path) override;
    std::int32_t DeleteKey(std::int32_t root, const std::string& path) override;
    std::int32_t QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                            RegValueData& out) override;
    std::int32_t SetValue(std::int32_t root, const std::string& path, const std::string& name,
                          const RegValueData& value) override;
    std::int32_t DeleteValue(std::int32_t root, const std::string& path, const std::string& name) override;
    std::int32_t EnumKey(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t EnumValue(std::int32_t root, const std::string& path, std::uint32_t index, std::string& name) override;
    std::int32_t QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info) override;

    // The bytes of a registry in the file layout, and the registry of such bytes (fails on damage).
    static std::string Serialize(const RegistryTree& tree);
    static Result<RegistryTree> Parse(const std::string& bytes);

private:
    // Reads the file again when its content differs from what was last read. False when it is damaged.
    bool Refresh();
    // Runs a change on the working copy and saves it; undoes the change when the save fails.
    template <typename Change> std::int32_t Modify(Change change);

    std::filesystem::path file_;
    Mode mode_;
    MemoryRegistryStore memory_;
    std::string lastBytes_;
    bool lastExisted_ = false;
    bool loaded_ = false;
    Status loadStatus_;
};
