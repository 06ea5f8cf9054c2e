// The relay between the server's four kinds of peer, without sockets: client lists, dispatch of every
// received message, the fan-out by side, SIM aircraft ids, keepalive and the shutdown notice.
#pragma once

#include "common/OneBasedList.h"
#include "server/relay/RelayProtocol.h"
#include "server/relay/SocketLists.h"
#include "server/relay/ValidatorLink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AwacsClientInfo {
    std::int16_t Socket = 0;
    std::uint8_t Side = 0;
    bool operator==(const AwacsClientInfo&) const = default;
};

struct MolvyClientInfo {
    std::int16_t Socket = 0;
    std::int16_t Side = 0;
    bool operator==(const MolvyClientInfo&) const = default;
};

struct SimClientInfo {
    std::string Name;
    std::int16_t Socket = 0;
    // Element k holds the aircraft id in slot k, 0 for an empty slot; element 0 stays 0.
    std::vector<std::int32_t> Slots{0};
};

// Numbers of registered clients per side.
struct SideCounts {
    int Blue = 0;
    int Red = 0;
    int Both = 0;
    bool operator==(const SideCounts&) const = default;
};

// SIM aircraft ids lie above every validator socket index and fit the display's 16-bit ids.
inline constexpr std::int32_t FirstSimAircraftId = MaxConnections + 1;
inline constexpr std::int32_t LastSimAircraftId = 32767;
// Most aircraft slots one SIM client may declare.
inline constexpr std::int64_t MaxSimSlots = 1024;

// One message for one or several peers of a listener: its frame, built once and shared by every peer it
// goes to.
struct Outgoing {
    Outgoing(std::string_view cmd, std::string_view data) : Frame(MakeSharedFrame(cmd, data)) {}
    SharedFrame Frame;
};

// The debug-log line of a framed message handed to the system for socket index of a listener:
// "Command sent to " and the peer's kind, the index, ": (", the command word, ")" and the data.
std::string SentLogLine(Channel channel, int index, std::string_view frame);
// The most characters of data a SIM client's message may carry: a name of at most MaxPeerNameChars and a
// slot count (SIMNEW), a slot and the 36-character position (SIMLOC), a slot (ADDAIR, DELAIR), a little
// for SIMEND, whose data is not read. 0 for a word the SIM channel does not handle.
std::size_t MaxSimDataChars(std::string_view cmd);
// The peer's kind in the debug log's lines ("Player #", "AWACS Client #", "SIM Client #", "AIProcess #").
const char* PeerLogName(Channel channel);

// What the relay needs of the socket layer and the window.
class RelayHost {
public:
    virtual ~RelayHost() = default;
    virtual bool IsConnected(Channel channel, int index) const = 0;
    // Queues bytes on a connected element.
    virtual void Write(Channel channel, int index, const std::string& bytes) = 0;
    // Queues a frame that other elements may hold too; a host that keeps no shared frames copies it. In
    // debug mode the host writes the frame's "sent" line (SentLogLine) when it hands the frame to the
    // system, and only then: what never leaves is never logged as sent.
    virtual void WriteFrame(Channel channel, int index, const SharedFrame& frame) { Write(channel, index, *frame); }
    // Closes and frees the element (the relay has already taken it out of its lists).
    virtual void Release(Channel channel, int index) = 0;
    // Debug mode: only then are log lines built and written.
    virtual bool LogEnabled() const = 0;
    virtual void WriteLog(const std::string& text) = 0;
    virtual void ShowActivity() = 0;
    // A client list or its counts changed.
    virtual void CountsChanged() = 0;
    // A trapped failure of a handler (the server's error convention decides what follows).
    virtual void TrappedError(const std::string& procedure, int number, const std::string& description) = 0;
};

class RelayCore {
public:
    RelayCore(RelayHost& host, ValidatorLink& validator);

