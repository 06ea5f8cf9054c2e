/*
 * Takes the bytes and closings of four channels of peers, cuts the bytes into messages, and lets
 * each channel's handler update the client lists and pass results on, largely to the display
 * clients. Accept claims a connection index, DataArrived feeds that index's buffer and dispatches
 * what comes out, and ConnectionClosed ends in the channel's delete routine, which frees the
 * index. Slots, buffers, client lists, the display tally and the aircraft ids are shared state
 * that has to change together. Frames leave through Send, which checks the slot and the host
 * first.
 */
#include "server/relay/RelayCore.h"

#include "server/relay/AiConversion.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// PeerLogName indexes this table by the channel's numeric value, so its order has to follow the
// Channel enumerators.
const char* const PeerName[ChannelCount] = {"Player #", "AWACS Client #", "SIM Client #", "AIProcess #"};

const char* const ArrivalProcedure[ChannelCount] = {"VldSrvForm1::WS1_DataArrival", "VldSrvForm1::WS2_DataArrival",
                                                    "VldSrvForm1::WS3_DataArrival", "VldSrvForm1::WS4_DataArrival"};

// Index 3, command SIMLOC and data "1" after the SIM prefix give "Command arrived from SIM Client
// #3: (SIMLOC)1".
std::string LogLine(const char* prefix, int index, const std::string& cmd, const std::string& data)
{
    std::string line(prefix);
    line.append(std::to_string(index)).append(": (").append(cmd).append(")").append(data);
    return line;
}

// A side digit text read as a whole number; 0 (both sides) when it is no number or out of [low, high].
int SideFromText(std::string_view text, std::int64_t low, std::int64_t high)
{
    bool ok = false;
    const std::int64_t side = LeadingWholeNumber(text, &ok);
    // The range is checked in 64 bits before narrowing: 300 against a high of 255 gives 0, where a
    // plain cast to a byte would have made it side 44.
    if (!ok || side < low || side > high) {
        return 0;
    }
    return static_cast<int>(side);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Adds delta to the count of side (other sides are not counted).
void Tally(SideCounts& counts, int side, int delta)
{
    switch (side) {
    case 0:
        counts.Both += delta;
        break;
    case 1:
        counts.Blue += delta;
        break;
    case 2:
        counts.Red += delta;
        break;
    default:
        break;
    }
}

} // namespace

const char* PeerLogName(Channel channel)
{
    return PeerName[static_cast<std::size_t>(channel)];
}

// Gives the longest data a SIM command may carry. DispatchSim takes 0 to mean an unknown command
// and drops the message.
std::size_t MaxSimDataChars(std::string_view cmd)
{
    if (cmd == "SIMNEW") {
        // The name, one separator and the slot count.
        return MaxPeerNameChars + 1 + MaxNumberFieldChars;
    }
    if (cmd == "SIMLOC") {
        return MaxPositionDataChars;
    }
    if (cmd == "ADDAIR" || cmd == "DELAIR") {
        return MaxNumberFieldChars;
    }
    if (cmd == "SIMEND") {
        return MaxUnreadDataChars;
    }
    return 0;
}

std::string SentLogLine(Channel channel, int index, std::string_view frame)
{
    // The frame is the command word (one letter for "P"), the data and the NUL.
    const std::string_view message = frame.substr(0, frame.empty() ? 0 : frame.size() - 1);
    // The minimum keeps substr within a short message: "P" gives a length of 1 and no data, while
    // "AWANUM5" is split into "(AWANUM)" and "5".
    const std::size_t cmdLength = std::min<std::size_t>(6, message.size());
    std::string line("Command sent to ");
    line.append(PeerLogName(channel)).append(std::to_string(index)).append(": (");
    line.append(message.substr(0, cmdLength)).append(")").append(message.substr(cmdLength));
    return line;
}

// The id table has one element more than the highest aircraft id, so that an id indexes it
// directly.
RelayCore::RelayCore(RelayHost& host, ValidatorLink& validator)
    : host_(host), validator_(validator), slots_{SocketSlots(MaxConnections), SocketSlots(MaxConnections),
                                                 SocketSlots(MaxConnections), SocketSlots(MaxConnections)},
      aircraftIds_(static_cast<std::size_t>(LastSimAircraftId) + 1, false)
{
}

