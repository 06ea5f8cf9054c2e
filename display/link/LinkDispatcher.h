// The display's side of the server's display-client channel without the socket: received chunks are cut
// into messages and each known command runs its handler on the link's lists; what the handlers need of the
// program (log, activity light, redraws, the clients window, the message box) goes through LinkHost.
// Handling a message changes the lists only: what shows them (the overlay, the AI name list, the activity
// light) is told once after all the messages of a read, so that its cost does not grow with their number.
#pragma once

#include "display/link/LinkModels.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class LinkHost {
public:
    virtual ~LinkHost() = default;
    // A line of the debug log (written only while the log is on).
    virtual void DebugLogLine(const std::string& line) = 0;
    // The raw dump of a received chunk, when the dump is on.
    virtual void DebugDumpChunk(std::string_view /*chunk*/) {}
    // The current time as "Hh:Nn:Ss".
    virtual std::string TimeText() = 0;
    // Milliseconds of the monotonic 64-bit clock.
    virtual std::int64_t Milliseconds() = 0;
    virtual void ShowActivity() {}
    // The moving layers no longer show the lists: redraw them when the event loop comes round. Told once
    // after the messages of a read, and before a handler opens a box.
    virtual void OverlayStale() {}
    // The program's current bullseye (km, y north) and theater size (km).
    virtual void Bullseye(double& x, double& y, double& theaterSize) = 0;
    virtual std::int32_t AIColor() = 0;
    virtual bool RealLabelsVisible() = 0;
    // The clients tree follows the list.
    virtual void ClientAdded(std::size_t /*index*/) {}
    virtual void ClientUpdated(std::size_t /*index*/) {}
    virtual void ClientRemoved(std::int16_t /*id*/, bool /*wasSelected*/) {}
    // The AI name list follows AIPlots (once after the messages of a read).
    virtual void AIListChanged() {}
    // SYNCRO arrived after the cycle was measured (the tape recorder writes a frame).
    virtual void CycleArrived() {}
    // DISCON: the box "The connection was closed by the server.", then ConnectionEnd.
    virtual void ServerClosed() = 0;
    // A malformed message or an overflowing buffer (logged while the log is on).
    virtual void Malformed(const std::string& what) { DebugLogLine(TimeText() + " : " + what); }
};

class LinkDispatcher {
public:
    explicit LinkDispatcher(LinkHost& host) : host_(host) {}

    LinkData& Data() { return data_; }
    const LinkData& Data() const { return data_; }
    ReceiveBuffer& Buffer() { return buffer_; }

    // A received chunk: dumped, appended, cut, and every complete message dispatched in order; then the
    // host is told what the messages changed. Messages that arrive while a handler waits in a modal box are
    // queued behind the ones already cut, so none is lost or handled twice.
    void DataArrival(std::string_view chunk);
    // Dispatches one message (known words are logged and handled, others ignored); what it changed is told
    // to the host at the end of the read (or by EndOfRead).
    void Dispatch(const MessageItem& message);
    // Tells the host what the messages handled since the last call changed.
    void EndOfRead();

    // The "Command sent to Server: " line of a sent message.
    std::string SentLogLine(std::string_view cmd, std::string_view data);
    std::string ArrivedLogLine(const MessageItem& message);

    // How many messages with the command word cmd have been handled since the link was made.
    std::uint64_t Handled(std::string_view cmd) const;

    // The stores of a connection made new: at connection start (receive buffer, queue, cycle) and end
    // (those and the lists).
    void ResetForConnectionStart();
    void ResetForConnectionEnd();

private:
    LinkHost& host_;
    LinkData data_;
    ReceiveBuffer buffer_;
    std::deque<MessageItem> pending_;
    bool dispatching_ = false;
    // What the messages handled since the last EndOfRead changed.
    bool activity_ = false;
    bool overlayStale_ = false;
    bool aiListStale_ = false;
    std::array<std::uint64_t, 7> handled_{}; // one count per known command word
};
