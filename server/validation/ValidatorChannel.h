// The validator channel of the server: the players whose installations are verified, their messages,
// the answers that carry setups and failed lines, and the notices about players to the other players
// and to the display clients.
#pragma once

#include "common/OneBasedList.h"
#include "server/relay/RelayCore.h"
#include "server/relay/ValidatorLink.h"
#include "server/validation/SetupInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

// A registered validator player: what the relay reads of it, and its verification.
struct PlayerRecord : PlayerInfo {
    std::int16_t SetupNum = 0;         // index in the setups of the setup last asked for; 0 until then
    OneBasedList<std::int16_t> Errors; // numbers of the check lines that failed in the last verification
    std::uint64_t Registration = 0;    // which registration made the record: unique for the server's run
};

// A player as a window holds on to it while the operator decides: its connection and the registration that
// made its record, so that a later player on the same connection is never taken for it.
struct PlayerRef {
    std::int16_t Socket = 0;
    std::uint64_t Registration = 0;
    bool operator==(const PlayerRef&) const = default;
};

// The index in players of the first record whose Socket is socket; 0 when there is none.
std::size_t FindPlayerBySocket(const OneBasedList<PlayerRecord>& players, std::int32_t socket);

// The sentence for one failed check line of a player, from the player's setup as it is now. The empty
// text when the player has no such setup or line, or the line's kind is unknown.
std::string ErrnumToStr(const PlayerRecord& player, const OneBasedList<SetupInfo>& setups, std::int32_t line);

// A callsign as it is stored and sent on: every control character (the field separator among them)
// becomes a blank, so that the name stays one field.
std::string CleanCallsign(std::string_view name);

// Most failed lines one player may report; a larger count keeps the first ones.
inline constexpr std::int64_t MaxErrorSlots = 4096;

// The most characters a player's callsign may have: the simulator's callsigns and pilot names are shorter.
inline constexpr std::size_t MaxCallsignChars = MaxPeerNameChars;
// The most characters of data a player's message may carry, by what its fields are for: a side digit and a
// callsign (VALIDR); a side digit and the 36-character position, with room to spare (F4LOCA); a number
// (GETVLO, GETLST, ERRRDM, ERRGET) or two (ERRADD); a line of free text for the debug log (VLERRO); a little
// for the words whose data is not read. 0 for a word the channel does not handle. A longer message is
// refused: it is logged in debug mode and nothing else comes of it.
std::size_t MaxPlayerDataChars(std::string_view cmd);

// What the channel needs of the rest of the server besides the relay.
class ValidatorServices {
public:
    virtual ~ValidatorServices() = default;
    virtual const OneBasedList<SetupInfo>& Setups() const = 0;
    // The remote address of a validator connection as dotted IPv4 text.
    virtual std::string PeerAddress(int socket) const = 0;
    // Asks the main window's player tree to follow the player list; the window does it once per pass of
    // the event loop, however many changes the pass made.
    virtual void UpdateDisplay() = 0;
    // Shows a message box that a peer caused, with only an OK button; it must return at once, without a
    // nested loop. At most one such box is open at a time for the whole server: while it is open (or about
    // to open), the notice is counted in it instead and false is returned.
    virtual bool ShowNotice(const std::string& title, const std::string& text) = 0;
};

class ValidatorChannel final : public ValidatorLink {
public:
    ValidatorChannel() = default;
    // The relay that frames this channel's connections and sends for it, its host (debug log, activity)
    // and the rest of the server. Until attached, messages are ignored.
    void Attach(RelayCore& relay, RelayHost& host, ValidatorServices& services);

    // ValidatorLink
    const OneBasedList<PlayerInfo>& Players() const override { return published_; }
    void HandleMessage(std::int16_t socket, const MessageItem& message) override;
    void PlayerGone(std::int16_t socket) override;
    void Clear() override;

    const OneBasedList<PlayerRecord>& PlayerRecords() const { return players_; }
    // The server's setups (none until attached).
    const OneBasedList<SetupInfo>& Setups() const;
    std::size_t FindPlayerBySocket(std::int32_t socket) const { return ::FindPlayerBySocket(players_, socket); }
    // The sentence for a failed line of player k (an index into the players).
    std::string ErrnumToStr(std::size_t k, std::int32_t line) const;
    // The reference of player k, and the index of the player a reference names (0 when it has left).
    PlayerRef RefOf(std::size_t k) const;
    std::size_t FindPlayer(const PlayerRef& ref) const;

    // The operator's order to verify now against setup setupNum: the player's status is reset (and told
    // as every status change is), then the player gets FRCVAL. False when the player has left.
    bool ForceValidation(const PlayerRef& ref, std::int64_t setupNum);
    // The same for every registered player, in list order.
    void ForceValidationAll(std::int64_t setupNum);

    // Registers the sender of VALIDR (a second VALIDR on one connection updates its player).
    void AddToPlayerList(std::string_view data, std::int16_t socket);
    // Closes a validator connection; the relay then reports it gone and the player is forgotten.
    void DeletePlayer(std::int16_t socket);
    // Sets a player's status by word ("OK", "NOK", "?") and tells the players and display clients.
    void UpdateVerifStatus(std::string_view word, std::int16_t socket);
    void SendPlayerslist(std::int16_t requester, std::string_view sideText);
    void SendSetupList(std::int16_t requester);
    void SendSetup(std::int64_t setupNum, std::int16_t requester);
    void PlayerErrorListRedim(std::int16_t socket, std::int64_t count);
    void PlayerErrorListAdd(std::string_view data, std::int16_t socket);
    void PlayerErrorListDone(std::int16_t socket);
    void SendErrorListToPlayer(std::int16_t requester, std::int64_t id);

private:
    void Dispatch(std::int16_t socket, const MessageItem& message);
    void LogArrival(std::int16_t socket, const MessageItem& message);
    // A line in the debug log, in debug mode.
    void LogNote(const std::string& text);
    // TOOLAT: the box about a verification already running.
    void TooLate(std::int16_t socket);
    void Send(const std::string& cmd, const std::string& data, int socket);
    void Send(const Outgoing& message, int socket);
    void SendAwacs(const Outgoing& message, int socket);
    void Reregister(std::size_t k, std::string name, std::uint8_t side, std::int16_t socket);
    void SelectSetup(std::int16_t socket, std::int64_t setupNum);
    // Player k (a new last one, or a changed one) as the relay reads it; then the tree follows.
    void Publish(std::size_t k);
    void RequestDisplay();

    RelayCore* relay_ = nullptr;
    RelayHost* host_ = nullptr;
    ValidatorServices* services_ = nullptr;
    OneBasedList<PlayerRecord> players_;
    std::uint64_t registrations_ = 0;
    // The same list as the relay reads it, kept with every change.
    OneBasedList<PlayerInfo> published_;
};
