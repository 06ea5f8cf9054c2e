// A small disk of a test's own that it can fill and free: a tmpfs mounted on a folder in a mount namespace
// of the test process's own, so that the test and the programs it starts see it, and it goes with them.
// Mounting needs the right to (root); where it is missing, the object says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A tmpfs mounted on a folder for as long as the object lives; options as mount(8) takes them ("size=16m").
class Tmpfs {
public:
    explicit Tmpfs(const std::filesystem::path& folder, const std::string& options = "size=16m");
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    // Empty when mounted.
    const std::string& Problem() const { return problem_; }

private:
    std::filesystem::path folder_;
    std::string problem_;
};

// Leaves bytes free on the file system of folder, by a file "filler.bin" that takes the rest.
bool LeaveFree(const std::filesystem::path& folder, std::uint64_t bytes);

// Enters a mount namespace of the test process's own, once, so that what it mounts is seen by it and the programs it
// starts from then on, and goes away with it. Empty when that works; else why not (it needs the right to mount).
const std::string& PrivateMounts();
