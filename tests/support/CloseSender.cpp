/*
 * Forks a child that sends one datagram to a Unix socket and then blocks until released. Over the
 * pipe sent the child reports one byte, 1 or 0; the pipe go carries no data, and End closes it as
 * the signal to exit. The constructor returns only after the report or the end of that pipe.
 */
#include "tests/support/CloseSender.h"

#include <cstring>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

CloseSender::CloseSender(const std::filesystem::path& socketPath, const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed last byte stays untouched, so a path that is too long is cut but still
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    int sent[2];
    int go[2];
    if (::pipe(sent) != 0) {
        return;
    }
    if (::pipe(go) != 0) {
        ::close(sent[0]);
        ::close(sent[1]);
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        // Only system calls from here: the test's other threads are not in this process.
        ::close(sent[0]);
        ::close(go[1]);
        if (!name.empty()) {
            ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        }
        static const char datagram[] = "close 0";
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        const bool out = ::sendto(fd, datagram, sizeof datagram - 1, 0, reinterpret_cast<const sockaddr*>(&address),
                                  sizeof address) == static_cast<ssize_t>(sizeof datagram - 1);
        const char byte = out ? 1 : 0;
        [[maybe_unused]] const ssize_t told = ::write(sent[1], &byte, 1);
        char ignored;
        // The read returns 0 once no write end of go is open, which is why the child closed its
        // own copy first.
        while (::read(go[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(sent[1]);
    ::close(go[0]);
    go_ = go[1];
    char byte = 0;
    // The process writes once the message is out, or ends without a word where it could not start.
    sent_ = child_ > 0 && ::read(sent[0], &byte, 1) == 1 && byte == 1;
    ::close(sent[0]);
}

CloseSender::~CloseSender()
{
    End();
}

void CloseSender::End()
{
    // This must come before waitpid, which would otherwise wait for a child that is itself still
    // waiting.
    if (go_ >= 0) {
        ::close(go_);
        go_ = -1;
    }
    if (child_ > 0 && !reaped_) {
        ::waitpid(child_, nullptr, 0);
        reaped_ = true;
    }
}
