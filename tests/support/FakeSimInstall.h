// A fake simulator installation for tests: a base folder with a theater list, theater definition files,
// "theater.map" files and other files at simulator paths, and its registry key in a RegistryStore.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/RegistryStore.h"

class FakeSimInstall {
public:
    enum class Flavour { Falcon4, Bms };

    // The installation lives in base (created when missing).
    FakeSimInstall(std::filesystem::path base, Flavour flavour);

    const std::filesystem::path& Base() const { return base_; }
    Flavour Kind() const { return flavour_; }
    // The registry key of the flavour (under HKEY_LOCAL_MACHINE).
    const char* RegistryKey() const;
    // The root of the theater list's entries relative to the base folder: "" or "Data\".
    std::string ListRoot() const;
    // The theater list relative to the base folder, as the simulator names it.
    std::string TheaterListPath() const;

    // Writes bytes at a path below the base folder written with "\" or "/" (the letter case is kept as
    // given), creating its folders.
    std::filesystem::path WriteFile(const std::string& simPath, const std::string& bytes) const;

    // The theater list with these lines (CR LF line ends).
    void WriteTheaterList(const std::vector<std::string>& lines) const;
    // A theater definition file at entry (relative to the list's root) with these lines (CR LF line ends).
    void WriteTheaterDefinition(const std::string& entry, const std::vector<std::string>& lines) const;
    // "theater.map" of the terrain folder terrainDir (relative to the list's root): byteCount bytes with
    // sizeValue as a 32-bit little-endian value at offset 1068 when it fits.
    void WriteTheaterMap(const std::string& terrainDir, std::int32_t sizeValue, std::size_t byteCount = 1072) const;
    static std::string TheaterMapBytes(std::int32_t sizeValue, std::size_t byteCount);

    // Registers the installation: baseDir (the base folder as text, without a final separator) and
    // curTheater as REG_SZ values with their terminating zero byte, under the flavour's key.
    void Register(RegistryStore& store, const std::string& curTheater = "") const;
    // The base folder as the registry holds it.
    std::string BaseDirText() const;

private:
    std::filesystem::path base_;
    Flavour flavour_;
};
