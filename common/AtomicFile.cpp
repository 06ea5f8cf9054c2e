/*
 * Writes or copies a file so that the target keeps its old contents until the new ones are
 * complete: the bytes go to a temporary file beside it, are flushed and closed, and a rename then
 * puts that file in the target's place. Both ways first ask MayWriteFile and refuse a folder in
 * the way, and they call NoteSaved only once the rename has succeeded. A FileWriter does the steps
 * on the disk, and FileWriterOverride changes which one ActiveFileWriter gives; the copy writes
 * its blocks itself and uses the writer for the rename alone.
 */
#include "common/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "common/FileUtil.h"
#include "common/SaveGate.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

// Set by the innermost FileWriterOverride, null for the default writer. The pointer owns nothing
// and has no lock: the writer must outlive its override, and no other thread may be saving while
// it changes.
FileWriter* activeWriter = nullptr;

std::string Describe(const std::filesystem::path& path)
{
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    return '"' + FromFsPath(path) + '"';
}

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

// The "x" in the mode makes the open fail when the file exists, so a name taken between the
// caller's exists() check and this call is not overwritten. The "b" keeps Windows from changing
// line ends.
std::FILE* OpenExclusive(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// A name for the temporary file beside path that no other writer uses at the same moment.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::filesystem::path temp = path;
    // The suffix goes after the whole name, so the file lies in the target's folder and the rename
    // stays within one file system. The counter tells this process's calls apart, the clock helps
    // against other processes: stamp 3000000050, counter 4 and attempt 0 turn "a.txt" into
    // "a.txt.tmp29-4-0".
    temp += ".tmp" + std::to_string(stamp % 1000000007ull) + "-" + std::to_string(counter++) + "-" +
            std::to_string(attempt);
    return temp;
}

// Flushes what was written to the disk and closes the file: 0, or the error number of the first step that
// failed.
int FlushAndClose(std::FILE* file)
{
    errno = 0;
    int error = 0;
    if (std::fflush(file) != 0) {
        // A failed call may leave errno at 0, which would read as success here; EIO takes its
        // place.
        error = errno == 0 ? EIO : errno;
    }
#if defined(__unix__) || defined(__APPLE__)
    // fflush only hands the bytes to the system. Without fsync a power loss soon after the rename
    // could leave the target's name on incomplete contents.
    if (error == 0 && ::fsync(fileno(file)) != 0) {
        error = errno == 0 ? EIO : errno;
    }
#endif
    errno = 0;
    // Closed even after an earlier error, so the handle is not lost; the earlier error is the one
    // returned.
    if (std::fclose(file) != 0 && error == 0) {
        error = errno == 0 ? EIO : errno;
    }
    return error;
}

} // namespace

// After a failed write or flush the partial file stays on the disk; WriteFileAtomic removes it.
Status FileWriter::WriteNew(const std::filesystem::path& path, std::string_view bytes)
{
    errno = 0;
    std::FILE* file = OpenExclusive(path);
    if (file == nullptr) {
        return Status::Fail(ErrnoText(errno));
    }
    int error = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        error = errno == 0 ? EIO : errno;
    }
    // The call stands in the initializer so that the file is closed after a short write too, whose
    // error then wins over this one.
    if (const int finished = FlushAndClose(file); error == 0) {
        error = finished;
    }
    if (error != 0) {
        return Status::Fail(ErrnoText(error));
    }
    return {};
}

Status FileWriter::Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        return Status::Fail(ec.message());
    }
    return {};
}

// Only the calls made to fail are counted. With Step::Replace the temporary file is really written
// first, so the caller's removal of it is exercised as well.
Status FailingFileWriter::WriteNew(const std::filesystem::path& path, std::string_view bytes)
{
    if (step_ == Step::Write) {
        ++calls_;
        return Status::Fail("Injected write failure");
    }
    return FileWriter::WriteNew(path, bytes);
}

Status FailingFileWriter::Replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (step_ == Step::Replace) {
        ++calls_;
        return Status::Fail("Injected write failure");
    }
    return FileWriter::Replace(from, to);
}

FileWriter& DefaultFileWriter()
{
    static FileWriter writer;
    return writer;
}

FileWriter& ActiveFileWriter()
{
    return activeWriter != nullptr ? *activeWriter : DefaultFileWriter();
}

// Overrides nest and must end in the reverse order of their making, since each puts back the
// pointer it found: if the outer ended first, the inner would bring back the outer's writer
// afterwards.
FileWriterOverride::FileWriterOverride(FileWriter& writer) : previous_(activeWriter)
{
    activeWriter = &writer;
}

