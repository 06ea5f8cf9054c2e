// Closing the running programs of the family before their files are replaced: every top-level window whose
// title matches one of the patterns of update.txt APPWINDOWS is asked to close, through the window
// directory (the programs end as their own Exit does). One window per pattern is asked in a pass, and a
// pass runs every WaitMs until a pass finds none. A program that is still there after MaxPasses passes is
// given up: its files stay in use and are left to the loader.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class WindowDirectory;

struct CloseTimings {
    int WaitMs = 1000;
    int MaxPasses = 30;
};

class AppCloser : public QObject {
    Q_OBJECT
public:
    // ownProcessId: windows of this process are never asked.
    AppCloser(WindowDirectory& directory, long ownProcessId, CloseTimings timings, QObject* parent = nullptr);

    // Starts the passes over patterns (items in their order); done runs once, on the event loop, with the
    // titles that the last pass still found (empty when every program went away). waiting (when given) runs
    // after every later pass that still finds programs, with their titles: the programs waited for.
    void Start(std::vector<std::string> patterns, std::function<void(std::vector<std::string>)> done,
               std::function<void(const std::vector<std::string>&)> waiting = {});
    bool Running() const { return running_; }
    // The number of passes run so far.
    int Passes() const { return passes_; }

private:
    void Pass();
    // The first matching window of each pattern (asked to close when ask is set), by title.
    std::vector<std::string> Matching(bool ask);

    WindowDirectory& directory_;
    long ownProcessId_;
    CloseTimings timings_;
    std::vector<std::string> patterns_;
    std::function<void(std::vector<std::string>)> done_;
    std::function<void(const std::vector<std::string>&)> waiting_;
    bool running_ = false;
    int passes_ = 0;
};
