// What the relay needs of the validator players, whose own messages the validation subsystem handles.
#pragma once

#include "common/OneBasedList.h"
#include "server/relay/RelayProtocol.h"

#include <cstdint>
#include <string>

// One validator player as the relay reads it.
struct PlayerInfo {
    std::string Name;
    std::string SetupName;
    std::string IP;
    std::string Status = "-"; // "-" not verified yet or running, "O" verified, "X" failed
    std::int16_t Socket = 0;  // socket index on the validator listener
    std::uint8_t Side = 0;    // 0 both sides, 1 blue, 2 red
};

// The validator side of the server. The relay accepts and frames validator connections and hands every
// cut message here; when a validator connection is gone the relay has already released its socket and
// taken it out of the validator socket list, and calls PlayerGone for the player list and the messages.
class ValidatorLink {
public:
    virtual ~ValidatorLink() = default;
    virtual const OneBasedList<PlayerInfo>& Players() const = 0;
    virtual void HandleMessage(std::int16_t socket, const MessageItem& message) = 0;
    virtual void PlayerGone(std::int16_t socket) = 0;
    // Start-up and reset: every player is forgotten.
    virtual void Clear() = 0;
};

// Until the validation subsystem is attached: no players; validator connections are accepted, framed and
// closed, and their messages go nowhere.
class NoValidatorLink final : public ValidatorLink {
public:
    const OneBasedList<PlayerInfo>& Players() const override { return players_; }
    void HandleMessage(std::int16_t, const MessageItem&) override {}
    void PlayerGone(std::int16_t) override {}
    void Clear() override {}

private:
    OneBasedList<PlayerInfo> players_;
};
