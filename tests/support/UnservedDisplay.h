// An X display name that no X server on this machine serves, for tests of programs that find no display.
#pragma once

#include <string>
#include <vector>

// ":9NN", a display with no socket (neither in /tmp/.X11-unix nor in the abstract namespace) and nothing
// listening on its TCP port on 127.0.0.1; empty when every one of them is taken. The numbers from..to-1 are tried;
// the silent displays below take theirs from other numbers, so that one made by another test meanwhile never
// serves a display that a test has chosen as unserved.
std::string UnservedDisplay(int from = 917, int to = 1000);

// An X display whose socket takes connections and never answers, as a frozen X server or a stale forwarding: the
// abstract socket (where xcb looks first) of an unserved display (":11NN"), listening and never accepting. The
// number is taken by binding its socket, so two tests making one at once get different numbers. Name() is empty
// where no display number is free: a test then fails, since the case it needs cannot be made.
class SilentDisplay {
public:
    SilentDisplay();
    // The first of these display numbers whose socket it can bind, tried in order; the default takes those that
    // look unserved now from its own range.
    explicit SilentDisplay(const std::vector<int>& numbers);
    ~SilentDisplay();
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};
