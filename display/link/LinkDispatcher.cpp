/*
 * Turns raw server text into changes of the link's lists and tells the host what to refresh.
 * DataArrival appends a chunk to the receive buffer, queues the messages cut from it and hands
 * them to Dispatch one at a time. Dispatch edits data_ and raises flags, which EndOfRead turns
 * into one host call each. pending_ and dispatching_ are shared with nested calls, so a host
 * callback may deliver more data without upsetting the message order.
 */
#include "display/link/LinkDispatcher.h"

#include <array>
#include <utility>

namespace {

// The position of a word here is also its slot in handled_, so the two arrays must keep the same
// length.
constexpr std::array<std::string_view, 7> KnownCommands = {"NEWCLT", "PLSUPD", "DELCLT", "INDATA",
                                                           "AILOCA", "SYNCRO", "DISCON"};

// The index of a known command word in KnownCommands; the size of the list for any other.
std::size_t KnownIndex(std::string_view cmd)
{
    std::size_t i = 0;
    while (i < KnownCommands.size() && KnownCommands[i] != cmd) {
        ++i;
    }
    return i;
}

} // namespace

std::string LinkDispatcher::ArrivedLogLine(const MessageItem& message)
{
    return host_.TimeText() + " : Command arrived from Server: (" + message.Cmd + ")" + message.Data;
}

std::string LinkDispatcher::SentLogLine(std::string_view cmd, std::string_view data)
{
    return host_.TimeText() + " : Command sent to Server: (" + std::string(cmd) + ")" + std::string(data);
}

void LinkDispatcher::DataArrival(std::string_view chunk)
{
    host_.DebugDumpChunk(chunk);
    buffer_.Append(chunk);
    OneBasedList<MessageItem> queue = buffer_.ParseData();
    if (buffer_.TakeOverflow()) {
        host_.Malformed("More than " + std::to_string(ReceiveBufferCap) +
                        " bytes without a message end from the server: dropped.");
    }
    for (MessageItem& m : queue) {
        pending_.push_back(std::move(m));
    }
    if (dispatching_) {
        return; // the running loop below takes them in turn
    }
    dispatching_ = true;
    while (!pending_.empty()) {
        // Moved out before the handler runs: a host callback that resets the connection clears
        // pending_, and this message must outlive that.
        const MessageItem message = std::move(pending_.front());
        pending_.pop_front();
        Dispatch(message);
    }
    dispatching_ = false;
    EndOfRead();
}

void LinkDispatcher::EndOfRead()
{
    // The exchange lowers each flag before the host is called, so a nested EndOfRead does not
    // report the same change again.
    if (std::exchange(aiListStale_, false)) {
        host_.AIListChanged();
    }
    if (std::exchange(activity_, false)) {
        host_.ShowActivity();
    }
    if (std::exchange(overlayStale_, false)) {
        host_.OverlayStale();
    }
}

void LinkDispatcher::Dispatch(const MessageItem& message)
{
    const std::size_t known = KnownIndex(message.Cmd);
    if (known == KnownCommands.size()) {
        return;
    }
    ++handled_[known];
    host_.DebugLogLine(ArrivedLogLine(message));
    const std::string& cmd = message.Cmd;
    if (cmd == "NEWCLT") {
        const std::size_t i = AddAWASCClient(data_, message.Data, host_.RealLabelsVisible());
        if (i == 0) {
            host_.Malformed("NEWCLT ignored: no valid ID and name.");
        } else {
            host_.ClientAdded(i);
        }
    } else if (cmd == "PLSUPD") {
        if (const std::size_t i = UpdateClientStatus(data_, message.Data); i != 0) {
            host_.ClientUpdated(i);
        }
    } else if (cmd == "DELCLT") {
        bool wasSelected = false;
        const std::optional<std::int16_t> id = ReadClientId(message.Data);
        if (DelAWACSClient(data_, message.Data, &wasSelected) != 0) {
            // A nonzero result means the same text gave an ID there, so id holds a value.
            host_.ClientRemoved(*id, wasSelected);
        }
    } else if (cmd == "INDATA") {
        GetAWACSPosData(data_, message.Data);
    } else if (cmd == "AILOCA") {
        // Runs before AIPlots is replaced, since the trail takes over the positions of the
        // previous report.
        IncreasePlotHistories(data_.AITrail, data_.AIPlots, host_.AIColor());
        double bx = 0;
        double by = 0;
        double size = 0;
        host_.Bullseye(bx, by, size);
        data_.AIPlots = ParseAI(message.Data, bx, by, size, data_.FriendlyList);
        aiListStale_ = true;
    } else if (cmd == "SYNCRO") {
        MeasureCycle(data_, host_.Milliseconds());
        host_.CycleArrived();
        activity_ = true;
        // Returns early because a keepalive changes no plot and needs no redraw.
        return;
    } else if (cmd == "DISCON") {
        // The box shows over the picture of the messages before it.
        EndOfRead();
        host_.ServerClosed();
        overlayStale_ = true;
        return;
    }
    activity_ = true;
    overlayStale_ = true;
}

std::uint64_t LinkDispatcher::Handled(std::string_view cmd) const
{
    const std::size_t known = KnownIndex(cmd);
    return known < handled_.size() ? handled_[known] : 0;
}

void LinkDispatcher::ResetForConnectionStart()
{
    buffer_.Clear();
    pending_.clear();
    // With StartTicks at 0 the next SYNCRO only starts the measurement, and CalcSpeed gives 0 for
    // as long as CycleMs is 0.
    data_.CycleMs = 0;
    data_.StartTicks = 0;
    data_.EndTicks = 0;
}

void LinkDispatcher::ResetForConnectionEnd()
{
    // FriendlyList, Channel and the handled_ counts are left alone and carry over to the next
    // connection.
    ResetForConnectionStart();
    data_.Connected = false;
    data_.Clients.Clear();
    data_.AIPlots.Clear();
    data_.AITrail.Clear();
    data_.SelectedPlot = 0;
}