// Claims the lowest-level state of a new connection, its slot and an empty buffer. Nothing is
// added to a client list until the peer registers; a result of 0 means that no slot was given.
int RelayCore::Accept(Channel channel)
{
    const int index = slots_[Slot(channel)].Take();
    if (index == 0) {
        return 0;
    }
    auto& buffers = buffers_[Slot(channel)];
    // Indices are used directly as positions, so index 5 needs six buffers.
    if (buffers.size() <= static_cast<std::size_t>(index)) {
        buffers.resize(static_cast<std::size_t>(index) + 1);
    }
    // An index is used again after a peer leaves, and half a message from the earlier peer must
    // not become the start of the new one's text.
    buffers[static_cast<std::size_t>(index)].Clear();
    return index;
}

void RelayCore::DataArrived(Channel channel, int index, std::string_view bytes)
{
    if (!InUse(channel, index)) {
        return;
    }
    // Cut into a local list first: handlers may send, drop peers or open nested loops.
    OneBasedList<MessageItem> messages;
    // Feed's result is held back until the messages it cut have been handled, so a connection that
    // breaks the cap still has its complete messages served before it is closed.
    const bool withinCap = buffers_[Slot(channel)][static_cast<std::size_t>(index)].Feed(bytes, messages);
    for (const MessageItem& message : messages) {
        // Once the connection is gone (its own leave message), the rest of its text has nobody to serve.
        if (!InUse(channel, index)) {
            break;
        }
        // The try block is inside the loop, so a message whose handler throws is reported and the
        // ones after it are still handled.
        try {
            Dispatch(channel, index, message);
        } catch (const std::exception& e) {
            host_.TrappedError(ArrivalProcedure[Slot(channel)], 0, e.what());
        }
    }
    if (!withinCap) {
        ConnectionClosed(channel, index);
    }
}

// Each delete routine tests the slot before anything else, so closing an index that its own leave
// message has already freed changes nothing. DataArrived relies on this after a broken cap.
void RelayCore::ConnectionClosed(Channel channel, int index)
{
    switch (channel) {
    case Channel::Validator:
        DeleteValidatorConnection(index);
        break;
    case Channel::Awacs:
        DeleteAWACSPlayer(index);
        break;
    case Channel::Sim:
        DeleteSimPlayer(index);
        break;
    case Channel::Molvy:
        DeleteMolvyPlayer(index);
        break;
    }
}

void RelayCore::Dispatch(Channel channel, int index, const MessageItem& message)
{
    switch (channel) {
    case Channel::Validator:
        validator_.HandleMessage(static_cast<std::int16_t>(index), message);
        break;
    case Channel::Awacs:
        DispatchAwacs(index, message);
        break;
    case Channel::Sim:
        DispatchSim(index, message);
        break;
    case Channel::Molvy:
        DispatchMolvy(index, message);
        break;
    }
}

void RelayCore::LogArrival(const char* prefix, int index, const MessageItem& message)
{
    // The test comes first so that no line is built while logging is off.
    if (host_.LogEnabled()) {
        host_.WriteLog(LogLine(prefix, index, message.Cmd, message.Data));
    }
}

// Frames a message for one receiver. Where the same text goes to several, the callers build one
// Outgoing and pass it to Send in a loop.
void RelayCore::SendCommand(Channel channel, const std::string& cmd, const std::string& data, int index)
{
    Send(channel, Outgoing(cmd, data), index);
}

void RelayCore::Send(Channel channel, const Outgoing& message, int index)
{
    // Both tests are needed: the slot says that the relay still holds the index, the host that its
    // socket is connected. A message that fails either is dropped without an error.
    if (InUse(channel, index) && host_.IsConnected(channel, index)) {
        host_.WriteFrame(channel, index, message.Frame);
    }
    host_.ShowActivity();
}

void RelayCore::SendToAllAwacs(const Outgoing& message)
{
    for (const AwacsClientInfo& client : awacsClients_) {
        Send(Channel::Awacs, message, client.Socket);
    }
}

// ---- display clients ----

void RelayCore::DispatchAwacs(int index, const MessageItem& message)
{
    static const char* const prefix = "Command arrived from AWACS Client #";
    if (message.Cmd == "NAWACS") {
        LogArrival(prefix, index, message);
        AddToAWACSList(index, message.Data);
        host_.ShowActivity();
    } else if (message.Cmd == "AWAEND") {
        LogArrival(prefix, index, message);
        DeleteAWACSPlayer(index);
        host_.ShowActivity();
    } else if (message.Cmd == "P") {
        LogArrival(prefix, index, message);
        // The answer goes to the sender alone and carries no data.
        SendCommand(Channel::Awacs, "P", "", index);
        host_.ShowActivity();
    }
}

