// A peer of the server on a plain blocking socket, for end-to-end tests: it writes raw bytes and reads
// NUL-terminated messages, knowing nothing of the server's own code.
#pragma once

#include "tests/support/FreePorts.h"
#include "tests/support/Waits.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class PlainPeer {
public:
    PlainPeer() = default;
    ~PlainPeer();
    PlainPeer(PlainPeer&& other) noexcept;
    PlainPeer& operator=(PlainPeer&& other) noexcept;
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    // Connects to 127.0.0.1:port; receiveBuffer > 0 shrinks the socket's receive buffer first.
    static std::optional<PlainPeer> Connect(int port, int receiveBuffer = 0);

    bool Send(const std::string& bytes);
    // The next whole message (without its NUL), or nothing when none came within timeout or the server
    // closed the connection.
    std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::milliseconds(HangMs()));
    // Messages until one equal to stop (included), or until timeout.
    std::vector<std::string> Until(const std::string& stop,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(HangMs()));
    // Every message that arrives within window.
    std::vector<std::string> During(std::chrono::milliseconds window);
    // True when the server closes the connection (end of stream or reset) within timeout; whatever comes
    // before is read and dropped.
    bool ClosedWithin(std::chrono::milliseconds timeout);
    bool Closed() const { return closed_; }
    int Fd() const { return fd_; }

private:
    explicit PlainPeer(int fd) : fd_(fd) {}
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
};
