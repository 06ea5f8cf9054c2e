#include "tests/support/FileLease.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileLease::FileLease(const std::filesystem::path& file, int kind) : kind_(kind)
{
    // The kernel tells the holder of a wait with SIGIO, which would end this process: the holder polls instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGIO, &ignore, &oldAction_);
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || ::fcntl(fd_, F_SETLEASE, kind) != 0) {
        error_ = std::strerror(errno);
        Release();
    }
}

bool FileLease::Waited() const
{
    return fd_ >= 0 && ::fcntl(fd_, F_GETLEASE) != kind_;
}

void FileLease::Release()
{
    if (fd_ >= 0) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        ::close(fd_);
        fd_ = -1;
    }
    ::sigaction(SIGIO, &oldAction_, nullptr);
}
