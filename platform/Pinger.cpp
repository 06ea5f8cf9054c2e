/*
 * Sends ICMP echo requests, one socket per request, and turns what comes back into a status and a
 * round trip time. Ping builds and sends the packet, then stores the request under an id together
 * with a timer and a socket notifier. The notifier leads to OnReadable, which sorts out replies
 * and network errors, while the timer leads straight to Finish. Both paths look the request up by
 * id, so whichever comes second finds nothing and does nothing. There is no locking: the thread
 * that owns the pinger must run an event loop, and the request table is used from that thread.
 */
#include "platform/Pinger.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char EchoData[] = "hello";
// Leaves out the terminating null of EchoData, so a whole packet is 8 + 5 = 13 bytes.
constexpr std::size_t EchoDataSize = 5;
constexpr std::uint8_t IcmpEchoReply = 0;
constexpr std::uint8_t IcmpDestUnreachable = 3;
constexpr std::uint8_t IcmpSourceQuench = 4;
constexpr std::uint8_t IcmpEchoRequest = 8;
constexpr std::uint8_t IcmpTimeExceeded = 11;
constexpr std::uint8_t IcmpParameterProblem = 12;

// Adds the data as big-endian 16-bit words, folds the carries back in and inverts the result. With
// identifier 0x1234, sequence 1 and "hello" the sum is 0x15E06, which folds to 0x5E07 and gives
// 0xA1F8.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    // An odd last byte counts as the high half of a word padded with zero: the "o" of "hello" adds
    // 0x6F00.
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// The IP status code of an ICMP error message.
int StatusOfIcmpError(std::uint8_t type, std::uint8_t code)
{
    switch (type) {
    case IcmpDestUnreachable:
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
            return IpDestNetUnreachable;
        case 2:
            return IpDestProtUnreachable;
        case 3:
            return IpDestPortUnreachable;
        case 4:
            return IpPacketTooBig;
        case 5:
            return IpBadRoute;
        // Covers the host codes, such as 1, and also any code not listed above.
        default:
            return IpDestHostUnreachable;
        }
    case IcmpTimeExceeded:
        return code == 1 ? IpTtlExpiredReassem : IpTtlExpiredTransit;
    case IcmpParameterProblem:
        return IpParamProblem;
    case IcmpSourceQuench:
        return IpSourceQuench;
    default:
        return IpGeneralFailure;
    }
}

// Serves errno values from a failed send as well as those found in the socket's error queue.
int StatusOfSendError(int error)
{
    switch (error) {
    case ENETUNREACH:
        return IpDestNetUnreachable;
    case EHOSTUNREACH:
        return IpDestHostUnreachable;
    case EMSGSIZE:
        return IpPacketTooBig;
    case ENOBUFS:
    case ENOMEM:
        return IpNoResources;
    default:
        return IpGeneralFailure;
    }
}

