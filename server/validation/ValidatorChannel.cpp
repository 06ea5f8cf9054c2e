/*
 * Runs the server's side of installation checks: players register, fetch a setup's check lines,
 * report which lines failed, and have their status told to other players and to display clients.
 * HandleMessage screens a message against the PlayerWords table and passes it on to a handler,
 * which finds the sender's record by its socket number. In a usual course VALIDR makes the record,
 * GETVLO selects a setup and sends its lines, ERRRDM and ERRADD fill the list of failed lines, and
 * VERFOK or VERNOK sets the status. The records in players_ are mirrored in published_, in the
 * same order, for the relay to read. Attach has to come before the methods that send.
 */
#include "server/validation/ValidatorChannel.h"

#include "common/NumberText.h"

#include <limits>
#include <utility>

namespace {

// Tested before a wide number is narrowed into a record's 16-bit fields, since the cast would
// otherwise turn it into a different number: 32767 passes, 32768 does not.
bool FitsInt16(std::int64_t value)
{
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

constexpr std::size_t NumberChars = MaxNumberFieldChars;
constexpr std::size_t UnreadChars = MaxUnreadDataChars;
constexpr std::size_t PositionReportChars = MaxPositionDataChars;
// Most characters of the free text of an error report, which only goes to the debug log.
constexpr std::size_t ErrorTextChars = 1024;

// One row of the bounds table. MaxData has to be above 0, because MaxPlayerDataChars returns 0 for
// a word it does not find. The sums in the table follow the fields: 1 + MaxCallsignChars is the
// side digit and the name, 2 * NumberChars + 1 is two numbers and the separator between them.
struct WordBound {
    const char* Cmd;
    std::size_t MaxData;
};

// The words a player sends, in the order the dispatcher tests them, with their bounds.
const WordBound PlayerWords[] = {
    {"VERFOK", UnreadChars},          {"VERNOK", UnreadChars},    {"F4LOCA", PositionReportChars},
    {"VALIDR", 1 + MaxCallsignChars}, {"GETVLA", UnreadChars},    {"GETVLO", NumberChars},
    {"VALEND", UnreadChars},          {"VLERRO", ErrorTextChars}, {"ERRRDM", NumberChars},
    {"ERRADD", 2 * NumberChars + 1},  {"ERRDON", UnreadChars},    {"ERRGET", NumberChars},
    {"TOOLAT", UnreadChars},          {"GETLST", NumberChars}};

// The list rule: a player of side receiver hears of a player of side about when the sides are equal or
// the player heard of is on both sides.
bool ListRule(int about, int receiver)
{
    // The rule is not symmetric. A player of side 0 is heard of by everyone (about 0, receiver 1
    // gives true), but a receiver of side 0 hears only of other side 0 players (about 1, receiver
    // 0 gives false).
    return about == receiver || about == 0;
}

} // namespace

std::size_t FindPlayerBySocket(const OneBasedList<PlayerRecord>& players, std::int32_t socket)
{
    // Indexes start at 1, which leaves 0 free to mean not found. Callers must test for 0 before
    // they index the list.
    for (std::size_t k = 1; k <= players.Count(); ++k) {
        if (players[k].Socket == socket) {
            return k;
        }
    }
    return 0;
}

std::string ErrnumToStr(const PlayerRecord& player, const OneBasedList<SetupInfo>& setups, std::int32_t line)
{
    // SetupNum is kept even when it names no setup, so it is checked here at each use and not
    // trusted from the time it was stored.
    if (player.SetupNum < 1 || static_cast<std::size_t>(player.SetupNum) > setups.Count()) {
        return {};
    }
    const SetupInfo& setup = setups[static_cast<std::size_t>(player.SetupNum)];
    // Line numbers come from the player's own report and are stored after a check of their width
    // alone, so their range is checked against the setup here.
    if (line < 1 || static_cast<std::size_t>(line) > setup.Lines.Count()) {
        return {};
    }
    const OneBasedList<std::string> fields = SplitFields(setup.Lines[static_cast<std::size_t>(line)].Text);
    const std::string& kind = fields[1];
    // The sentence goes by the setup's CurSet, not by the fields of this line; a code other than 4
    // or 2 gives the empty text.
    if (kind == "CURSET") {
        if (setup.CurSet == 4) {
            return "You requested a BMS verification but I can't find a valid installation!";
        }
        if (setup.CurSet == 2) {
            return "You requested a FreeFalcon verification but I can't find a valid installation!";
        }
        return {};
    }
    if (kind == "CURTHE") {
        return "Your currently selected theater is different";
    }
    if (kind == "CHKSIM") {
        return "There is a directory called 'Sim' in your setup. Please delete it...";
    }
    // These two kinds name their subject in the second field, so a line that holds nothing but its
    // kind falls through to the empty text. A CHKSUM line whose second field is a/b.dll gives a
    // sentence about the a/b.dll file.
    if ((kind == "CONFIG" || kind == "CHKSUM") && fields.Count() >= 2) {
        return kind == "CONFIG" ? "The " + fields[2] + " entry in cofig file is differrent or absent"
                                : "The " + fields[2] + " file is differrent or absent";
    }
    return {};
}

std::size_t MaxPlayerDataChars(std::string_view cmd)
{
    // HandleMessage drops a word that is not found here before Dispatch sees it, so a new word
    // needs a row in PlayerWords as well as a branch in Dispatch.
    for (const WordBound& word : PlayerWords) {
        if (cmd == word.Cmd) {
            return word.MaxData;
        }
    }
    return 0;
}

std::string CleanCallsign(std::string_view name)
{
    return BlankControlCharacters(name);
}

void ValidatorChannel::Attach(RelayCore& relay, RelayHost& host, ValidatorServices& services)
{
    // The three objects are borrowed, not owned, and must live as long as the channel uses them.
    // They are set together, so a test of relay_ also answers for the other two.
    relay_ = &relay;
    host_ = &host;
    services_ = &services;
}

const OneBasedList<SetupInfo>& ValidatorChannel::Setups() const
{
    // A static empty list gives the returned reference something to refer to before Attach.
    // Afterwards the reference is to the services' own list, so callers see its current setups.
    static const OneBasedList<SetupInfo> none;
    return services_ != nullptr ? services_->Setups() : none;
}

std::string ValidatorChannel::ErrnumToStr(std::size_t k, std::int32_t line) const
{
    if (k < 1 || k > players_.Count()) {
        return {};
    }
    // The leading :: is needed: the member of the same name hides the free function inside the
    // class.
    return ::ErrnumToStr(players_[k], Setups(), line);
}

void ValidatorChannel::Send(const std::string& cmd, const std::string& data, int socket)
{
    // relay_ is used without a test, so whatever leads here needs Attach first; HandleMessage,
    // PlayerGone and ForceValidation test it at their start.
    relay_->SendCommand(Channel::Validator, cmd, data, socket);
}

void ValidatorChannel::Send(const Outgoing& message, int socket)
{
    relay_->Send(Channel::Validator, message, socket);
}

void ValidatorChannel::SendAwacs(const Outgoing& message, int socket)
{
    relay_->Send(Channel::Awacs, message, socket);
}

void ValidatorChannel::Publish(std::size_t k)
{
    // Expects players_ to hold entry k already and published_ to be level with it or one entry
    // short. With 3 published players, a new fourth has k = 4 = 3 + 1 and is appended, while k = 2
    // overwrites the second. The cast copies just the PlayerInfo part, which leaves the setup
    // number, failed lines and registration out of the relay's view.
    if (k == published_.Count() + 1) {
        published_.Add(static_cast<const PlayerInfo&>(players_[k]));
    } else {
        published_[k] = static_cast<const PlayerInfo&>(players_[k]);
    }
    RequestDisplay();
}

void ValidatorChannel::RequestDisplay()
{
    if (services_ != nullptr) {
        services_->UpdateDisplay();
    }
}

void ValidatorChannel::Clear()
{
    // Nobody is sent a notice. registrations_ is not reset, so a PlayerRef taken before the
    // clearing cannot match a player who registers later.
    players_.Clear();
    published_.Clear();
    RequestDisplay();
}

// ---- dispatch ----

void ValidatorChannel::HandleMessage(std::int16_t socket, const MessageItem& message)
{
    if (relay_ == nullptr) {
        return;
    }
    const std::size_t bound = MaxPlayerDataChars(message.Cmd);
    // A word outside the table is dropped without a log line or a sign of activity.
    if (bound == 0) {
        return;
    }
    if (message.Data.size() > bound) {
        // Nothing of it is used, relayed or shown; the log says what it was, not what it held.
        LogNote("Command refused from Player #" + std::to_string(socket) + ": (" + message.Cmd + ") " +
                std::to_string(message.Data.size()) + " characters of data, at most " + std::to_string(bound));
        return;
    }
    // List requests skip LogArrival, so they leave no arrival line in the debug log.
    if (message.Cmd == "GETLST") {
        SendPlayerslist(socket, message.Data);
    } else {
        LogArrival(socket, message);
        Dispatch(socket, message);
    }
    host_->ShowActivity();
}

void ValidatorChannel::LogNote(const std::string& text)
{
    if (host_->LogEnabled()) {
        host_->WriteLog(text);
    }
}

void ValidatorChannel::LogArrival(std::int16_t socket, const MessageItem& message)
{
    // The data is written out in full, which is bounded because HandleMessage has already refused
    // anything longer than its word allows.
    if (host_->LogEnabled()) {
        host_->WriteLog("Command arrived from Player #" + std::to_string(socket) + ": (" + message.Cmd + ")" +
                        message.Data);
    }
}

void ValidatorChannel::Dispatch(std::int16_t socket, const MessageItem& message)
{
    const std::string& cmd = message.Cmd;
    const std::string& data = message.Data;
    if (cmd == "VERFOK") {
        UpdateVerifStatus("OK", socket);
    } else if (cmd == "VERNOK") {
        UpdateVerifStatus("NOK", socket);
    } else if (cmd == "F4LOCA") {
        // The position report is passed on as it came; nothing in it is read here.
        relay_->SendToAwacsClients(data, socket);
    } else if (cmd == "VALIDR") {
        // Registration comes first, and the new player is among the receivers of its own PLSNEW.
        // It therefore gets that notice before VALCID tells it which number is its own.
        AddToPlayerList(data, socket);
        Send("VALCID", std::to_string(socket), socket);
    } else if (cmd == "GETVLA") {
        SendSetupList(socket);
    } else if (cmd == "GETVLO") {
        const std::int64_t setupNum = LeadingWholeNumber(data);
        // The selection must come before SendSetup, which begins with a status notice that carries
        // SetupName; in the other order that notice would still show the previous setup.
        SelectSetup(socket, setupNum);
        SendSetup(setupNum, socket);
    } else if (cmd == "VALEND") {
        DeletePlayer(socket);
    } else if (cmd == "ERRRDM") {
        PlayerErrorListRedim(socket, LeadingWholeNumber(data));
    } else if (cmd == "ERRADD") {
        PlayerErrorListAdd(data, socket);
    } else if (cmd == "ERRDON") {
        PlayerErrorListDone(socket);
    } else if (cmd == "ERRGET") {
        SendErrorListToPlayer(socket, LeadingWholeNumber(data));
    } else if (cmd == "TOOLAT") {
        TooLate(socket);
    }
    // VLERRO: the arrival line is all it does.
}

void ValidatorChannel::TooLate(std::int16_t socket)
{
    const std::size_t k = FindPlayerBySocket(socket);
    if (k == 0) {
        // Only a registered player is ever told to verify: this answer names nobody and shows nothing.
        LogNote("Player #" + std::to_string(socket) + " sent TOOLAT without a registration: ignored");
        return;
    }
    const std::string text = "Couldn't start validation on " + players_[k].Name + " because allready validating...";
    // A false return means the notice was merely counted in a box already open, so the text is
    // logged to keep the player's name.
    if (!services_->ShowNotice("Dunmarle", text)) {
        LogNote("Player #" + std::to_string(socket) + ": " + text + " (counted in the box already open)");
    }
}

// ---- player list ----

void ValidatorChannel::AddToPlayerList(std::string_view data, std::int16_t socket)
{
    // The first character is the side and is cut off whatever it is: "1Viper" gives side 1 and
    // name "Viper", "xViper" gives side 0 and the same name. Data of one character or none gives
    // an empty name.
    const std::string name = data.size() > 1 ? CleanCallsign(data.substr(1)) : std::string();
    const std::uint8_t side = !data.empty() && data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : 0;
    // Keeps one record per connection, which the lookup by socket relies on because it stops at
    // the first match.
    if (const std::size_t existing = FindPlayerBySocket(socket); existing != 0) {
        Reregister(existing, name, side, socket);
        return;
    }
    PlayerRecord record;
    record.Name = name;
    record.Socket = socket;
    record.IP = services_->PeerAddress(socket);
    record.Status = "-";
    record.Side = side;
    // Counting up before use makes 1 the first registration, so a default PlayerRef, whose
    // Registration is 0, matches no record.
    record.Registration = ++registrations_;
    // The record is stored and published before the notices go out, so the loop over the players
    // below includes the new one.
    Publish(players_.Add(record));

    const std::string id = std::to_string(socket);
    // Displays and players get the same facts in different layouts: here the address is third and
    // there is no setup name, while in PLSNEW the setup name is third and the address last.
    const Outgoing toDisplays("NEWCLT", JoinFields({id, record.Name, record.IP, record.Status}));
    for (const AwacsClientInfo& a : relay_->AwacsClients()) {
        if (SideReaches(side, a.Side)) {
            SendAwacs(toDisplays, a.Socket);
        }
    }
    const Outgoing announce("PLSNEW", JoinFields({id, record.Name, record.SetupName, record.Status, record.IP}));
    for (std::size_t k = 1; k <= players_.Count(); ++k) {
        if (ListRule(side, players_[k].Side)) {
            Send(announce, players_[k].Socket);
        }
    }
}

void ValidatorChannel::Reregister(std::size_t k, std::string name, std::uint8_t side, std::int16_t socket)
{
    // The record stays where it is and keeps its verification; who could see it under its old side and
    // no longer can is told it is gone, who sees it now for the first time is told it is new, and the
    // rest get the new name.
    PlayerRecord& player = players_[k];
    // The old side has to be read before the record is overwritten, since the loops below compare
    // who was reached before with who is reached now.
    const int oldSide = player.Side;
    player.Name = std::move(name);
    player.Side = side;
    player.IP = services_->PeerAddress(socket);
    const PlayerRecord p = player;
    Publish(k);

    const std::string id = std::to_string(socket);
    // The same word carries different third fields: the address for displays here, the setup name
    // for players further down.
    const Outgoing updated("PLSUPD", JoinFields({id, p.Name, p.IP, p.Status}));
    const Outgoing added("NEWCLT", JoinFields({id, p.Name, p.IP, p.Status}));
    const Outgoing gone("DELCLT", id);
    for (const AwacsClientInfo& a : relay_->AwacsClients()) {
        const bool before = SideReaches(oldSide, a.Side);
        const bool now = SideReaches(side, a.Side);
        if (before && now) {
            SendAwacs(updated, a.Socket);
        } else if (now) {
            SendAwacs(added, a.Socket);
        } else if (before) {
            SendAwacs(gone, a.Socket);
        }
    }
    const Outgoing renamed("PLSUPD", JoinFields({id, p.Name, p.SetupName, p.Status}));
    const Outgoing announced("PLSNEW", JoinFields({id, p.Name, p.SetupName, p.Status, p.IP}));
    const Outgoing withdrawn("PLSDEL", id);
    for (std::size_t r = 1; r <= players_.Count(); ++r) {
        const PlayerRecord& receiver = players_[r];
        // For a change from side 1 to 2, receivers of side 1 get PLSDEL, those of side 2 get
        // PLSNEW, and those of side 0 get nothing, as neither side reaches them. From side 0 to 1,
        // side 1 gets PLSUPD while sides 0 and 2 get PLSDEL.
        const bool before = receiver.Socket != socket && ListRule(oldSide, receiver.Side);
        // The sender counts as not reached before and reached now, so it gets PLSNEW about itself
        // again, just as after a first registration.
        const bool now = receiver.Socket == socket || ListRule(side, receiver.Side);
        if (before && now) {
            Send(renamed, receiver.Socket);
        } else if (now) {
            Send(announced, receiver.Socket);
        } else if (before) {
            Send(withdrawn, receiver.Socket);
        }
    }
}

void ValidatorChannel::DeletePlayer(std::int16_t socket)
{
    if (relay_ != nullptr) {
        // The record is not removed here. That happens in PlayerGone, which also tells the others.
        relay_->ConnectionClosed(Channel::Validator, socket);
    }
}

void ValidatorChannel::PlayerGone(std::int16_t socket)
{
    OneBasedList<PlayerRecord> kept;
    OneBasedList<PlayerInfo> published;
    for (PlayerRecord& p : players_) {
        if (p.Socket != socket) {
            // The published copy has to be taken before the next line moves the record's strings
            // away.
            published.Add(static_cast<const PlayerInfo&>(p));
            kept.Add(std::move(p));
        }
    }
    // Later players move up: when the second of three leaves, the third becomes index 2. An index
    // kept across this call may name someone else, which is what PlayerRef is for.
    players_ = std::move(kept);
    published_ = std::move(published);
    RequestDisplay();
    if (relay_ == nullptr) {
        return;
    }
    // The lists are already replaced, so the player that left is not among the receivers. No side
    // is compared: every display and every remaining player gets the notice, and it goes out even
    // for a socket that had no record.
    const std::string id = std::to_string(socket);
    const Outgoing toDisplays("DELCLT", id);
    for (const AwacsClientInfo& a : relay_->AwacsClients()) {
        SendAwacs(toDisplays, a.Socket);
    }
    const Outgoing toPlayers("PLSDEL", id);
    for (std::size_t k = 1; k <= players_.Count(); ++k) {
        Send(toPlayers, players_[k].Socket);
    }
}

void ValidatorChannel::UpdateVerifStatus(std::string_view word, std::int16_t socket)
{
    const std::size_t k = FindPlayerBySocket(socket);
    if (k == 0) {
        return;
    }
    PlayerRecord& player = players_[k];
    // A pass or a reset empties the failed lines, while "NOK" keeps them so that they can still be
    // asked for with ERRGET. An unknown word changes nothing and sends nothing.
    if (word == "OK") {
        player.Status = "O";
        player.Errors.Clear();
    } else if (word == "NOK") {
        player.Status = "X";
    } else if (word == "?") {
        player.Status = "-";
        player.Errors.Clear();
    } else {
        return;
    }
    const PlayerRecord p = player;
    const std::string id = std::to_string(p.Socket);
    const Outgoing toPlayers("PLSUPD", JoinFields({id, p.Name, p.SetupName, p.Status}));
    for (std::size_t r = 1; r <= players_.Count(); ++r) {
        if (SideReaches(p.Side, players_[r].Side)) {
            Send(toPlayers, players_[r].Socket);
        }
    }
    const Outgoing toDisplays("PLSUPD", JoinFields({id, p.Name, p.IP, p.Status}));
    for (const AwacsClientInfo& a : relay_->AwacsClients()) {
        if (SideReaches(p.Side, a.Side)) {
            SendAwacs(toDisplays, a.Socket);
        }
    }
    Publish(k);
}

void ValidatorChannel::SendPlayerslist(std::int16_t requester, std::string_view sideText)
{
    const std::int64_t side = LeadingWholeNumber(sideText);
    // The side comes from the request, not from the requester's record, and players on both sides
    // are always included.
    const auto listed = [side](int playerSide) { return playerSide == side || playerSide == 0; };
    int count = 0;
    for (const PlayerRecord& p : players_) {
        // The count must use the same test as the sending loop, because PLRDIM announces how many
        // PLSADD follow. With players of sides 1, 2 and 0, a request for side 1 gets PLRDIM 2, two
        // PLSADD and PLDONE.
        count += listed(p.Side) ? 1 : 0;
    }
    Send("PLRDIM", std::to_string(count), requester);
    for (std::size_t k = 1; k <= players_.Count(); ++k) {
        const PlayerRecord& p = players_[k];
        if (listed(p.Side)) {
            Send("PLSADD", JoinFields({std::to_string(p.Socket), p.Name, p.SetupName, p.Status, p.IP}), requester);
        }
    }
    Send("PLDONE", "", requester);
    int displays = 0;
    for (const AwacsClientInfo& a : relay_->AwacsClients()) {
        displays += listed(a.Side) ? 1 : 0;
    }
    Send("AWANUM", std::to_string(displays), requester);
}

// ---- setups ----

void ValidatorChannel::SelectSetup(std::int16_t socket, std::int64_t setupNum)
{
    const OneBasedList<SetupInfo>& setups = Setups();
    const bool known = setupNum >= 1 && static_cast<std::size_t>(setupNum) <= setups.Count();
    for (std::size_t k = 1; k <= players_.Count(); ++k) {
        PlayerRecord& p = players_[k];
        if (p.Socket != socket) {
            continue;
        }
        // A number that names no setup leaves SetupName alone but still replaces SetupNum. With 5
        // setups, 99 is stored as 99 and 40000, too wide for the field, as 0; ErrnumToStr finds no
        // setup for either.
        if (known) {
            p.SetupName = BlankControlCharacters(setups[static_cast<std::size_t>(setupNum)].Name);
        }
        // A number that is no setup is kept as it came when it fits; it never names a setup either way.
        p.SetupNum = FitsInt16(setupNum) ? static_cast<std::int16_t>(setupNum) : std::int16_t{0};
        Publish(k);
    }
}

void ValidatorChannel::SendSetupList(std::int16_t requester)
{
    const OneBasedList<SetupInfo>& setups = Setups();
    // This is the size of the whole list, disabled setups included, because the entries keep their
    // list index. With three setups and the second disabled, the player gets SLRDIM 3 and then
    // entries 1 and 3. The number it returns in GETVLO is thus an index into the same list.
    Send("SLRDIM", std::to_string(setups.Count()), requester);
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        if (setups[i].Enabled) {
            Send("SLSADD",
                 JoinFields(
                     {std::to_string(i), BlankControlCharacters(setups[i].Name), std::to_string(setups[i].CurSet)}),
                 requester);
        }
    }
    Send("SLDONE", "", requester);
}

