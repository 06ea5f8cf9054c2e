// Work that follows the event loop rather than each message: however many requests one pass of the loop
// makes, the work runs once, from the loop, after the handler that asked has returned.
#pragma once

#include <functional>

class QObject;

class PassRequest {
public:
    // The work runs on context's thread; context must outlive this object (make it a member of context).
    PassRequest(QObject* context, std::function<void()> work);
    PassRequest(const PassRequest&) = delete;
    PassRequest& operator=(const PassRequest&) = delete;

    void Request();
    bool Pending() const { return pending_; }

private:
    QObject* context_;
    std::function<void()> work_;
    bool pending_ = false;
};