// Registers a display or changes its side, tells the players the new counts, then sends this
// display the players and aircraft already present. A repeated registration gets that whole list
// again.
void RelayCore::AddToAWACSList(int index, std::string_view data)
{
    const auto side = static_cast<std::uint8_t>(SideFromText(data, 0, 255));
    // A second registration on the same connection changes its side instead of adding a copy.
    AwacsClientInfo* existing = nullptr;
    for (AwacsClientInfo& client : awacsClients_) {
        if (client.Socket == index) {
            existing = &client;
        }
    }
    if (existing != nullptr) {
        // The old side leaves the tally before it is overwritten. A display that moves from side 1
        // to side 2 takes one from Blue here and adds one to Red below.
        Tally(awacsCounts_, existing->Side, -1);
        existing->Side = side;
    } else {
        awacsClients_.Add(AwacsClientInfo{static_cast<std::int16_t>(index), side});
    }
    Tally(awacsCounts_, side, 1);
    UpdateDisplayAWACS();

    for (const PlayerInfo& player : validator_.Players()) {
        // Players are filtered by side. The aircraft of SIM clients below are not, and go to a
        // display of any side.
        if (SideReaches(player.Side, side)) {
            std::string data2 = std::to_string(player.Socket);
            data2.append(1, RS).append(player.Name).append(1, RS).append(player.IP).append(1, RS).append(player.Status);
            SendCommand(Channel::Awacs, "NEWCLT", data2, index);
        }
    }
    for (const SimClientInfo& sim : simClients_) {
        // Element 0 is unused because slot numbers start at 1, and an id of 0 marks an empty slot.
        for (std::size_t k = 1; k < sim.Slots.size(); ++k) {
            const std::int32_t id = sim.Slots[k];
            if (id != 0) {
                const std::string idText = std::to_string(id);
                // The display name is the SIM client's name with the id appended, the same form
                // that AddAirplaneToSim announces.
                SendCommand(Channel::Awacs, "NEWCLT", idText + RS + sim.Name + idText, index);
            }
        }
    }
}

// Tells each player how many displays can see its side. With 2 blue, 1 red and 1 both, a side 0
// player gets 4, a side 1 player 3 and a side 2 player 2; a player of another side gets no
// message.
void RelayCore::UpdateDisplayAWACS()
{
    // Copied before the host is called, so that the three texts come from one state of the tally.
    const SideCounts counts = awacsCounts_;
    host_.CountsChanged();
    // One message per side of player, each framed once.
    const Outgoing both("AWANUM", std::to_string(counts.Blue + counts.Red + counts.Both));
    const Outgoing blue("AWANUM", std::to_string(counts.Blue + counts.Both));
    const Outgoing red("AWANUM", std::to_string(counts.Red + counts.Both));
    for (const PlayerInfo& player : validator_.Players()) {
        switch (player.Side) {
        case 0:
            Send(Channel::Validator, both, player.Socket);
            break;
        case 1:
            Send(Channel::Validator, blue, player.Socket);
            break;
        case 2:
            Send(Channel::Validator, red, player.Socket);
            break;
        default:
            break;
        }
    }
}

void RelayCore::DeleteAWACSPlayer(int index)
{
    // Release both frees the slot and guards the rest: when it fails, the display is already gone
    // and the players are not told again.
    if (!slots_[Slot(Channel::Awacs)].Release(index)) {
        return;
    }
    ForgetBuffer(Channel::Awacs, index);
    host_.Release(Channel::Awacs, index);
    // The tally is rebuilt from the clients that stay, so it agrees with the list by construction.
    // A connection that never registered leaves both as they were.
    OneBasedList<AwacsClientInfo> kept;
    SideCounts counts;
    for (const AwacsClientInfo& client : awacsClients_) {
        if (client.Socket != index) {
            kept.Add(client);
            Tally(counts, client.Side, 1);
        }
    }
    awacsClients_ = std::move(kept);
    awacsCounts_ = counts;
    UpdateDisplayAWACS();
}