void ValidatorChannel::SendSetup(std::int64_t setupNum, std::int16_t requester)
{
    // Clears the status and failed lines of the last verification, whose line numbers may belong
    // to another setup.
    UpdateVerifStatus("?", requester);
    const OneBasedList<SetupInfo>& setups = Setups();
    // An unknown number skips the lines but not the closing VLDONE, so the requester still gets an
    // end to its request.
    if (setupNum >= 1 && static_cast<std::size_t>(setupNum) <= setups.Count()) {
        const SetupInfo& setup = setups[static_cast<std::size_t>(setupNum)];
        Send("VLRDIM", std::to_string(setup.Lines.Count()), requester);
        for (std::size_t j = 1; j <= setup.Lines.Count(); ++j) {
            // The number j is what ErrnumToStr later takes to find a failed line. The true keeps
            // the separators inside the check line, so the message is the number followed by the
            // line's own fields.
            Send("VLSADD", std::to_string(j) + RS + BlankControlCharacters(setup.Lines[j].Text, true), requester);
        }
    }
    Send("VLDONE", "", requester);
}

// ---- forced validation ----

PlayerRef ValidatorChannel::RefOf(std::size_t k) const
{
    if (k < 1 || k > players_.Count()) {
        // The default reference has registration 0, so FindPlayer answers 0 for it.
        return {};
    }
    return PlayerRef{players_[k].Socket, players_[k].Registration};
}

