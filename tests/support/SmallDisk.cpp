/*
 * Gives a test a tmpfs that it can fill to a chosen level. Mounting first moves the process into
 * private mounts, and the outcome of that step is kept and shared by later mounts.
 */
#include "tests/support/SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

const std::string& PrivateMounts()
{
    // A static's initializer runs once, so a failure is remembered too and not tried again.
    static const std::string problem = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        }
        // A new namespace starts with copies that may still share mount events with the old one;
        // without this, a test's mount could show up outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        }
        return std::string();
    }();
    return problem;
}

Tmpfs::Tmpfs(const std::filesystem::path& folder, const std::string& options) : folder_(folder)
{
    problem_ = PrivateMounts();
    if (problem_.empty() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        problem_ = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
    }
}

Tmpfs::~Tmpfs()
{
    // Only what was mounted is unmounted.
    if (problem_.empty()) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

bool LeaveFree(const std::filesystem::path& folder, std::uint64_t bytes)
{
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) {
        return false;
    }
    // With 4096 free blocks of 4096 bytes and 1 MiB to leave, the filler takes 15 MiB.
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free < bytes) {
        return false;
    }
    std::FILE* filler = std::fopen((folder / "filler.bin").c_str(), "wb");
    const std::string block(4096, '\0');
    bool ok = filler != nullptr;
    for (std::uint64_t left = free - bytes; ok && left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        ok = std::fwrite(block.data(), 1, n, filler) == n;
        left -= n;
    }
    // fclose writes out the buffer, so a full disk may show only here; it runs even after a failed
    // write.
    return filler != nullptr && std::fclose(filler) == 0 && ok;
}
