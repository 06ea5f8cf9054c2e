/*
 * The constructor starts the watch and Wait reads its events, so the object must exist before the
 * step that makes the name; names made before Wait is called stay queued. Where the watch could
 * not be set, fd_ is -1 and Wait returns nothing at once.
 */
#include "tests/support/MadeWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

MadeWatch::MadeWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC))
{
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

MadeWatch::~MadeWatch()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::string> MadeWatch::Wait(const std::function<bool(const std::string&)>& wanted, int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd_, POLLIN, 0};
        // Short waits, so that the deadline is looked at again about every 50 ms.
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(fd_, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && wanted(event->name)) {
                return std::string(event->name);
            }
            // Events vary in length: len counts the name with its padding, and is 0 where there is
            // no name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return std::nullopt;
}

bool MadeWatch::Wait(const std::string& name, int boundMs)
{
    return Wait([&name](const std::string& made) { return made == name; }, boundMs).has_value();
}
