// Another process's memory: its committed private regions, read and written in place.
#pragma once

#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

// One region of a process's address space that holds the process's own data (heap, stack, anonymous
// mappings; not mapped files or program images) and can be read.
struct MemoryRegion {
    std::uint64_t Base = 0;
    std::uint64_t Size = 0;
    bool Writable = false;
    bool operator==(const MemoryRegion&) const = default;
};

class ProcessMemory {
public:
    virtual ~ProcessMemory() = default;
    // The readable private regions in ascending address order; an error when the process is unknown or its
    // map cannot be read.
    virtual Result<std::vector<MemoryRegion>> Regions(long processId) = 0;
    // Copies up to out.size() bytes from address; returns how many bytes were copied (fewer when a page on
    // the way cannot be read, 0 on failure).
    virtual std::size_t Read(long processId, std::uint64_t address, std::span<std::uint8_t> out) = 0;
    // Writes the bytes at address; true when all of them were written.
    virtual bool Write(long processId, std::uint64_t address, std::span<const std::uint8_t> bytes) = 0;
};

// Linux: regions from /proc/<pid>/maps, copies with process_vm_readv / process_vm_writev. Needs the right to
// trace the process (same user and a permissive ptrace scope, the process's parent, or CAP_SYS_PTRACE); no
// handle is kept open between calls.
class LinuxProcessMemory final : public ProcessMemory {
public:
    Result<std::vector<MemoryRegion>> Regions(long processId) override;
    std::size_t Read(long processId, std::uint64_t address, std::span<std::uint8_t> out) override;
    bool Write(long processId, std::uint64_t address, std::span<const std::uint8_t> bytes) override;
};

// Parses the text of a /proc/<pid>/maps file into the regions Regions() reports (readable, private, not
// backed by a file; the kernel's own "[vvar]", "[vdso]" and "[vsyscall]" left out).
std::vector<MemoryRegion> ParseMemoryMaps(const std::string& mapsText);

// In-process memory for tests: regions added by the test with their bytes.
class FakeProcessMemory final : public ProcessMemory {
public:
    void AddRegion(long processId, std::uint64_t base, std::vector<std::uint8_t> bytes, bool writable = true);
    // The current bytes of the region that starts at base (empty when none).
    std::vector<std::uint8_t> RegionBytes(long processId, std::uint64_t base) const;

    Result<std::vector<MemoryRegion>> Regions(long processId) override;
    std::size_t Read(long processId, std::uint64_t address, std::span<std::uint8_t> out) override;
    bool Write(long processId, std::uint64_t address, std::span<const std::uint8_t> bytes) override;

private:
    struct Region {
        std::vector<std::uint8_t> Bytes;
        bool Writable = true;
    };
    std::map<long, std::map<std::uint64_t, Region>> processes_;
};
