/*
 * Collects the hosts to ping in three groups and turns the outcome of a ping into display text.
 * BuildPingList copies names and addresses out of the validator's players and the relay core's
 * client lists, so its result is a snapshot that later joins and leaves don't change. PingNodeText
 * reads the Result and RoundTripMs of a host and leaves the wording of nonzero status codes to
 * IcmpStatusText.
 */
#include "server/relay/PingList.h"

#include "server/relay/RelayServer.h"
#include "server/relay/ValidatorLink.h"

OneBasedList<PingGroup> BuildPingList(const ValidatorLink& validator, const RelayServer& relay)
{
    OneBasedList<PingGroup> groups;
    PingGroup players{"Validator Clients", {}};
    for (const PlayerInfo& p : validator.Players()) {
        // The -1 is Result, so until a ping fills it in, the host reads as one whose ping could
        // not be made.
        players.Hosts.Add(PingHost{p.Name, p.IP, -1, 0, {}});
    }
    groups.Add(std::move(players));

    PingGroup displays{"Kestrav Clients", {}};
    const auto& awacs = relay.Core().AwacsClients();
    // The place in the list counts from 1 and serves only as a label; the address is looked up by
    // the client's socket, which can be a different number.
    for (std::size_t i = 1; i <= awacs.Count(); ++i) {
        displays.Hosts.Add(PingHost{"Kestrav Client#" + std::to_string(i),
                                    relay.PeerAddress(Channel::Awacs, awacs[i].Socket).toStdString(),
                                    -1,
                                    0,
                                    {}});
    }
    groups.Add(std::move(displays));

    PingGroup readers{"Molvy Clients", {}};
    const auto& molvy = relay.Core().MolvyClients();
    for (std::size_t i = 1; i <= molvy.Count(); ++i) {
        readers.Hosts.Add(PingHost{"Molvy Client#" + std::to_string(i),
                                   relay.PeerAddress(Channel::Molvy, molvy[i].Socket).toStdString(),
                                   -1,
                                   0,
                                   {}});
    }
    groups.Add(std::move(readers));
    return groups;
}

std::string IcmpStatusText(int status)
{
    struct Entry {
        int Status;
        const char* Text;
    };
    static const Entry table[] = {
        {0, "Success!"},
        {11001, "Buffer Too Small"},
        {11002, "Destination Net Unreachable"},
        {11003, "Destination Host Unreachable"},
        {11004, "Destination Protocol Unreachable"},
        {11005, "Destination Port Unreachable"},
        {11006, "No Resources"},
        {11007, "Bad Option"},
        {11008, "Hardware Error"},
        {11009, "Packet Too Big"},
        {11010, "Request Timed Out"},
        {11011, "Bad Request"},
        {11012, "Bad Route"},
        {11013, "TimeToLive Expired Transit"},
        {11014, "TimeToLive Expired Reassembly"},
        {11015, "Parameter Problem"},
        {11016, "Source Quench"},
        {11017, "Option Too Big"},
        {11018, "Bad Destination"},
        {11032, "Negotiating IPSEC"},
        {11050, "General Failure"},
    };
    // The codes have gaps (11018 is followed by 11032), so the table is searched by value and not
    // indexed.
    for (const Entry& e : table) {
        if (e.Status == status) {
            return e.Text;
        }
    }
    return "Unknown Response";
}

std::string PingNodeText(const PingHost& host)
{
    std::string text = host.Name + " (" + host.Address + ") - ";
    if (host.Result < 0) {
        return text + "Could not perform the ping operation (socket error?)";
    }
    if (host.Result == 0) {
        return text + std::to_string(host.RoundTripMs) + "ms";
    }
    return text + IcmpStatusText(host.Result);
}