// Replaces the side digit of a report with the player's socket: "1ABC" from socket 7 goes out as
// "7", the separator and "ABC", to the displays that side 1 reaches.
void RelayCore::SendToAwacsClients(std::string_view report, int playerSocket)
{
    // A report must begin with its side digit; anything else has no side to go to.
    if (report.empty() || !IsDigit(report.front())) {
        return;
    }
    const int side = report.front() - '0';
    std::string data = std::to_string(playerSocket);
    data.append(1, RS).append(report.substr(1));
    const Outgoing message("INDATA", std::move(data));
    for (const AwacsClientInfo& client : awacsClients_) {
        if (SideReaches(side, client.Side)) {
            Send(Channel::Awacs, message, client.Socket);
        }
    }
}

// ---- memory readers ----

void RelayCore::DispatchMolvy(int index, const MessageItem& message)
{
    if (message.Cmd == "AINEWC") {
        AddToMolvyList(index, message.Data);
        host_.ShowActivity();
    } else if (message.Cmd == "AIUPDT") {
        const std::string converted = MolvyTxtToAWACSTxt(message.Data);
        // An empty result has no side digit. SendToAwacsClients4 reads the first character
        // unchecked, so this test has to stay ahead of it.
        if (!converted.empty()) {
            SendToAwacsClients4(converted);
        }
        host_.ShowActivity();
    }
}

