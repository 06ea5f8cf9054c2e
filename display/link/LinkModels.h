// The records and lists of the server link: the cut messages, the human clients with their histories, the
// AI plots with their trail, the friendly list, and the operations that the received messages run on them.
// Plain data and functions: the socket and the windows live in display/link/ui.
#pragma once

#include "common/OneBasedList.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One received message: the command word (the first six characters) and the rest.
struct MessageItem {
    std::string Cmd;
    std::string Data;
    bool operator==(const MessageItem&) const = default;
};

// The most that may wait for its NUL: a peer that sends more without a terminator is not followed.
inline constexpr std::size_t ReceiveBufferCap = 1024 * 1024;

// Received characters not yet followed by a NUL.
class ReceiveBuffer {
public:
    void Append(std::string_view chunk) { text_.append(chunk); }
    // Cuts every complete message off the front, in arrival order. A partial message stays for the next
    // chunk unless it has grown past the cap, when it is dropped (Overflowed() then reports it once).
    OneBasedList<MessageItem> ParseData();
    void Clear() { text_.clear(); }
    const std::string& Pending() const { return text_; }
    bool TakeOverflow()
    {
        const bool o = overflowed_;
        overflowed_ = false;
        return o;
    }

private:
    std::string text_;
    bool overflowed_ = false;
};

// The framed form of one message: command, data, NUL.
std::string FrameMessage(std::string_view cmd, std::string_view data);
// The fields of a message's data, split at every character 30.
OneBasedList<std::string> SplitFields(std::string_view data);

struct HistoryPoint {
    double X = 0; // km east
    double Y = 0; // km north
    bool operator==(const HistoryPoint&) const = default;
};

// One human client (a validator player or a SIM aircraft). Field order and widths are those of the tapes.
struct ClientPlot {
    std::string Status;
    std::int16_t ID = 0;
    std::string IP;
    double X = 0; // km east
    double Y = 0; // km north
    std::string PrevPos;
    std::int32_t Color = 0;
    std::int16_t Alt = 0; // hundreds of feet
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;
    bool LabelVisible = true;
    bool ShowAllHistory = false;
    bool Visible = true;
    std::int16_t SlotId = 0; // 0: slot not in use
    std::string DisplayName;
    std::string Name;
    std::int16_t Speed = 0; // knots
    OneBasedList<HistoryPoint> History;
    bool operator==(const ClientPlot&) const = default;
};

// One AI aircraft. MapX and MapY are km east of the theater's west edge and km south of its north edge.
struct AIPlot {
    std::string Name; // 10 characters as received, trailing blanks included
    double Bearing = 0;
    double Range = 0; // nautical miles
    std::int16_t Value = 0;
    float MapX = 0;
    float MapY = 0;
    std::uint8_t Hostile = 0;
    bool operator==(const AIPlot&) const = default;
};

// One dot of the AI trail, in the frame of AIPlot.
struct TrailPoint {
    float X = 0;
    float Y = 0;
    std::uint8_t Age = 0;
    std::int32_t Color = 0;
    bool operator==(const TrailPoint&) const = default;
};

// The colour of a friendly aircraft's trail dots (pure blue, red in the low byte).
inline constexpr std::int32_t FriendlyTrailColor = 16711680;
// Updates a trail dot survives.
inline constexpr int TrailLength = 6;
// Feet per map km of the display program.
inline constexpr double LinkFeetPerKm = 3279.98;

// The state of the link that the windows, the map and the tapes read.
struct LinkData {
    OneBasedList<ClientPlot> Clients;
    OneBasedList<AIPlot> AIPlots;
    OneBasedList<TrailPoint> AITrail;
    OneBasedList<std::string> FriendlyList;
    std::int32_t SelectedPlot = 0; // index into Clients; 0 none
    bool Connected = false;
    std::uint8_t Channel = 1; // 0 both, 1 blue, 2 red
    std::int32_t CycleMs = 0;
    // Milliseconds of the monotonic clock at the last two keepalives (0: none since the connection began).
    std::int64_t StartTicks = 0;
    std::int64_t EndTicks = 0;
};

// "O" 1, "X" 2, "-" 3, anything else 0: the picture of a client's node.
std::int16_t StatusLetterToImage(std::string_view status);
// First index from 1 whose ID equals id; 0 when none.
std::size_t FindClientIndex(const OneBasedList<ClientPlot>& clients, std::int16_t id);
// The leading number of an ID field rounded to a whole number; nullopt when there is no number or it does
// not fit 16 bits (such a message is ignored rather than taken for another client).
std::optional<std::int16_t> ReadClientId(std::string_view field);

// NEWCLT: ID, Name, IP, Status; a SIM aircraft sends only ID and Name (empty address and status). An ID
// already in the list updates that client instead of adding a second one. Returns the client's index, 0
// when the message was ignored.
std::size_t AddAWASCClient(LinkData& link, std::string_view data, bool labelVisible);
// PLSUPD: the known client's identity and status; 0 when no such client.
std::size_t UpdateClientStatus(LinkData& link, std::string_view data);
// DELCLT. Returns the removed index (0 when none). The selection follows its client: it is cleared when the
// selected client goes and moves up when an earlier one goes; wasSelected tells the first case.
std::size_t DelAWACSClient(LinkData& link, std::string_view data, bool* wasSelected = nullptr);
// INDATA: a new position; 0 when no such client.
std::size_t GetAWACSPosData(LinkData& link, std::string_view data);
// Knots over the last fix, with ms between the two fixes.
double CalcSpeed(const ClientPlot& client, std::int32_t ms);

// Record count of AILOCA data: length / 18 to the nearest whole number, halves to even.
std::size_t AIRecordCount(std::size_t dataLength);
// Whether an aircraft is friendly by the friendly list (slot 0 included).
bool IsFriendlyName(const std::string& name, const OneBasedList<std::string>& friendlyList);
// AILOCA data to plots, positioned from the bullseye (bx, by km, y north) of a theater of size km, marked
// by the friendly list and sorted by name.
OneBasedList<AIPlot> ParseAI(std::string_view data, double bullsX, double bullsY, double theaterSize,
                             const OneBasedList<std::string>& friendlyList);
// Ages the trail by one update and appends the current plots' positions.
void IncreasePlotHistories(OneBasedList<TrailPoint>& trail, const OneBasedList<AIPlot>& plots, std::int32_t aiColor);

void AddToFriendlyList(OneBasedList<std::string>& list, const std::string& name);
// Removes every entry that name equals, and every entry e for which the trimmed name matches the pattern
// e followed by "#" (wildcards ? * # and [sets]). An entry that is no valid pattern is only compared whole.
void DeleteFromFriendlyList(OneBasedList<std::string>& list, const std::string& name);
// Wildcard matching: ? any one character, * any run, # one digit, [abc], [a-z], [!a-z]; case significant.
// nullopt when pattern is not valid (an unclosed bracket).
std::optional<bool> MatchesPattern(std::string_view text, std::string_view pattern);

// The cycle measurement of one SYNCRO at the given tick count.
void MeasureCycle(LinkData& link, std::int64_t ticks);
