// The LZSS codec of the simulator's campaign files: a 4096-byte ring that starts zeroed with the first
// write at position 1, one flag bit per item (1 = literal), matches of 2 to 17 bytes coded as an absolute
// ring position. The stream has no header and no end marker.
#pragma once

#include <cstddef>
#include <cstdint>

struct LzssExpandResult {
    std::size_t SourceUsed = 0; // source bytes read, counting flag bytes and both bytes of every match
    std::size_t Produced = 0;   // bytes written to the destination
    bool SourceEnded = false;   // the source ended before the output was complete
};

// Expands from src (srcLength bytes) into dst until outLength bytes are produced. Never reads past
// srcLength nor writes past outLength. A match longer than the bytes still to produce ends the expansion
// (its two bytes are counted, nothing of it is written); the bytes of dst not produced are left as they
// were.
LzssExpandResult LzssExpand(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst, std::size_t outLength);

// The largest output of LzssCompress for srcLength input bytes (all literals).
constexpr std::size_t LzssCompressBound(std::size_t srcLength)
{
    return srcLength + (srcLength + 7) / 8;
}

// Compresses srcLength bytes into dst, which must hold LzssCompressBound(srcLength) bytes; returns the
// number of bytes written. The output is exact to the byte: the match search keeps the ties and
// positions of the simulator's own encoder.
std::size_t LzssCompress(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dst);