void RelayCore::AddToMolvyList(int index, std::string_view data)
{
    const auto side = static_cast<std::int16_t>(
        SideFromText(data, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
    // A reader that registers again only changes its side, which keeps one entry for each socket.
    for (MolvyClientInfo& client : molvyClients_) {
        if (client.Socket == index) {
            client.Side = side;
            host_.CountsChanged();
            return;
        }
    }
    molvyClients_.Add(MolvyClientInfo{static_cast<std::int16_t>(index), side});
    host_.CountsChanged();
}

// Counted from the list on request, with no running tally to keep in step. Each comparison adds 1
// when it holds, and a side outside 0 to 2 is in none of the counts.
SideCounts RelayCore::MolvyCounts() const
{
    SideCounts counts;
    for (const MolvyClientInfo& client : molvyClients_) {
        counts.Blue += client.Side == 1;
        counts.Red += client.Side == 2;
        counts.Both += client.Side == 0;
    }
    return counts;
}

void RelayCore::DeleteMolvyPlayer(int index)
{
    if (!slots_[Slot(Channel::Molvy)].Release(index)) {
        return;
    }
    ForgetBuffer(Channel::Molvy, index);
    host_.Release(Channel::Molvy, index);
    // The side is picked up while the list is filtered, as it chooses the displays that get the
    // AILOCA without records. A reader that never registered counts as side 0.
    int side = 0;
    OneBasedList<MolvyClientInfo> kept;
    for (const MolvyClientInfo& client : molvyClients_) {
        if (client.Socket != index) {
            kept.Add(client);
        } else {
            side = client.Side;
        }
    }
    const Outgoing clear("AILOCA", "");
    for (const AwacsClientInfo& client : awacsClients_) {
        if (SideReaches(side, client.Side)) {
            Send(Channel::Awacs, clear, client.Socket);
        }
    }
    molvyClients_ = std::move(kept);
    host_.CountsChanged();
}

// Needs a text that is not empty and begins with a digit. A "2" followed by one 18-character
// record sends those 18 characters to the displays that side 2 reaches.
void RelayCore::SendToAwacsClients4(const std::string& converted)
{
    const int side = converted.front() - '0';
    // One frame for every display the batch reaches.
    const Outgoing batch("AILOCA", converted.substr(1));
    for (const AwacsClientInfo& client : awacsClients_) {
        if (SideReaches(side, client.Side)) {
            Send(Channel::Awacs, batch, client.Socket);
        }
    }
}

// ---- SIM clients ----

void RelayCore::DispatchSim(int index, const MessageItem& message)
{
    static const char* const prefix = "Command arrived from SIM Client #";
    const std::string& cmd = message.Cmd;
    const std::size_t bound = MaxSimDataChars(cmd);
    if (bound == 0) {
        return;
    }
    // A name shown on every display, a slot number, a position: a message beyond its bound is refused whole,
    // and the log says what it was, not what it held.
    const std::string_view name = std::string_view(message.Data).substr(0, message.Data.find(RS));
    // The name needs its own test. The total bound alone would let a long name use up the room
    // meant for the separator and the number.
    if (message.Data.size() > bound || (cmd == "SIMNEW" && name.size() > MaxPeerNameChars)) {
        if (host_.LogEnabled()) {
            host_.WriteLog(
                "Command refused from SIM Client #" + std::to_string(index) + ": (" + cmd + ") " +
                std::to_string(message.Data.size()) + " characters of data, at most " + std::to_string(bound) +
                (cmd == "SIMNEW" ? " and a name of at most " + std::to_string(MaxPeerNameChars) : std::string()));
        }
        return;
    }
    LogArrival(prefix, index, message);
    if (cmd == "SIMNEW") {
        AddToSimList(message.Data, index);
    } else if (cmd == "SIMEND") {
        DeleteSimPlayer(index);
    } else if (cmd == "SIMLOC") {
        SendToAwacsClients2(message.Data, index);
    } else if (cmd == "ADDAIR") {
        AddAirplaneToSim(message.Data, index);
    } else {
        // Only DELAIR can get here, because the bound of 0 has already turned away every word that
        // is not a SIM command.
        DeleteAirplaneFromSim(message.Data, index);
    }
    host_.ShowActivity();
}

// Returns null for a connection that has not registered. The pointer leads into simClients_, so it
// must not be used after that list changes.
SimClientInfo* RelayCore::FindSimClient(int socket)
{
    SimClientInfo* found = nullptr;
    for (SimClientInfo& sim : simClients_) {
        if (sim.Socket == socket) {
            found = &sim;
        }
    }
    return found;
}

void RelayCore::AddToSimList(std::string_view data, int socket)
{
    const OneBasedList<std::string> fields = SplitFields(data);
    const std::int64_t requested = fields.Count() >= 2 ? LeadingWholeNumber(fields[2]) : 0;
    // A missing count gives no slots. A count of -3 becomes 0, and one above MaxSimSlots becomes
    // MaxSimSlots.
    const auto slotCount = static_cast<std::size_t>(std::clamp<std::int64_t>(requested, 0, MaxSimSlots));

    SimClientInfo* sim = FindSimClient(socket);
    if (sim == nullptr) {
        SimClientInfo info;
        info.Name = fields[1];
        info.Socket = static_cast<std::int16_t>(socket);
        // One element more than the slot count, so that four slots are elements 1 to 4.
        info.Slots.assign(slotCount + 1, 0);
        simClients_.Add(std::move(info));
        return;
    }
    // A second registration renames the client and changes its slot count; aircraft in slots that no
    // longer exist are withdrawn.
    for (std::size_t k = slotCount + 1; k < sim->Slots.size(); ++k) {
        if (sim->Slots[k] != 0) {
            // This has to come before the resize, which would discard the ids while they were
            // still marked as taken. Going from 5 slots to 3 withdraws what slots 4 and 5 hold.
            WithdrawAircraft(sim->Slots[k]);
        }
    }
    sim->Name = fields[1];
    sim->Slots.resize(slotCount + 1, 0);
}

// Marks the lowest free id as taken and returns it, or returns 0 when the range is used up.
std::int32_t RelayCore::TakeAircraftId()
{
    // Every id below the hint is taken, so the search for the lowest free id starts there.
    for (std::int32_t id = std::max(firstFreeId_, FirstSimAircraftId); id <= LastSimAircraftId; ++id) {
        if (!aircraftIds_[static_cast<std::size_t>(id)]) {
            aircraftIds_[static_cast<std::size_t>(id)] = true;
            firstFreeId_ = id + 1;
            return id;
        }
    }
    // With the hint past the end, further calls fail without a search until ReleaseAircraftId
    // lowers it.
    firstFreeId_ = LastSimAircraftId + 1;
    return 0;
}

void RelayCore::ReleaseAircraftId(std::int32_t id)
{
    if (id >= FirstSimAircraftId && id <= LastSimAircraftId) {
        aircraftIds_[static_cast<std::size_t>(id)] = false;
        // Lowering the hint keeps the rule that no free id lies below it; without this the
        // released id would not be found again.
        firstFreeId_ = std::min(firstFreeId_, id);
    }
}

void RelayCore::WithdrawAircraft(std::int32_t id)
{
    // The displays hear of the removal before the id becomes free, so a NEWCLT that reuses the id
    // follows its DELCLT.
    SendToAllAwacs(Outgoing("DELCLT", std::to_string(id)));
    ReleaseAircraftId(id);
}

void RelayCore::AddAirplaneToSim(std::string_view data, int socket)
{
    SimClientInfo* sim = FindSimClient(socket);
    if (sim == nullptr) {
        return;
    }
    const std::int64_t slot = LeadingWholeNumber(data);
    // The size includes the unused element 0, so a client with four slots has a size of 5 and
    // slots 1 to 4 pass.
    if (slot < 1 || slot >= static_cast<std::int64_t>(sim->Slots.size())) {
        return;
    }
    std::int32_t& held = sim->Slots[static_cast<std::size_t>(slot)];
    // A slot holds one aircraft, so adding to an occupied slot replaces it. The search takes the
    // lowest free id, so the new aircraft may get the very id that was just withdrawn.
    if (held != 0) {
        WithdrawAircraft(held);
        held = 0;
    }
    const std::int32_t id = TakeAircraftId();
    // When no id is left, this stores 0, the slot stays empty and nothing is announced.
    held = id;
    if (id == 0) {
        return;
    }
    const std::string idText = std::to_string(id);
    SendToAllAwacs(Outgoing("NEWCLT", idText + RS + sim->Name + idText));
}

// Translates the client's own slot number into the relay's aircraft id, the name displays know it
// by. Data of "2", the separator and a position goes out as the id in slot 2, the separator and
// that position.
void RelayCore::SendToAwacsClients2(std::string_view data, int socket)
{
    SimClientInfo* sim = FindSimClient(socket);
    if (sim == nullptr) {
        return;
    }
    const OneBasedList<std::string> fields = SplitFields(data);
    bool ok = false;
    const std::int64_t slot = LeadingWholeNumber(fields[1], &ok);
    if (!ok || fields.Count() < 2 || slot < 1 || slot >= static_cast<std::int64_t>(sim->Slots.size())) {
        return;
    }
    const std::int32_t id = sim->Slots[static_cast<std::size_t>(slot)];
    // An empty slot has no id that a display could match, so its position is dropped.
    if (id == 0) {
        return;
    }
    SendToAllAwacs(Outgoing("INDATA", std::to_string(id) + RS + fields[2]));
}

void RelayCore::DeleteAirplaneFromSim(std::string_view data, int socket)
{
    SimClientInfo* sim = FindSimClient(socket);
    if (sim == nullptr) {
        return;
    }
    const std::int64_t slot = LeadingWholeNumber(data);
    if (slot < 1 || slot >= static_cast<std::int64_t>(sim->Slots.size())) {
        return;
    }
    // A reference to the slot itself, so that the 0 stored at the end empties it for a later
    // ADDAIR.
    std::int32_t& held = sim->Slots[static_cast<std::size_t>(slot)];
    SendToAllAwacs(Outgoing("DELCLT", std::to_string(held)));
    ReleaseAircraftId(held);
    held = 0;
}

void RelayCore::DeleteSimPlayer(int socket)
{
    // Only tested here, and released further down, after the withdrawals have been sent from the
    // client's slots.
    if (!InUse(Channel::Sim, socket)) {
        return;
    }
    if (SimClientInfo* sim = FindSimClient(socket)) {
        // Each withdrawal is framed once, and the loops below give one display all of them before
        // turning to the next.
        std::vector<Outgoing> withdrawn;
        for (std::size_t k = 1; k < sim->Slots.size(); ++k) {
            if (sim->Slots[k] != 0) {
                withdrawn.emplace_back("DELCLT", std::to_string(sim->Slots[k]));
            }
        }
        for (const AwacsClientInfo& client : awacsClients_) {
            for (const Outgoing& message : withdrawn) {
                Send(Channel::Awacs, message, client.Socket);
            }
        }
    }
    // Every entry of this socket releases its ids (a second registration never adds one, but be thorough).
    OneBasedList<SimClientInfo> kept;
    for (SimClientInfo& sim : simClients_) {
        if (sim.Socket == socket) {
            for (std::size_t k = 1; k < sim.Slots.size(); ++k) {
                ReleaseAircraftId(sim.Slots[k]);
            }
        } else {
            // Entries are moved out, so simClients_ must not be read again until the kept list
            // replaces it at the end.
            kept.Add(std::move(sim));
        }
    }
    slots_[Slot(Channel::Sim)].Release(socket);
    ForgetBuffer(Channel::Sim, socket);
    host_.Release(Channel::Sim, socket);
    simClients_ = std::move(kept);
}

// ---- validator players ----

void RelayCore::DeleteValidatorConnection(int index)
{
    // The slot is freed before the validator is told, so a message sent to this index while
    // PlayerGone runs is not written.
    if (!slots_[Slot(Channel::Validator)].Release(index)) {
        return;
    }
    ForgetBuffer(Channel::Validator, index);
    host_.Release(Channel::Validator, index);
    validator_.PlayerGone(static_cast<std::int16_t>(index));
}

// ---- keepalive, shutdown, reset ----

void RelayCore::Keepalive()
{
    try {
        // One frame serves all four channels. The loops walk the client lists and not the slots,
        // so a connection that is not on a list gets no SYNCRO.
        const Outgoing syncro("SYNCRO", "");
        for (const PlayerInfo& player : validator_.Players()) {
            Send(Channel::Validator, syncro, player.Socket);
        }
        for (const AwacsClientInfo& client : awacsClients_) {
            Send(Channel::Awacs, syncro, client.Socket);
        }
        for (const SimClientInfo& sim : simClients_) {
            Send(Channel::Sim, syncro, sim.Socket);
        }
        for (const MolvyClientInfo& client : molvyClients_) {
            Send(Channel::Molvy, syncro, client.Socket);
        }
    } catch (const std::exception& e) {
        // The try block covers the whole round: after an exception, the peers not yet reached wait
        // for the next one.
        host_.TrappedError("VldSrvForm1::Timer1_Timer", 0, e.what());
    }
}

void RelayCore::Shutdown()
{
    const Outgoing discon("DISCON", "");
    const Outgoing close1("CLOSE1", "");
    for (int c = 0; c < ChannelCount; ++c) {
        const auto channel = static_cast<Channel>(c);
        const Outgoing& notice = channel == Channel::Molvy ? close1 : discon;
        // Walks the slots and not the client lists, so connections that never registered are told
        // as well. Memory readers get CLOSE1, the others DISCON.
        for (std::int32_t index : slots_[Slot(channel)].List()) {
            if (host_.IsConnected(channel, index)) {
                Send(channel, notice, index);
            }
        }
    }
    // The notices have to go first, because Send writes nothing to an index whose slot has been
    // freed.
    ReleaseAll();
    ClearLists();
}

// Drops the same connections and state as Shutdown, but sends the peers no notice.
void RelayCore::Reset()
{
    ReleaseAll();
    ClearLists();
}

void RelayCore::ReleaseAll()
{
    for (int c = 0; c < ChannelCount; ++c) {
        const auto channel = static_cast<Channel>(c);
        // A local list, so that the walk does not depend on the slots while the host is releasing
        // sockets.
        const SocketIndexList list = slots_[Slot(channel)].List();
        for (std::int32_t index : list) {
            host_.Release(channel, index);
        }
        slots_[Slot(channel)].Clear();
    }
}

void RelayCore::ClearLists()
{
    for (auto& buffers : buffers_) {
        // Accept makes the buffers again as indices are claimed.
        buffers.clear();
    }
    awacsClients_.Clear();
    awacsCounts_ = SideCounts{};
    molvyClients_.Clear();
    simClients_.Clear();
    // The size stays the same and every id becomes free. The hint has to go back with it, or the
    // low ids would be passed over.
    aircraftIds_.assign(aircraftIds_.size(), false);
    firstFreeId_ = FirstSimAircraftId;
    validator_.Clear();
    // Comes last, so that a host that reads the counts now finds them empty.
    host_.CountsChanged();
}

// Empties the buffer but keeps its place, since the positions of the others are their connection
// indices. Messages already cut by DataArrived are in its own list and are not affected.
void RelayCore::ForgetBuffer(Channel channel, int index)
{
    auto& buffers = buffers_[Slot(channel)];
    if (index > 0 && static_cast<std::size_t>(index) < buffers.size()) {
        buffers[static_cast<std::size_t>(index)].Clear();
    }
}

std::size_t RelayCore::PendingBytes(Channel channel, int index) const
{
    const auto& buffers = buffers_[Slot(channel)];
    // An index that has no buffer has nothing waiting, so it gives 0 and not an error.
    if (index < 0 || static_cast<std::size_t>(index) >= buffers.size()) {
        return 0;
    }
    return buffers[static_cast<std::size_t>(index)].Pending();
}
