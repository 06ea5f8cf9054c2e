// A process of its own that asks a registered window to close as the window directory does ("close 0" on the
// window's socket), under a process name of the test's choosing, and stays until the test lets it go: the window's
// owner then learns the sender from the system while it is there, or after it has ended.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

class CloseSender {
public:
    // Starts the process (a fork of the test, so it runs the test's program file); it takes name as its process name
    // (the system keeps 15 bytes of it; empty: the test's own), sends the message to socketPath and waits. Sent()
    // tells once the message is out; the constructor returns after that.
    CloseSender(const std::filesystem::path& socketPath, const std::string& name);
    // Lets the process go and reaps it.
    ~CloseSender();
    CloseSender(const CloseSender&) = delete;
    CloseSender& operator=(const CloseSender&) = delete;

    bool Sent() const { return sent_; }
    long Pid() const { return static_cast<long>(child_); }
    // Lets the process end and reaps it: the system no longer has it afterwards.
    void End();

private:
    pid_t child_ = -1;
    bool reaped_ = false;
    int go_ = -1; // closed to let the process end
    bool sent_ = false;
};
