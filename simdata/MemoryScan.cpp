#include "simdata/MemoryScan.h"

#include <algorithm>
#include <array>

#include "platform/sys/ProcessMemory.h"
#include "platform/sys/WindowDirectory.h"

namespace {

constexpr std::array<std::uint8_t, 4> Marker = {10, 'S', 'p', 'd'};
constexpr std::uint8_t MarkedP = 'P';
// Bytes from the record's first byte to the marker's last: 60 record bytes plus "Spd" minus one.
constexpr std::uint64_t RecordReach = ScanRecordBytes + 2;
// Regions of any size are copied in pieces of this size, from the top down, each with the bytes that a
// record beginning below it needs, so that a large region never needs a large copy.
constexpr std::uint64_t ChunkBytes = 8u * 1024u * 1024u;

} // namespace

void ScanRecords::Append(const std::uint8_t* record)
{
    if (bytes_.size() + ScanRecordBytes > bytes_.capacity()) {
        bytes_.reserve(bytes_.capacity() + ScanBufferStep);
    }
    bytes_.insert(bytes_.end(), record, record + ScanRecordBytes);
}

void SearchScanRegion(std::span<const std::uint8_t> copy, std::uint64_t copyStart, std::uint64_t searchFrom,
                      std::uint64_t searchTo, ScanRecords& records, const std::function<void(std::uint64_t)>& mark)
{
    const std::uint64_t copyEnd = copyStart + copy.size();
    searchTo = std::min(searchTo, copyEnd);
    // The lowest marker end that still has its whole record inside the region and inside the copy.
    const std::uint64_t lowest = std::max({searchFrom, RecordReach, copyStart + RecordReach});
    for (std::uint64_t i = searchTo; i-- > lowest;) {
        const std::uint8_t* end = copy.data() + (i - copyStart);
        if (end[0] != Marker[3] || end[-1] != Marker[2] || end[-2] != Marker[1] || end[-3] != Marker[0]) {
            continue;
        }
        records.Append(end - RecordReach);
        mark(i - 1);
    }
}

std::int32_t ScanProcessMemory(WindowDirectory& windows, ProcessMemory& memory, const std::string& title,
                               const std::function<void(std::span<const std::uint8_t>)>& deliver)
{
    const WindowHandle window = windows.FindWindow(title);
    if (!window) {
        return ScanNoWindow;
    }
    const long processId = windows.ProcessId(window);
    if (processId <= 0) {
        return ScanNoWindow;
    }

    ScanRecords records;
    const Result<std::vector<MemoryRegion>> regions = memory.Regions(processId);
    if (regions) {
        std::vector<std::uint8_t> copy;
        for (const MemoryRegion& region : *regions) {
            if (region.Size == 0) {
                continue;
            }
            const auto mark = [&](std::uint64_t position) {
                // The mark is not checked: a record whose mark could not be written is taken again next time.
                const std::uint8_t p = MarkedP;
                memory.Write(processId, region.Base + position, std::span<const std::uint8_t>(&p, 1));
            };
            for (std::uint64_t top = region.Size; top > 0;) {
                const std::uint64_t bottom = top > ChunkBytes ? top - ChunkBytes : 0;
                const std::uint64_t copyStart = bottom > RecordReach ? bottom - RecordReach : 0;
                copy.resize(static_cast<std::size_t>(top - copyStart));
                const std::size_t got = memory.Read(processId, region.Base + copyStart, copy);
                SearchScanRegion(std::span<const std::uint8_t>(copy.data(), got), copyStart, bottom, top, records,
                                 mark);
                top = bottom;
            }
        }
    }
    deliver(records.Bytes());
    return ScanDone;
}
