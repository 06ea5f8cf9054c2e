// What the system shows of the locks held on files, hidden from the test process and the programs it starts from then
// on, for as long as the object lives, as on a system that does not show them: the list of every lock ("/proc/locks")
// cannot be read, and where a process is given, neither can the locks of its open files ("/proc/<pid>/fdinfo").
// Something that cannot be opened (a socket) is mounted over them in the test process's own mount namespace: it needs
// the right to mount (root); where it is missing, the object says why.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class HiddenLocks {
public:
    explicit HiddenLocks(std::optional<pid_t> openFilesOf = std::nullopt);
    ~HiddenLocks();
    HiddenLocks(const HiddenLocks&) = delete;
    HiddenLocks& operator=(const HiddenLocks&) = delete;
    // Empty when hidden.
    const std::string& Problem() const { return problem_; }

private:
    // Mounts what over where; false (with the problem said) where it cannot.
    bool Cover(const std::filesystem::path& what, const std::filesystem::path& where);

    std::filesystem::path folder_;
    std::vector<std::filesystem::path> covered_;
    std::string problem_;
};
