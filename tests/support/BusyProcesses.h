// Processes that keep the processors busy beside a test, as on a loaded, shared machine: a process that
// is about to act is then often put aside at the worst moment, which is where races show.
#pragma once

#include <sys/types.h>

#include <vector>

class BusyProcesses {
public:
    // Starts count processes that spin until this object goes (or the test process ends).
    explicit BusyProcesses(int count);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    // Twice as many as the machine has processors: the load every test must pass beside.
    static int TwiceTheProcessors();
    std::size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};
