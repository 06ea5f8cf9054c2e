#include "server/relay/PassRequest.h"

#include <QMetaObject>
#include <QObject>

PassRequest::PassRequest(QObject* context, std::function<void()> work) : context_(context), work_(std::move(work)) {}

void PassRequest::Request()
{
    if (pending_) {
        return;
    }
    pending_ = true;
    // A queued call runs once the current pass has dispatched its events; a deleted context drops it.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            pending_ = false;
            work_();
        },
        Qt::QueuedConnection);
}
