// A relay host that records what the relay writes and releases, for tests without sockets.
#pragma once

#include "server/relay/RelayCore.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

struct SentMessage {
    Channel Chan;
    int Index;
    std::string Cmd;
    std::string Data;
    bool operator==(const SentMessage&) const = default;
};

class FakeRelayHost : public RelayHost {
public:
    bool IsConnected(Channel channel, int index) const override
    {
        return !notConnected.count({static_cast<int>(channel), index});
    }
    void Write(Channel channel, int index, const std::string& bytes) override
    {
        // Every write is one framed message: split it back for the assertions.
        const std::size_t nul = bytes.find('\0');
        const std::string message = bytes.substr(0, nul);
        const bool shortCmd = message.size() == 1;
        sent.push_back({channel, index, shortCmd ? message : message.substr(0, 6),
                        message.size() > 6 ? message.substr(6) : std::string()});
        (void)nul;
    }
    // Shared frames are recorded by identity beside the message they carry. This host hands every frame
    // over at once, so it logs it as sent at once.
    void WriteFrame(Channel channel, int index, const SharedFrame& frame) override
    {
        frames.push_back(frame.get());
        Write(channel, index, *frame);
        if (logEnabled) {
            log.push_back(SentLogLine(channel, index, *frame));
        }
    }
    void Release(Channel channel, int index) override { released.emplace_back(channel, index); }
    bool LogEnabled() const override { return logEnabled; }
    void WriteLog(const std::string& text) override { log.push_back(text); }
    void ShowActivity() override { ++activity; }
    void CountsChanged() override { ++countsChanged; }
    void TrappedError(const std::string& procedure, int, const std::string&) override { errors.push_back(procedure); }

    // Messages sent on one channel to one index, in order.
    std::vector<SentMessage> To(Channel channel, int index) const
    {
        std::vector<SentMessage> out;
        for (const SentMessage& m : sent) {
            if (m.Chan == channel && m.Index == index) {
                out.push_back(m);
            }
        }
        return out;
    }

    std::vector<SentMessage> sent;
    // For each message of sent that came as a shared frame, that frame.
    std::vector<const std::string*> frames;
    std::vector<std::pair<Channel, int>> released;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::set<std::pair<int, int>> notConnected;
    bool logEnabled = false;
    int activity = 0;
    int countsChanged = 0;
};

// A validator link with a fixed list of players.
class FixedPlayers : public ValidatorLink {
public:
    const OneBasedList<PlayerInfo>& Players() const override { return players; }
    void HandleMessage(std::int16_t socket, const MessageItem& message) override
    {
        handled.emplace_back(socket, message);
    }
    void PlayerGone(std::int16_t socket) override { gone.push_back(socket); }
    void Clear() override { players.Clear(); }

    OneBasedList<PlayerInfo> players;
    std::vector<std::pair<int, MessageItem>> handled;
    std::vector<int> gone;
};