std::size_t ValidatorChannel::FindPlayer(const PlayerRef& ref) const
{
    // The socket finds the record and the registration confirms it. A reference with socket 5 and
    // registration 3 gives 0 once socket 5 belongs to registration 7, but it survives a second
    // VALIDR, which keeps the registration.
    const std::size_t k = FindPlayerBySocket(ref.Socket);
    return k != 0 && players_[k].Registration == ref.Registration ? k : 0;
}

bool ValidatorChannel::ForceValidation(const PlayerRef& ref, std::int64_t setupNum)
{
    if (relay_ == nullptr || FindPlayer(ref) == 0) {
        return false;
    }
    // The reset comes before the order, so the result that the player sends back is not wiped by
    // it. The record's setup is not changed here; that waits for a GETVLO from the player.
    UpdateVerifStatus("?", ref.Socket);
    Send("FRCVAL", FormatNumberDot(static_cast<double>(setupNum), "0"), ref.Socket);
    return true;
}

void ValidatorChannel::ForceValidationAll(std::int64_t setupNum)
{
    const std::size_t count = players_.Count();
    // The two bounds do different work: count keeps the loop from going on to entries added while
    // it runs, and Count() keeps it inside a list that has shrunk.
    for (std::size_t k = 1; k <= count && k <= players_.Count(); ++k) {
        ForceValidation(RefOf(k), setupNum);
    }
}

