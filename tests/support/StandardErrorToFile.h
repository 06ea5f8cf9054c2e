// While it lives, what the process writes to its standard error output goes to a file.
#pragma once

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::filesystem::path& file)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StandardErrorToFile()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

private:
    int saved_ = -1;
};
