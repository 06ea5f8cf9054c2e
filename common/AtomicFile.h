// Replacing a file as a whole: the new content goes to a temporary file in the same folder, which is then
// renamed over the old file. A failure at any step leaves the old file as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/Result.h"

// The two steps of a replacement. The default implementation does them on the real file system; a test
// replaces it (FailingFileWriter, FileWriterOverride) to make a step fail.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Creates (or truncates) path, writes bytes, flushes them to the disk and closes the file.
    virtual Status WriteNew(const std::filesystem::path& path, std::string_view bytes);
    // Renames from over to, replacing to when it is a file.
    virtual Status Replace(const std::filesystem::path& from, const std::filesystem::path& to);
};

// A writer that fails at the chosen step with the message "Injected write failure", for tests.
class FailingFileWriter : public FileWriter {
public:
    enum class Step { Write, Replace };
    explicit FailingFileWriter(Step step = Step::Write) : step_(step) {}
    Status WriteNew(const std::filesystem::path& path, std::string_view bytes) override;
    Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    int Calls() const { return calls_; }

private:
    Step step_;
    int calls_ = 0;
};

// The real file system writer.
FileWriter& DefaultFileWriter();

// The writer in force: the default one, or the one of the innermost live FileWriterOverride.
FileWriter& ActiveFileWriter();

// While alive, makes writer the one in force (for tests of code that saves files deep inside).
class FileWriterOverride {
public:
    explicit FileWriterOverride(FileWriter& writer);
    ~FileWriterOverride();
    FileWriterOverride(const FileWriterOverride&) = delete;
    FileWriterOverride& operator=(const FileWriterOverride&) = delete;

private:
    FileWriter* previous_;
};

// Replaces path with bytes through writer, once the save gates (SaveGate.h) let it. On failure the temporary
// file is removed, the old file stays and the message says which file could not be written and why.
Status WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                       FileWriter& writer = ActiveFileWriter());

// Replaces path with a copy of source, read and written a block at a time, so that a file of any size takes
// little memory and afterBlock (when given) runs after each block: a long copy lets its caller's event loop
// run there. As in WriteFileAtomic the copy goes to a temporary file beside path, is flushed to the disk and
// then renamed over path through writer.Replace: path is at every moment the old file or the whole new one.
// Nothing is read or written before the save gates (SaveGate.h) let it. On failure the temporary file is
// removed, the old file stays and the message says which file could not be read or written and why.
Status CopyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path,
                      const std::function<void()>& afterBlock = {}, FileWriter& writer = ActiveFileWriter());