    // A connection request on a listener: the lowest free index, or 0 when all are in use (refused).
    int Accept(Channel channel);
    // Received bytes of an element: cut into messages and dispatched. A peer that sends more than the cap
    // without a NUL is dropped through its leave path.
    void DataArrived(Channel channel, int index, std::string_view bytes);
    // The close or error event of an element: the delete routine of its listener.
    void ConnectionClosed(Channel channel, int index);

    // Keepalive: SYNCRO to validator players, display clients, SIM clients and memory readers.
    void Keepalive();
    // Shutdown notice: DISCON to every connected element of the first three listeners, CLOSE1 to every
    // memory reader; then every element is released.
    void Shutdown();
    // Reset: every element released without a message and every list emptied.
    void Reset();

    // The send family: to a connected element of the listener; nothing otherwise.
    void SendCommand(Channel channel, const std::string& cmd, const std::string& data, int index);
    // The same for a message that goes to several peers, framed once.
    void Send(Channel channel, const Outgoing& message, int index);
    // Relays a validator player's position report (side digit, then the position text) by side.
    void SendToAwacsClients(std::string_view report, int playerSocket);

    const OneBasedList<AwacsClientInfo>& AwacsClients() const { return awacsClients_; }
    const OneBasedList<MolvyClientInfo>& MolvyClients() const { return molvyClients_; }
    const OneBasedList<SimClientInfo>& SimClients() const { return simClients_; }
    const SocketIndexList& Sockets(Channel channel) const { return slots_[Slot(channel)].List(); }
    bool InUse(Channel channel, int index) const { return slots_[Slot(channel)].Contains(index); }
    SideCounts AwacsCounts() const { return awacsCounts_; }
    SideCounts MolvyCounts() const;
    // Pending received text of an element (for tests of the framing).
    std::size_t PendingBytes(Channel channel, int index) const;

private:
    static std::size_t Slot(Channel channel) { return static_cast<std::size_t>(channel); }

    void Dispatch(Channel channel, int index, const MessageItem& message);
    void DispatchAwacs(int index, const MessageItem& message);
    void DispatchSim(int index, const MessageItem& message);
    void DispatchMolvy(int index, const MessageItem& message);
    void LogArrival(const char* prefix, int index, const MessageItem& message);

    void AddToAWACSList(int index, std::string_view data);
    void UpdateDisplayAWACS();
    void DeleteAWACSPlayer(int index);

    void AddToMolvyList(int index, std::string_view data);
    void DeleteMolvyPlayer(int index);
    void SendToAwacsClients4(const std::string& converted);

    SimClientInfo* FindSimClient(int socket);
    void AddToSimList(std::string_view data, int socket);
    void AddAirplaneToSim(std::string_view data, int socket);
    void SendToAwacsClients2(std::string_view data, int socket);
    void DeleteAirplaneFromSim(std::string_view data, int socket);
    void DeleteSimPlayer(int socket);
    void WithdrawAircraft(std::int32_t id);
    std::int32_t TakeAircraftId();
    void ReleaseAircraftId(std::int32_t id);

    void DeleteValidatorConnection(int index);
    void ForgetBuffer(Channel channel, int index);
    void SendToAllAwacs(const Outgoing& message);
    void ReleaseAll();
    void ClearLists();

    RelayHost& host_;
    ValidatorLink& validator_;
    std::array<SocketSlots, ChannelCount> slots_;
    // Receive buffers per channel, indexed by socket index (grown, never shrunk).
    std::array<std::vector<FrameSplitter>, ChannelCount> buffers_;
    OneBasedList<AwacsClientInfo> awacsClients_;
    // Kept with every change of the display clients: each registration tells every player the counts.
    SideCounts awacsCounts_;
    OneBasedList<MolvyClientInfo> molvyClients_;
    OneBasedList<SimClientInfo> simClients_;
    std::vector<bool> aircraftIds_;
    std::int32_t firstFreeId_ = FirstSimAircraftId;
};
