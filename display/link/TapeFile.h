// The tape file: a 41-byte header and then one frame per keepalive, each a full copy of the AI list and
// the human-client list with the time. Plain encoding and decoding over byte buffers; the recorder and the
// player do the file handling.
#pragma once

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/OneBasedList.h"
#include "display/link/LinkModels.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view TapeMagic = "TAPEv2.01";
inline constexpr std::size_t TapeHeaderSize = 41;
// Byte offsets of the header fields that are rewritten while and after recording.
inline constexpr std::size_t TapeFrameCountOffset = 9;
inline constexpr std::size_t TapeCycleOffset = 13;
// Encoded size of an AI slot and of a client slot without their texts and histories.
inline constexpr std::size_t TapeAIPlotFixedSize = 29;
inline constexpr std::size_t TapeClientFixedSize = 52;
// The most slots a list of a frame may declare; a larger count marks a damaged tape.
inline constexpr std::uint32_t TapeListSlotCap = 1u << 24;

struct TapeHeader {
    std::int32_t FrameCount = 0;
    std::int32_t CycleMs = 0;
    double StartDate = 0; // days since 30 December 1899, the time of day as the fraction
    double BullsX = 0;    // km
    double BullsY = 0;    // km
    bool operator==(const TapeHeader&) const = default;
};

// One recorded moment. Slot 0 of each list holds nothing: it is written as an empty record and read back
// as a default one.
struct TapeFrame {
    double Time = 0; // days since 30 December 1899
    OneBasedList<AIPlot> AI;
    OneBasedList<ClientPlot> Clients;
    bool operator==(const TapeFrame&) const = default;
};

// The whole 41-byte header, magic included.
void EncodeTapeHeader(ByteWriter& out, const TapeHeader& header);
// One frame from the live lists (not changed) and the time.
void EncodeTapeFrame(ByteWriter& out, double time, const OneBasedList<AIPlot>& ai,
                     const OneBasedList<ClientPlot>& clients);
std::string EncodeTapeFrame(const TapeFrame& frame);

// Whether bytes begin with the magic.
bool HasTapeMagic(std::string_view bytes);
// Reads the header fields after the magic (from offset 9); the reader fails when fewer than 32 bytes are
// left.
bool DecodeTapeHeaderFields(ByteReader& in, TapeHeader& header);
// Reads one frame. Every count and length is checked against what is left before anything is allocated;
// on a damaged frame the reader fails (with its error text) and frame holds whatever was read before.
bool DecodeTapeFrame(ByteReader& in, TapeFrame& frame);
