/*
 * A blocking TCP client for the loopback address that turns the received stream back into
 * messages. Fill is the one place that reads the socket: it appends to buffer_ and sets closed_
 * once the stream has ended or failed. Next cuts messages from that buffer and calls Fill when
 * none is complete, while Until and During repeat Next against one overall deadline. ClosedWithin
 * calls Fill itself and throws the bytes away.
 */
#include "PlainPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

PlainPeer::~PlainPeer()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Leaves -1 in the source, so its destructor closes nothing and the descriptor keeps a single
// owner.
PlainPeer::PlainPeer(PlainPeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), closed_(other.closed_)
{
}

PlainPeer& PlainPeer::operator=(PlainPeer&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        closed_ = other.closed_;
    }
    return *this;
}

std::optional<PlainPeer> PlainPeer::Connect(int port, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Set before connect, because TCP settles its window scaling during the handshake.
    if (receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    const sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return PlainPeer(fd);
}

bool PlainPeer::Send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns true only when bytes were added to buffer_.
bool PlainPeer::Fill(std::chrono::steady_clock::time_point deadline)
{
    if (closed_) {
        return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // A deadline already past becomes 0, a mere look, since a negative timeout makes poll wait
    // without limit.
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready <= 0) {
        return false;
    }
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> PlainPeer::Next(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the socket is read, so messages that came in one chunk, or
        // before the connection closed, are still handed out one by one.
        const std::size_t nul = buffer_.find('\0');
        if (nul != std::string::npos) {
            std::string message = buffer_.substr(0, nul);
            buffer_.erase(0, nul + 1);
            return message;
        }
        if (!Fill(deadline)) {
            return std::nullopt;
        }
    }
}

std::vector<std::string> PlainPeer::Until(const std::string& stop, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> out;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With no time left, Next still returns messages already buffered, so Until can go on past
        // the deadline until the buffer has no whole message.
        std::optional<std::string> m = Next(std::max(left, std::chrono::milliseconds(0)));
        if (!m) {
            return out;
        }
        out.push_back(*m);
        if (*m == stop) {
            return out;
        }
    }
}

std::vector<std::string> PlainPeer::During(std::chrono::milliseconds window)
{
    const auto deadline = std::chrono::steady_clock::now() + window;
    std::vector<std::string> out;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Unlike Until, this stops at the deadline even with messages buffered; they stay for the
        // next call.
        if (left.count() <= 0) {
            return out;
        }
        std::optional<std::string> m = Next(left);
        if (!m) {
            return out;
        }
        out.push_back(*m);
    }
}

bool PlainPeer::ClosedWithin(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
        // Drops unread messages too, so read what matters before calling this.
        buffer_.clear();
        Fill(deadline);
    }
    return closed_;
}
