// A piece of a test run in a process of its own, as another user where one is named: what it finds comes back as
// numbers through a pipe.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ChildRun {
    // Whether the child ended by itself with status 0 (it is killed where it has not ended within the hang bound).
    bool Succeeded = false;
    // What went wrong, for a failure's message.
    std::string Why;
    std::vector<int> Numbers;
};

// Runs body in a child process (fork), as the user and group uid where one is given (which needs root), and gives
// back the numbers it returned. An exception in body fails the run.
ChildRun InAnotherProcess(const std::function<std::vector<int>()>& body, std::optional<uid_t> as = std::nullopt);
