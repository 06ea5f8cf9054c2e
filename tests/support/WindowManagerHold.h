// Holds the window manager of the tests' own X server (scripts/with-xvfb --wm runs openbox) for a while:
// a stopped manager answers nothing, so a window it is taking out of its frame stays in it until it runs
// again. What a program does meanwhile shows whether it waits for the manager.
#pragma once

#include "tests/support/RootProperty.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// The process of the window manager, from the property openbox sets on the root window; 0 without one.
inline pid_t WindowManagerPid()
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    pid_t pid = 0;
    if (xcb_connection_has_error(conn) == 0) {
        const std::vector<std::uint32_t> values = RootProperty32(conn, "_OPENBOX_PID", XCB_ATOM_CARDINAL, 1);
        if (!values.empty()) {
            pid = static_cast<pid_t>(values.front());
        }
    }
    xcb_disconnect(conn);
    return pid;
}

// Stops the window manager while it lives; Resume lets it run again earlier. The manager is stopped at a
// moment it holds no grab of the X server: stopped in one, it would stop every other client with it. So
// once stopped, the X server must still answer another client; when it does not soon, the manager runs
// again until the X server answers, and is stopped anew.
class WindowManagerHold {
public:
    explicit WindowManagerHold(pid_t pid) : pid_(pid)
    {
        if (pid_ <= 0) {
            return;
        }
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        for (;;) {
            ::kill(pid_, SIGSTOP);
            while (!Stopped()) {
                ::sched_yield();
            }
            const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(conn);
            xcb_flush(conn);
            if (Answered(conn, asked.sequence)) {
                break;
            }
            ::kill(pid_, SIGCONT);
            std::free(xcb_get_input_focus_reply(conn, asked, nullptr));
        }
        xcb_disconnect(conn);
    }
    ~WindowManagerHold() { Resume(); }
    WindowManagerHold(const WindowManagerHold&) = delete;
    WindowManagerHold& operator=(const WindowManagerHold&) = delete;

    void Resume()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            pid_ = 0;
        }
    }

private:
    // How long the X server is given to answer while the manager is stopped.
    static constexpr int ProbeMs = 250;

    bool Stopped() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        // Gone counts as stopped: there is nothing to hold.
        return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'T';
    }

    // Whether the reply to the request came within ProbeMs; a reply that came is taken and freed.
    static bool Answered(xcb_connection_t* conn, unsigned int sequence)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProbeMs);
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(conn, sequence, &reply, &error) != 0) {
                std::free(reply);
                std::free(error);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd socket{xcb_get_file_descriptor(conn), POLLIN, 0};
            ::poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

    pid_t pid_;
};
