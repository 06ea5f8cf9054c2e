// A file writer whose replacements of the chosen files fail as they do on a full disk.
#pragma once

#include "common/AtomicFile.h"

#include <filesystem>
#include <set>
#include <utility>

class FullDiskWriter : public FileWriter {
public:
    explicit FullDiskWriter(std::set<std::filesystem::path> files) : files_(std::move(files)) {}
    Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (files_.contains(to)) {
            return Status::Fail("No space left on device");
        }
        return FileWriter::Replace(from, to);
    }

private:
    std::set<std::filesystem::path> files_;
};
