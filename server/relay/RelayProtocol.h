// Framing of the relay protocol: NUL-terminated text messages, a six-letter command word, then data.
#pragma once

#include "common/OneBasedList.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// The field separator inside message data (character 30).
inline constexpr char RS = '\x1e';
// Largest amount of text a peer may send without a terminating NUL, and largest unsent output a peer may
// let pile up; a peer that passes either is dropped.
inline constexpr std::size_t MaxPeerBuffer = 1024 * 1024;
// Bounds on the data of a peer's message, by what its fields are for; a longer message is refused whole.
// A number field: digits with room for blanks, a sign and a fraction.
inline constexpr std::size_t MaxNumberFieldChars = 32;
// Data that is not read.
inline constexpr std::size_t MaxUnreadDataChars = 64;
// A number or side digit and the 36-character position, with room to spare.
inline constexpr std::size_t MaxPositionDataChars = 64;
// A name shown on every display (a callsign, a SIM client's name): the simulator's names are shorter.
inline constexpr std::size_t MaxPeerNameChars = 32;
// Connection slots per listener (socket indexes 1..MaxConnections).
inline constexpr int MaxConnections = 3000;

// The four listeners. The numbers are the order in which they start.
enum class Channel { Validator = 0, Awacs = 1, Sim = 2, Molvy = 3 };
inline constexpr int ChannelCount = 4;

// One message cut from a socket's received text.
struct MessageItem {
    std::string Cmd;
    std::string Data;
    bool operator==(const MessageItem&) const = default;
};

// One connection's receive buffer. Append the received bytes, then the complete messages are cut off the
// front; a tail without NUL stays until more arrives. A tail longer than MaxPeerBuffer marks the buffer
// as overflowed (the peer must be dropped) and is thrown away.
class FrameSplitter {
public:
    // Appends bytes and appends every complete message to out (out is not emptied). Returns false when the
    // pending tail passed the cap.
    bool Feed(std::string_view bytes, OneBasedList<MessageItem>& out);
    // Empties the buffer and gives its memory back.
    void Clear() { std::string().swap(buffer_); }
    std::size_t Pending() const { return buffer_.size(); }
    const std::string& Buffer() const { return buffer_; }

private:
    std::string buffer_;
};

// The message on the wire: command, data, NUL.
std::string FrameMessage(std::string_view cmd, std::string_view data);

// A framed message that goes to several peers: built once, shared by every send queue that holds it.
using SharedFrame = std::shared_ptr<const std::string>;
SharedFrame MakeSharedFrame(std::string_view cmd, std::string_view data);

// The side rule: a message about side messageSide reaches a display client of side clientSide.
inline bool SideReaches(int messageSide, int clientSide)
{
    return messageSide == clientSide || messageSide == 0 || clientSide == 0;
}

// The leading number of a text (leading blanks skipped, "," read as "."), to the nearest whole number with
// halves to the even neighbour; 0 when the text does not begin with a number. ok is false then.
// Values beyond the 32-bit range saturate.
std::int64_t LeadingWholeNumber(std::string_view text, bool* ok = nullptr);

// Splits data at RS into its fields (one field for data without RS).
OneBasedList<std::string> SplitFields(std::string_view data);
// The fields joined by RS.
std::string JoinFields(std::initializer_list<std::string_view> fields);