// Returns a descriptor the caller must close, or a negative value with errno set. It is
// non-blocking because the reads happen on the event loop.
int OpenIcmpSocket(PingAccess access)
{
    const int type = access == PingAccess::Raw ? SOCK_RAW : SOCK_DGRAM;
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

std::uint16_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

// Finds the access by really opening a socket of each kind and closing it again. Datagram is tried
// first, so Raw is reported only when the datagram socket was refused.
PingAccess IcmpPingAccess()
{
    for (PingAccess access : {PingAccess::Datagram, PingAccess::Raw}) {
        const int fd = OpenIcmpSocket(access);
        if (fd >= 0) {
            ::close(fd);
            return access;
        }
    }
    return PingAccess::None;
}

std::string IcmpPingAccessText(PingAccess access)
{
    switch (access) {
    case PingAccess::Datagram:
        return "Pings use an ICMP datagram socket.";
    case PingAccess::Raw:
        return "This system forbids unprivileged ping (net.ipv4.ping_group_range); pings use a raw ICMP socket.";
    case PingAccess::None:
        break;
    }
    // Reached for None only. If the file cannot be read, range stays empty and the sentence shows
    // empty quotes.
    std::string range;
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    std::getline(in, range);
    return "Ping is not possible: this system forbids unprivileged ping (net.ipv4.ping_group_range is \"" + range +
           "\", which must include one of this user's groups) and this program may not open a raw socket.";
}

// Owns everything one waiting ping needs; destroying it stops the timer and the notifier and
// closes the socket.
struct IcmpPinger::Request {
    int Fd = -1;
    QSocketNotifier* Notifier = nullptr;
    QTimer Timer;
    QElapsedTimer Clock;
    int TimeoutMs = 0;
    in_addr Address{};
    std::uint16_t Ident = 0;
    std::uint16_t Sequence = 0;
    Callback Done;

    ~Request()
    {
        // The notifier is switched off before its descriptor is closed, so it never watches a
        // closed or reused number. It is deleted later because Finish can run from inside its own
        // activated signal.
        if (Notifier != nullptr) {
            Notifier->setEnabled(false);
            Notifier->deleteLater();
        }
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

// Access is probed once here and kept, so a later change of the system's permissions is not
// noticed by this pinger.
IcmpPinger::IcmpPinger(QObject* parent) : QObject(parent), access_(IcmpPingAccess()) {}

// Defined here because destroying the map's unique_ptr values needs the complete Request type.
IcmpPinger::~IcmpPinger() = default;

void IcmpPinger::Ping(const std::string& address, int timeoutMs, Callback done)
{
    // The zero timer puts the callback off until control is back in the event loop. With this as
    // its context, the call is dropped if the pinger is destroyed first.
    auto fail = [this, &done](PingResult result) {
        QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] { done(result); });
    };
    in_addr target{};
    // inet_aton also takes short forms, so "127.1" means 127.0.0.1. INADDR_NONE is the value of
    // 255.255.255.255.
    if (::inet_aton(address.c_str(), &target) == 0 || target.s_addr == 0 || target.s_addr == INADDR_NONE) {
        fail({PingNotSent, 0, "\"" + address + "\" is not an IPv4 address that can be pinged."});
        return;
    }
    if (access_ == PingAccess::None) {
        fail({PingNotSent, 0, IcmpPingAccessText(access_)});
        return;
    }
    const int fd = OpenIcmpSocket(access_);
    if (fd < 0) {
        fail({PingNotSent, 0, std::string("Cannot open an ICMP socket: ") + std::strerror(errno)});
        return;
    }
    const int id = nextId_++;
    auto request = std::make_unique<Request>();
    request->Fd = fd;
    request->TimeoutMs = std::max(0, timeoutMs);
    request->Address = target;
    // Mixes process and request so that raw sockets can tell pings apart: process 1000 with id 1
    // gives 16000 ^ 1 = 16001. Only the low 16 bits are kept.
    request->Ident = static_cast<std::uint16_t>((::getpid() << 4) ^ id);
    request->Sequence = static_cast<std::uint16_t>(id);
    request->Done = std::move(done);
    // Asks the kernel to queue ICMP errors for this socket, which OnReadable reads with
    // MSG_ERRQUEUE. A raw socket needs no such option, since it receives the error messages as
    // ordinary packets.
    if (access_ == PingAccess::Datagram) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }

    std::array<std::uint8_t, 8 + EchoDataSize> packet{};
    packet[0] = IcmpEchoRequest;
    packet[4] = static_cast<std::uint8_t>(request->Ident >> 8);
    packet[5] = static_cast<std::uint8_t>(request->Ident);
    packet[6] = static_cast<std::uint8_t>(request->Sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(request->Sequence);
    std::memcpy(packet.data() + 8, EchoData, EchoDataSize);
    // The checksum bytes must still be zero while the sum is taken, so they are filled in
    // afterwards, high byte first.
    const std::uint16_t sum = InternetChecksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    request->Clock.start();
    if (::sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
        0) {
        fail({StatusOfSendError(errno), 0, {}});
        return; // request (and its socket) goes with this scope
    }
    request->Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // The handlers capture the id and not the request, so an event that arrives after Finish
    // cannot touch freed memory.
    connect(request->Notifier, &QSocketNotifier::activated, this, [this, id] { OnReadable(id); });
    request->Timer.setSingleShot(true);
    connect(&request->Timer, &QTimer::timeout, this, [this, id] { Finish(id, {IpReqTimedOut, 0, {}}); });
    request->Timer.start(request->TimeoutMs);
    requests_[id] = std::move(request);
}

// Looks at the error queue first, then reads packets until one settles the request or none is
// left. Finish destroys the request that r refers to, so every call to it is followed by a return.
void IcmpPinger::OnReadable(int id)
{
    const auto it = requests_.find(id);
    if (it == requests_.end()) {
        return;
    }
    Request& r = *it->second;
    std::array<std::uint8_t, 1500> buffer{};

    if (access_ == PingAccess::Datagram) {
        // Errors the network reported for our request wait in the socket's error queue.
        std::array<char, 512> control{};
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        if (::recvmsg(r.Fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
                    // Copied out because CMSG_DATA need not be aligned for the structure.
                    sock_extended_err err{};
                    std::memcpy(&err, CMSG_DATA(c), sizeof err);
                    // Errors that did not come from an ICMP message carry a meaningful errno
                    // instead of a type and code.
                    const int status = err.ee_origin == SO_EE_ORIGIN_ICMP
                                           ? StatusOfIcmpError(err.ee_type, err.ee_code)
                                           : StatusOfSendError(static_cast<int>(err.ee_errno));
                    Finish(id, {status, 0, {}});
                    return;
                }
            }
        }
    }

    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const auto n =
            ::recvfrom(r.Fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Nothing more to read: the request stays in the table and waits for the next activation
        // or its timer.
        if (n < 0) {
            return;
        }
        std::size_t size = static_cast<std::size_t>(n);
        const std::uint8_t* icmp = buffer.data();
        if (access_ == PingAccess::Raw) {
            // A raw socket sees every ICMP message of the machine with its IP header in front.
            if (size < 20 || (buffer[0] >> 4) != 4) {
                continue;
            }
            // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
            // The 8 bytes required after it are the ICMP header.
            const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
            if (header < 20 || size < header + 8) {
                continue;
            }
            icmp += header;
            size -= header;
        }
        if (size < 8) {
            continue;
        }
        const std::uint8_t type = icmp[0];
        if (type == IcmpEchoReply) {
            // A datagram socket only gets replies to its own identifier (the kernel sets it); a raw one must check.
            const bool ours = Read16(icmp + 6) == r.Sequence &&
                              (access_ == PingAccess::Datagram || Read16(icmp + 4) == r.Ident) &&
                              from.sin_addr.s_addr == r.Address.s_addr && size == 8 + EchoDataSize &&
                              std::memcmp(icmp + 8, EchoData, EchoDataSize) == 0;
            if (!ours) {
                continue;
            }
            // The limit itself still counts as in time: with a timeout of 1000, 1000 ms is a
            // success and 1001 ms a timeout.
            const auto elapsed = r.Clock.elapsed();
            // A reply read after the deadline came too late, as it would have for a caller that waited.
            if (elapsed > r.TimeoutMs) {
                Finish(id, {IpReqTimedOut, 0, {}});
            } else {
                Finish(id, {IpSuccess, static_cast<int>(elapsed), {}});
            }
            return;
        }
        if (access_ == PingAccess::Raw &&
            (type == IcmpDestUnreachable || type == IcmpTimeExceeded || type == IcmpParameterProblem ||
             type == IcmpSourceQuench) &&
            size >= 8 + 20 + 8) {
            // The error quotes our request: its IP header, then the first 8 bytes of our ICMP message.
            const std::uint8_t* quoted = icmp + 8;
            const std::size_t qHeader = static_cast<std::size_t>(quoted[0] & 0x0f) * 4;
            // IP options make the quoted header longer, so the size is checked again: a 24-byte
            // header needs 8 + 24 + 8 = 40 bytes.
            if (qHeader < 20 || size < 8 + qHeader + 8) {
                continue;
            }
            const std::uint8_t* qIcmp = quoted + qHeader;
            in_addr qDest{};
            // The destination address sits at byte 16 of the IP header. Copying the raw bytes
            // keeps network order, the same as in r.Address.
            std::memcpy(&qDest.s_addr, quoted + 16, 4);
            // Errors caused by other programs' traffic arrive here too, so type, identifier,
            // sequence and destination must all match.
            if (qIcmp[0] == IcmpEchoRequest && Read16(qIcmp + 4) == r.Ident && Read16(qIcmp + 6) == r.Sequence &&
                qDest.s_addr == r.Address.s_addr) {
                Finish(id, {StatusOfIcmpError(type, icmp[1]), 0, {}});
                return;
            }
        }
    }
}

void IcmpPinger::Finish(int id, const PingResult& result)
{
    const auto it = requests_.find(id);
    if (it == requests_.end()) {
        return;
    }
    // The request leaves the table before the callback runs, so a second Finish for this id does
    // nothing and the callback can start a new ping with the old socket already closed.
    std::unique_ptr<Request> request = std::move(it->second);
    requests_.erase(it);
    request->Timer.stop();
    Callback done = std::move(request->Done);
    request.reset();
    // Last, because the callback may destroy this pinger.
    if (done) {
        done(result);
    }
}

// The answer is looked up and copied now, so a SetAnswer made before the callback runs affects
// only later pings.
void FakePinger::Ping(const std::string& address, int, Callback done)
{
    requests_.push_back(address);
    const auto it = answers_.find(address);
    const PingResult result = it == answers_.end() ? PingResult{IpReqTimedOut, 0, {}} : it->second;
    QTimer::singleShot(0, this, [done = std::move(done), result] { done(result); });
}
