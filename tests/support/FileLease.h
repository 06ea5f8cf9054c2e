// A lease on a file (Linux), which holds another process in its open of the file at a moment a test chooses.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>

// With a write lease, another process that opens the file waits in the open until the lease is let go; with a
// read lease, only an open for writing waits. The holder sees that wait begin. Taking a lease needs the
// file's owner or the right to (root).
class FileLease {
public:
    // Kind: F_WRLCK or F_RDLCK.
    FileLease(const std::filesystem::path& file, int kind);
    ~FileLease() { Release(); }
    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    // Another process waits to open the file: the lease is being broken.
    bool Waited() const;
    void Release();

private:
    int fd_ = -1;
    int kind_;
    std::string error_;
    struct sigaction oldAction_ {};
};
