// ICMP echo requests, answered on the event loop.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Status of one echo request: 0 success, one of the IP status codes below, or PingNotSent (-1) when no
// request could be made.
enum IpStatus : int {
    PingNotSent = -1,
    IpSuccess = 0,
    IpBufTooSmall = 11001,
    IpDestNetUnreachable = 11002,
    IpDestHostUnreachable = 11003,
    IpDestProtUnreachable = 11004,
    IpDestPortUnreachable = 11005,
    IpNoResources = 11006,
    IpBadOption = 11007,
    IpHwError = 11008,
    IpPacketTooBig = 11009,
    IpReqTimedOut = 11010,
    IpBadReq = 11011,
    IpBadRoute = 11012,
    IpTtlExpiredTransit = 11013,
    IpTtlExpiredReassem = 11014,
    IpParamProblem = 11015,
    IpSourceQuench = 11016,
    IpOptionTooBig = 11017,
    IpBadDestination = 11018,
    IpGeneralFailure = 11050,
};

struct PingResult {
    int Status = PingNotSent;
    int RoundTripMs = 0; // success only
    std::string Error;   // PingNotSent only: why no request was made
};

class Pinger {
public:
    using Callback = std::function<void(const PingResult&)>;
    virtual ~Pinger() = default;
    // Sends one echo request (data "hello") to a dotted IPv4 address and calls done once, later, on the event
    // loop: with the reply, the error the network reported, IpReqTimedOut when nothing came within timeoutMs,
    // or PingNotSent when the text is no address (or 0.0.0.0 or 255.255.255.255) or no ICMP socket is allowed.
    // Never calls done from inside Ping. Destroying the pinger drops the requests still waiting, uncalled.
    virtual void Ping(const std::string& address, int timeoutMs, Callback done) = 0;
};

// How this process may send echo requests.
enum class PingAccess {
    Datagram, // unprivileged ICMP datagram socket (our group is in net.ipv4.ping_group_range)
    Raw,      // raw ICMP socket (root or CAP_NET_RAW)
    None,     // neither: every ping gives PingNotSent
};
PingAccess IcmpPingAccess();
// A sentence for the user or the log that says what IcmpPingAccess() found.
std::string IcmpPingAccessText(PingAccess access);

// The system's ICMP: a datagram socket where the system allows it, else a raw socket when the process may
// open one, else PingNotSent with a clear error text.
class IcmpPinger final : public QObject, public Pinger {
    Q_OBJECT
public:
    explicit IcmpPinger(QObject* parent = nullptr);
    ~IcmpPinger() override;
    void Ping(const std::string& address, int timeoutMs, Callback done) override;

private:
    struct Request;
    void Finish(int id, const PingResult& result);
    void OnReadable(int id);
    std::map<int, std::unique_ptr<Request>> requests_;
    int nextId_ = 1;
    PingAccess access_;
};

// Fixed answers for tests: an address without an answer times out (after a zero-length timer, not the
// timeout). Every request is recorded.
class FakePinger final : public QObject, public Pinger {
    Q_OBJECT
public:
    void SetAnswer(const std::string& address, PingResult result) { answers_[address] = std::move(result); }
    const std::vector<std::string>& Requests() const { return requests_; }
    void Ping(const std::string& address, int timeoutMs, Callback done) override;

private:
    std::map<std::string, PingResult> answers_;
    std::vector<std::string> requests_;
};