FileWriterOverride::~FileWriterOverride()
{
    activeWriter = previous_;
}

Status WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, FileWriter& writer)
{
    const std::string failed = "Could not write " + Describe(path) + ": ";
    if (const Status may = MayWriteFile(path); !may) {
        return Status::Fail(failed + may.Error());
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return Status::Fail(failed + "a folder of that name is in the way");
    }
    std::filesystem::path temp;
    Status written = Status::Fail("no free name for a temporary file");
    // A name taken by another writer at the same moment is tried again under a new one.
    for (unsigned attempt = 0; attempt < 5; ++attempt) {
        temp = TemporaryBeside(path, attempt);
        if (std::filesystem::exists(temp, ec)) {
            continue;
        }
        written = writer.WriteNew(temp, bytes);
        break;
    }
    if (!written) {
        std::filesystem::remove(temp, ec);
        return Status::Fail(failed + written.Error());
    }
    const Status replaced = writer.Replace(temp, path);
    if (!replaced) {
        std::filesystem::remove(temp, ec);
        return Status::Fail(failed + replaced.Error());
    }
    NoteSaved(path);
    return {};
}

// Copies in blocks of 1 MiB, so memory use does not grow with the file. afterBlock runs after each
// full block only: twice for a source of 2.5 MiB, and twice for exactly 2 MiB, where an empty
// third read ends the loop.
Status CopyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path,
                      const std::function<void()>& afterBlock, FileWriter& writer)
{
    constexpr std::size_t BlockBytes = std::size_t{1} << 20;
    const std::string failed = "Could not write " + Describe(path) + ": ";
    if (const Status may = MayWriteFile(path); !may) {
        return Status::Fail(failed + may.Error());
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return Status::Fail(failed + "a folder of that name is in the way");
    }
    errno = 0;
#ifdef _WIN32
    std::FILE* in = _wfopen(source.c_str(), L"rb");
#else
    std::FILE* in = std::fopen(source.c_str(), "rb");
#endif
    // The source is opened before any temporary file is made, so a missing source leaves nothing
    // to clean up.
    if (in == nullptr) {
        return Status::Fail("Could not read " + Describe(source) + ": " + ErrnoText(errno == 0 ? ENOENT : errno));
    }
    std::filesystem::path temp;
    std::FILE* out = nullptr;
    // A name taken by another writer at the same moment is tried again under a new one.
    int openError = EEXIST;
    for (unsigned attempt = 0; attempt < 5 && out == nullptr; ++attempt) {
        temp = TemporaryBeside(path, attempt);
        if (std::filesystem::exists(temp, ec)) {
            continue;
        }
        errno = 0;
        out = OpenExclusive(temp);
        openError = errno;
        // Only a taken name is worth another attempt; an error such as a denied folder would meet
        // every name alike.
        if (out == nullptr && openError != EEXIST) {
            break;
        }
    }
    if (out == nullptr) {
        std::fclose(in);
        return Status::Fail(failed + ErrnoText(openError == 0 ? EIO : openError));
    }

    std::vector<char> block(BlockBytes);
    std::string problem;
    for (;;) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), in);
        // A short read means either the end of the source or an error, and only ferror tells them
        // apart. Without this check a read error would pass for the end and a truncated copy would
        // replace the target.
        if (read < block.size() && std::ferror(in) != 0) {
            problem = "Could not read " + Describe(source) + ": " + ErrnoText(errno == 0 ? EIO : errno);
            break;
        }
        if (read > 0 && std::fwrite(block.data(), 1, read, out) != read) {
            problem = failed + ErrnoText(errno == 0 ? EIO : errno);
            break;
        }
        if (read < block.size()) {
            break; // the end of the source
        }
        if (afterBlock) {
            afterBlock();
        }
    }
    std::fclose(in);
    // Runs whether or not the loop failed: the file must be closed before the removal below, as
    // Windows does not delete it while it is open here. The first problem is kept.
    if (const int finished = FlushAndClose(out); problem.empty() && finished != 0) {
        problem = failed + ErrnoText(finished);
    }
    if (!problem.empty()) {
        std::filesystem::remove(temp, ec);
        return Status::Fail(problem);
    }
    if (const Status replaced = writer.Replace(temp, path); !replaced) {
        std::filesystem::remove(temp, ec);
        return Status::Fail(failed + replaced.Error());
    }
    NoteSaved(path);
    return {};
}
