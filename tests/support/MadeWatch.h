// Sees the moment a name is made in a folder (created there, or moved in), through inotify: a test that waits on it
// and does nothing else meanwhile acts at once, as a signal that must meet a program right after a step would.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class MadeWatch {
public:
    // Watches folder for names that the test's Wait takes.
    explicit MadeWatch(const std::filesystem::path& folder);
    ~MadeWatch();
    MadeWatch(const MadeWatch&) = delete;
    MadeWatch& operator=(const MadeWatch&) = delete;
    bool Ok() const { return fd_ >= 0; }

    // Blocks until a name for which wanted is true is made, and returns it; nothing after boundMs.
    std::optional<std::string> Wait(const std::function<bool(const std::string&)>& wanted, int boundMs);
    // The same for one name.
    bool Wait(const std::string& name, int boundMs);

private:
    int fd_ = -1;
};
