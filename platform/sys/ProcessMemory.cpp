#include "platform/sys/ProcessMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/uio.h>

namespace {

// 64 MiB of map text; a longer one is refused whole rather than parsed in part.
constexpr std::size_t MaxMapsBytes = 64u << 20;

// Sixteen digits fill 64 bits exactly, so the length limit rules out overflow. "1f" gives 1 * 16 +
// 15 = 31. A prefix such as "0x" is refused, and after a failure value may hold the digits read so
// far, so it must not be used.
bool ParseHex(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 16) {
        return false;
    }
    value = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + static_cast<std::uint64_t>(d);
    }
    return true;
}

} // namespace

std::vector<MemoryRegion> ParseMemoryMaps(const std::string& mapsText)
{
    // Lines that do not parse are skipped, not reported. For example, "1000-3000 rw-p 00000000
    // 00:00 0" gives start 0x1000, size 0x2000, writable.
    std::vector<MemoryRegion> regions;
    std::istringstream lines(mapsText);
    std::string line;
    while (std::getline(lines, line)) {
        // start-end perms offset dev inode [path]
        std::istringstream fields(line);
        std::string range;
        std::string perms;
        std::string offset;
        std::string device;
        std::string inode;
        if (!(fields >> range >> perms >> offset >> device >> inode)) {
            continue;
        }
        std::string path;
        // Takes the rest of the line, so a path with spaces stays whole; an anonymous mapping
        // leaves it empty.
        std::getline(fields >> std::ws, path);
        const auto dash = range.find('-');
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        // end <= start must be refused before the subtraction below, which would wrap around, and
        // perms needs four characters because perms[3] is read.
        if (dash == std::string::npos || !ParseHex(std::string_view(range).substr(0, dash), start) ||
            !ParseHex(std::string_view(range).substr(dash + 1), end) || end <= start || perms.size() < 4) {
            continue;
        }
        const bool readable = perms[0] == 'r';
        const bool priv = perms[3] == 'p';
        // Inode 0 means no file behind the mapping, as for heap, stacks and anonymous memory. The
        // kernel's own mappings have inode 0 too, so they are told apart by name.
        const bool fileBacked = inode != "0";
        const bool kernel = path == "[vvar]" || path == "[vdso]" || path == "[vsyscall]" || path == "[vvar_vclock]";
        // Keeps private memory without a file; shared mappings and everything mapped from a file,
        // a program's code included, are left out. Read-only regions stay in the list, marked as
        // not writable.
        if (readable && priv && !fileBacked && !kernel) {
            regions.push_back({start, end - start, perms[1] == 'w'});
        }
    }
    return regions;
}

Result<std::vector<MemoryRegion>> LinuxProcessMemory::Regions(long processId)
{
    using R = Result<std::vector<MemoryRegion>>;
    if (processId <= 0) {
        return R::Fail("No process " + std::to_string(processId) + ".");
    }
    const std::string path = "/proc/" + std::to_string(processId) + "/maps";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return R::Fail("The memory map of process " + std::to_string(processId) + " cannot be read.");
    }
    // Files under /proc report no size in advance, so the text is read to its end. An empty map
    // gives an empty list, not a failure.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || text.str().size() > MaxMapsBytes) {
        return R::Fail("The memory map of process " + std::to_string(processId) + " cannot be read.");
    }
    return ParseMemoryMaps(text.str());
}

std::size_t LinuxProcessMemory::Read(long processId, std::uint64_t address, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    // One call may copy less than asked, so the loop goes on from where it stopped until the
    // buffer is full or a call makes no progress. Only the returned number of bytes in out is
    // valid; an error on the first call gives 0.
    while (done < out.size()) {
        iovec local{out.data() + done, out.size() - done};
        iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address + done)), out.size() - done};
        const auto n = ::process_vm_readv(static_cast<pid_t>(processId), &local, 1, &remote, 1, 0);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool LinuxProcessMemory::Write(long processId, std::uint64_t address, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // iovec has no const form; the call only reads from this side.
        iovec local{const_cast<std::uint8_t*>(bytes.data() + done), bytes.size() - done};
        iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address + done)), bytes.size() - done};
        const auto n = ::process_vm_writev(static_cast<pid_t>(processId), &local, 1, &remote, 1, 0);
        if (n <= 0) {
            // Bytes copied by earlier rounds stay written, so false does not mean the target is
            // unchanged.
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void FakeProcessMemory::AddRegion(long processId, std::uint64_t base, std::vector<std::uint8_t> bytes, bool writable)
{
    // A second region at the same base replaces the first.
    processes_[processId][base] = Region{std::move(bytes), writable};
}

std::vector<std::uint8_t> FakeProcessMemory::RegionBytes(long processId, std::uint64_t base) const
{
    const auto p = processes_.find(processId);
    if (p == processes_.end()) {
        return {};
    }
    const auto r = p->second.find(base);
    return r == p->second.end() ? std::vector<std::uint8_t>{} : r->second.Bytes;
}

Result<std::vector<MemoryRegion>> FakeProcessMemory::Regions(long processId)
{
    const auto p = processes_.find(processId);
    if (p == processes_.end()) {
        return Result<std::vector<MemoryRegion>>::Fail("No process " + std::to_string(processId) + ".");
    }
    std::vector<MemoryRegion> out;
    for (const auto& [base, region] : p->second) {
        out.push_back({base, region.Bytes.size(), region.Writable});
    }
    return out;
}

std::size_t FakeProcessMemory::Read(long processId, std::uint64_t address, std::span<std::uint8_t> out)
{
    const auto p = processes_.find(processId);
    if (p == processes_.end()) {
        return 0;
    }
    for (const auto& [base, region] : p->second) {
        // Reads from the region that holds the address and stops at its end, even if another
        // follows directly. With 16 bytes at 0x1000, asking for 8 at 0x100C gives 4.
        if (address >= base && address < base + region.Bytes.size()) {
            const std::size_t n = std::min<std::size_t>(out.size(), base + region.Bytes.size() - address);
            std::memcpy(out.data(), region.Bytes.data() + (address - base), n);
            return n;
        }
    }
    return 0;
}

bool FakeProcessMemory::Write(long processId, std::uint64_t address, std::span<const std::uint8_t> bytes)
{
    const auto p = processes_.find(processId);
    if (p == processes_.end()) {
        return false;
    }
    for (auto& [base, region] : p->second) {
        // The whole range must fit in one writable region, so a write here happens fully or not at
        // all. With 16 bytes at 0x1000, 4 bytes at 0x100C fit and 5 do not. Unlike the Linux
        // version, an empty write also needs a matching region.
        if (region.Writable && address >= base && address + bytes.size() <= base + region.Bytes.size()) {
            std::memcpy(region.Bytes.data() + (address - base), bytes.data(), bytes.size());
            return true;
        }
    }
    return false;
}
