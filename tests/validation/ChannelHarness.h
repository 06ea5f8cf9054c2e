// The validator channel on the real relay core, with a host that records every message written and a
// server that holds the setups: tests drive it with the bytes peers send and read the bytes they get.
#pragma once

#include "server/relay/RelayCore.h"
#include "server/validation/ValidatorChannel.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class RecordingHost : public RelayHost {
public:
    bool IsConnected(Channel, int) const override { return true; }
    void Write(Channel channel, int index, const std::string& bytes) override
    {
        written.push_back({channel, index, bytes});
    }
    void Release(Channel channel, int index) override { released.emplace_back(channel, index); }
    bool LogEnabled() const override { return logEnabled; }
    void WriteLog(const std::string& text) override { log.push_back(text); }
    void ShowActivity() override { ++activity; }
    void CountsChanged() override {}
    void TrappedError(const std::string& procedure, int, const std::string&) override { errors.push_back(procedure); }

    struct Written {
        Channel Chan;
        int Index;
        std::string Bytes;
    };
    std::vector<Written> written;
    std::vector<std::pair<Channel, int>> released;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    bool logEnabled = false;
    int activity = 0;
};

class FakeServices : public ValidatorServices {
public:
    const OneBasedList<SetupInfo>& Setups() const override { return setups; }
    std::string PeerAddress(int socket) const override { return "127.0.0." + std::to_string(socket); }
    void UpdateDisplay() override
    {
        ++displayUpdates;
        if (onUpdate) {
            onUpdate();
        }
    }
    // Every notice opens a box here unless a test holds one open.
    bool ShowNotice(const std::string& title, const std::string& text) override
    {
        if (noticeOpen) {
            ++counted;
            return false;
        }
        notices.emplace_back(title, text);
        return true;
    }

    OneBasedList<SetupInfo> setups;
    std::vector<std::pair<std::string, std::string>> notices;
    bool noticeOpen = false;
    int counted = 0;
    int displayUpdates = 0;
    std::function<void()> onUpdate;
};

struct ChannelHarness {
    RecordingHost host;
    FakeServices services;
    ValidatorChannel channel;
    RelayCore core{host, channel};

    ChannelHarness() { channel.Attach(core, host, services); }

    // A validator connection; its socket index.
    int Player() { return core.Accept(Channel::Validator); }
    // A registered validator player of a side.
    int Player(char side, const std::string& callsign)
    {
        const int index = Player();
        Feed(index, "VALIDR" + std::string(1, side) + callsign + '\0');
        return index;
    }
    // A registered display client of a side.
    int Display(char side)
    {
        const int index = core.Accept(Channel::Awacs);
        core.DataArrived(Channel::Awacs, index, "NAWACS" + std::string(1, side) + '\0');
        return index;
    }
    void Feed(int player, const std::string& bytes) { core.DataArrived(Channel::Validator, player, bytes); }

    // Every message written to one peer, without its NUL, in order.
    std::vector<std::string> To(Channel chan, int index) const
    {
        std::vector<std::string> out;
        for (const auto& w : host.written) {
            if (w.Chan == chan && w.Index == index) {
                out.push_back(w.Bytes.substr(0, w.Bytes.size() - 1));
            }
        }
        return out;
    }
    std::vector<std::string> ToPlayer(int index) const { return To(Channel::Validator, index); }
    std::vector<std::string> ToDisplay(int index) const { return To(Channel::Awacs, index); }
    // Forgets what was written so far.
    void Forget() { host.written.clear(); }
};

// Fields joined by the field separator.
inline std::string F(std::initializer_list<std::string> fields)
{
    std::string out;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) {
            out.push_back('\x1e');
        }
        out += f;
        first = false;
    }
    return out;
}
