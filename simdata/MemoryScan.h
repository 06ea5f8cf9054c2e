// The scan of another process's memory for the 60-byte text records that end in front of a "Spd" line.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class ProcessMemory;
class WindowDirectory;

// One record is the 60 bytes that end with the line feed of the marker "\nSpd".
inline constexpr std::size_t ScanRecordBytes = 60;
// The record buffer starts with room for 100 records and grows by as much whenever it is full.
inline constexpr std::size_t ScanBufferStep = 6000;

// Results of ScanProcessMemory, as the export returns them.
inline constexpr std::int32_t ScanDone = 0;
inline constexpr std::int32_t ScanNoWindow = 1;

// Records found in one pass, back to back in the order found.
class ScanRecords {
public:
    ScanRecords() { bytes_.reserve(ScanBufferStep); }
    void Append(const std::uint8_t* record);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Searches a copy of the bytes at positions [searchFrom, searchTo) of a region from the top down. copy holds
// the region's bytes from copyStart on (so that a record may begin below searchFrom). For every marker whose
// last byte lies at region position i >= 62, appends the record and calls mark(i - 1), the position of the
// marker's "p". Positions are relative to the region's start.
void SearchScanRegion(std::span<const std::uint8_t> copy, std::uint64_t copyStart, std::uint64_t searchFrom,
                      std::uint64_t searchTo, ScanRecords& records, const std::function<void(std::uint64_t)>& mark);

// One pass: finds the window titled title, walks the private regions of its process in ascending order,
// takes every record (writing "P" over the marker's "p" in the process) and calls deliver once with all of
// them. Returns ScanNoWindow (without calling deliver) when there is no such window or no process id.
std::int32_t ScanProcessMemory(WindowDirectory& windows, ProcessMemory& memory, const std::string& title,
                               const std::function<void(std::span<const std::uint8_t>)>& deliver);
