// What the ping tool pings: the validator players, the display clients and the memory readers.
#pragma once

#include "common/OneBasedList.h"

#include <string>

class RelayServer;
class ValidatorLink;

struct PingHost {
    std::string Name;
    std::string Address;
    int Result = -1; // 0 success, an IP status code, or -1 when no ping could be made
    int RoundTripMs = 0;
    std::string StatusText;
};

struct PingGroup {
    std::string Name;
    OneBasedList<PingHost> Hosts;
};

// Three groups: "Validator Clients", "Kestrav Clients" (one per registered display client, named
// "Kestrav Client#" and its place in the list), "Molvy Clients" (the same for memory readers).
OneBasedList<PingGroup> BuildPingList(const ValidatorLink& validator, const RelayServer& relay);

// The text of a ping status; any unknown value gives "Unknown Response".
std::string IcmpStatusText(int status);

// The node text of a pinged host: "Name (Address) - " and the round trip ("12ms") or the status text;
// a status below 0 reads "Could not perform the ping operation (socket error?)".
std::string PingNodeText(const PingHost& host);