// ---- failed lines ----

void ValidatorChannel::PlayerErrorListRedim(std::int16_t socket, std::int64_t count)
{
    const std::size_t k = FindPlayerBySocket(socket);
    // A count that is negative or beyond the list's 16-bit numbering leaves the list as it was.
    if (k == 0 || count < 0 || !FitsInt16(count)) {
        return;
    }
    OneBasedList<std::int16_t> errors;
    // Builds a fresh list that replaces the old one whole, so nothing of an earlier report is
    // left. A count of 3 makes three slots for ERRADD to fill; 5000 is cut to 4096.
    errors.Resize(static_cast<std::size_t>(std::min(count, MaxErrorSlots)));
    players_[k].Errors = std::move(errors);
}

void ValidatorChannel::PlayerErrorListAdd(std::string_view data, std::int16_t socket)
{
    const OneBasedList<std::string> fields = SplitFields(data);
    const std::size_t k = FindPlayerBySocket(socket);
    if (k == 0 || fields.Count() < 2) {
        return;
    }
    const std::int64_t slot = LeadingWholeNumber(fields[1]);
    const std::int64_t line = LeadingWholeNumber(fields[2]);
    OneBasedList<std::int16_t>& errors = players_[k].Errors;
    if (slot < 0 || static_cast<std::uint64_t>(slot) > errors.Count() || !FitsInt16(line)) {
        return;
    }
    errors[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(line);
}

void ValidatorChannel::PlayerErrorListDone(std::int16_t socket)
{
    // The list is complete whenever it is read; the end of a report marks nothing.
    (void)socket;
}

void ValidatorChannel::SendErrorListToPlayer(std::int16_t requester, std::int64_t id)
{
    const std::string idText = std::to_string(id);
    // The range is tested before the narrowing cast because 4294967301 would otherwise wrap to 5
    // and fetch the list of the player on socket 5.
    const std::size_t k =
        id >= std::numeric_limits<std::int32_t>::min() && id <= std::numeric_limits<std::int32_t>::max()
            ? FindPlayerBySocket(static_cast<std::int32_t>(id))
            : 0;
    if (k != 0) {
        // A copy: the answer is built from the list as it is now.
        const OneBasedList<std::int16_t> errors = players_[k].Errors;
        Send("ERRRDM", idText + RS + std::to_string(errors.Count()), requester);
        for (std::size_t j = 1; j <= errors.Count(); ++j) {
            // The sentence comes from the player's present setup. A number with no matching line
            // gives an empty text but is still sent, so the entries agree with the count in
            // ERRRDM.
            Send("ERRADD", JoinFields({idText, std::to_string(j), BlankControlCharacters(ErrnumToStr(k, errors[j]))}),
                 requester);
        }
    }
    // Sent for an unknown id as well, so the requester gets an end to its request either way.
    Send("ERRDON", idText, requester);
}
