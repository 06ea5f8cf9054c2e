/*
 * Runs the close requests as a chain of single-shot timers, so the event loop stays free between
 * passes. Start resets the state and runs the first pass at once; each timer then either starts
 * the next pass or ends the run through done. Even a pass that finds nothing waits WaitMs before
 * done is called.
 */
#include "updater/core/AppCloser.h"

#include "platform/sys/WindowDirectory.h"

#include <QTimer>

AppCloser::AppCloser(WindowDirectory& directory, long ownProcessId, CloseTimings timings, QObject* parent)
    : QObject(parent), directory_(directory), ownProcessId_(ownProcessId), timings_(timings)
{
}

void AppCloser::Start(std::vector<std::string> patterns, std::function<void(std::vector<std::string>)> done,
                      std::function<void(const std::vector<std::string>&)> waiting)
{
    patterns_ = std::move(patterns);
    done_ = std::move(done);
    waiting_ = std::move(waiting);
    running_ = true;
    passes_ = 0;
    Pass();
}

std::vector<std::string> AppCloser::Matching(bool ask)
{
    std::vector<std::string> found;
    for (const std::string& pattern : patterns_) {
        for (const WindowHandle& window : directory_.TopLevelWindows()) {
            const auto title = directory_.Text(window);
            if (!title || !TitleMatchesPattern(*title, pattern) || directory_.ProcessId(window) == ownProcessId_) {
                continue;
            }
            if (ask) {
                directory_.Close(window);
            }
            found.push_back(*title);
            break;
        }
    }
    return found;
}

void AppCloser::Pass()
{
    ++passes_;
    const std::vector<std::string> asked = Matching(true);
    const bool found = !asked.empty();
    // A program still there after the first request is one the passes now wait for.
    if (found && passes_ > 1 && waiting_) {
        waiting_(asked);
    }
    // With this as the context object, the timer's call is dropped if the closer is destroyed
    // first.
    QTimer::singleShot(timings_.WaitMs, this, [this, found] {
        if (found && passes_ < timings_.MaxPasses) {
            Pass();
            return;
        }
        running_ = false;
        // Moved out first, so that done may call Start again without replacing the function being
        // run.
        auto done = std::move(done_);
        // Looks again without asking, since programs may have ended during the last wait.
        done(found ? Matching(false) : std::vector<std::string>{});
    });
}
