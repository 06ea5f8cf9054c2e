// The relay without sockets, for the server's fuzz targets: a host that holds every written message to
// the framing rules, and the bookkeeping of the open connections of a peer script.
#pragma once

#include "server/relay/RelayCore.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string>
#include <utility>
#include <vector>

class CheckingRelayHost : public RelayHost {
public:
    struct Written {
        Channel Chan;
        int Index;
        std::string Message; // without its NUL
    };

    bool IsConnected(Channel, int) const override { return true; }
    void Write(Channel channel, int index, const std::string& bytes) override
    {
        // One whole message: a NUL inside would cut it in two at the peer.
        FUZZ_CHECK(!bytes.empty() && bytes.find('\0') == bytes.size() - 1);
        // Only to a connection the relay holds open.
        FUZZ_CHECK(core == nullptr || core->InUse(channel, index));
        if (keep) {
            written.push_back({channel, index, bytes.substr(0, bytes.size() - 1)});
        }
    }
    void Release(Channel, int) override {}
    // The debug lines are built too: their code runs on the same data.
    bool LogEnabled() const override { return true; }
    void WriteLog(const std::string&) override {}
    void ShowActivity() override {}
    void CountsChanged() override {}
    // Malformed input is ignored, never a trapped failure.
    void TrappedError(const std::string&, int, const std::string&) override { FUZZ_CHECK(false); }

    // The relay whose connections the writes must go to, once it exists.
    const RelayCore* core = nullptr;
    // Whether Write keeps the messages (for targets that look at them).
    bool keep = false;
    std::vector<Written> written;
};

// The open connections of a peer script, in the order they opened.
class OpenConnections {
public:
    explicit OpenConnections(RelayCore& core) : core_(core) {}

    // Runs one step of the script on the relay; Arg of an Open step chooses the listener among those
    // given.
    void Run(const PeerStep& step, const std::vector<Channel>& listeners)
    {
        switch (step.Kind) {
        case PeerStepKind::Open: {
            const Channel channel = listeners[step.Arg % listeners.size()];
            if (const int index = core_.Accept(channel); index != 0) {
                open_.emplace_back(channel, index);
            }
            break;
        }
        case PeerStepKind::Data:
            if (!open_.empty()) {
                const auto& [channel, index] = open_[step.Arg % open_.size()];
                core_.DataArrived(channel, index, step.Bytes);
            }
            break;
        case PeerStepKind::Close:
            if (!open_.empty()) {
                const auto [channel, index] = open_[step.Arg % open_.size()];
                core_.ConnectionClosed(channel, index);
            }
            break;
        case PeerStepKind::Tick:
            core_.Keepalive();
            break;
        }
        // The relay drops peers itself (a message that ends the session, an overflowing buffer): their
        // sockets are gone and send nothing more.
        std::erase_if(open_, [this](const auto& c) { return !core_.InUse(c.first, c.second); });
    }

private:
    RelayCore& core_;
    std::vector<std::pair<Channel, int>> open_;
};
