#include "common/SaveGate.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/ContentDigest.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// The most entries of its folder (files, and folders entered) that a gate of a program without its lock
// records when it is installed. A file beyond them that the program has neither read nor saved is judged by its
// change time alone.
constexpr std::size_t MaxEntriesAtStart = 50000;
// The files found when the gate is installed are digested while this many bytes last, each file counting at
// least one block and none larger than the second bound: the small files (settings, areas, frequencies) are
// known by their content, without a long read of a large folder at the start. A larger file is judged by its
// size and the time of its last write.
constexpr std::uint64_t StartDigestBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t StartDigestFileBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t StartDigestMinimumBytes = 4096;
// A file that the program reads or saves is digested up to this size; a larger one is judged by its size and
// the time of its last write.
constexpr std::uint64_t MaxDigestBytes = std::uint64_t{256} << 20;

std::vector<SaveGate*>& Gates()
{
    static std::vector<SaveGate*> gates;
    return gates;
}

// The absolute, normal path, as the program names it.
std::filesystem::path Lexical(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// The absolute path with the symbolic links of its existing part resolved.
std::filesystem::path Resolved(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        absolute = path;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

// The path with the folders on the way followed through symbolic links, the file itself not.
std::filesystem::path Normal(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    const bool plainName = !name.empty() && name != "." && name != "..";
    return plainName ? Resolved(path.parent_path()) / name : Resolved(path);
}

// Whether file lies in folder or below it, both written the same way (both lexical, or both resolved).
bool Within(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto part = file.begin();
    for (const std::filesystem::path& step : folder) {
        // An empty step is a separator at the end.
        if (step.empty()) {
            continue;
        }
        if (part == file.end() || *part != step) {
            return false;
        }
        ++part;
    }
    return true;
}

#if defined(__unix__) || defined(__APPLE__)
std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}
#endif

// Now, by the clock that stamps the times of files: on Linux the coarse real time, which lags the precise one by
// up to a tick, so that a file changed after this moment never bears an earlier change time.
std::int64_t FileClockNowNs()
{
#if defined(CLOCK_REALTIME_COARSE)
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::filesystem::file_time_type::clock::now().time_since_epoch())
        .count();
#endif
}

// The digest of the regular file at path, which holds size bytes; none where it cannot be read whole or holds
// another number of bytes (it changed meanwhile). A link or anything other than a regular file is not opened
// (a named pipe would keep the program waiting).
std::optional<std::uint64_t> DigestOfFile(const std::filesystem::path& path, std::uint64_t size)
{
    ContentDigest digest;
    std::uint64_t total = 0;
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, std::uint64_t{1} << 20)));
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && total <= size) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        digest.Add(std::string_view(block.data(), static_cast<std::size_t>(got)));
        total += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
#else
    std::ifstream in(path, std::ios::binary);
    bool ok = static_cast<bool>(in);
    while (ok && total <= size) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            ok = !in.bad();
            break;
        }
        digest.Add(std::string_view(block.data(), static_cast<std::size_t>(got)));
        total += static_cast<std::uint64_t>(got);
    }
#endif
    if (!ok || total != size) {
        return std::nullopt;
    }
    return digest.Value();
}

} // namespace

SaveGate::SaveGate(std::filesystem::path folder, std::function<Status()> maySave, std::string lockless)
    : folder_(std::move(folder)), maySave_(std::move(maySave)), lockless_(std::move(lockless))
{
    if (Watches()) {
        sinceNs_ = FileClockNowNs();
        RecordFolder();
    }
    Gates().push_back(this);
}

SaveGate::~SaveGate()
{
    std::erase(Gates(), this);
}

void SaveGate::RecordFolder()
{
    // The files as they are now: a file the program neither reads nor saves is later judged by them. A linked
    // folder in the folder is entered as the program reaches it, each folder once (a link back to a folder on
    // the way is not followed again).
    std::uint64_t digestLeft = StartDigestBytes;
    std::set<std::filesystem::path> entered;
    std::vector<std::filesystem::path> pending{Resolved(folder_)};
    const auto room = [&] { return seen_.size() + entered.size() < MaxEntriesAtStart; };
    while (!pending.empty() && room()) {
        const std::filesystem::path folder = std::move(pending.back());
        pending.pop_back();
        if (!entered.insert(folder).second) {
            continue;
        }
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
        for (const std::filesystem::directory_iterator end; !ec && it != end && room(); it.increment(ec)) {
            const std::filesystem::path& path = it->path();
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                pending.push_back(it->is_symlink(typeError) ? Resolved(path) : path);
                continue;
            }
            Record record{IdentityOf(path), Seen::AtStart, {}};
            const std::uint64_t cost = std::max(record.Is.Size, StartDigestMinimumBytes);
            if (record.Is.Regular && record.Is.Size <= StartDigestFileBytes && cost <= digestLeft) {
                digestLeft -= cost;
                record.Digest = DigestOfFile(path, record.Is.Size);
            }
            seen_[path] = record;
        }
    }
}

SaveGate::Identity SaveGate::IdentityOf(const std::filesystem::path& path)
{
    Identity identity;
#if defined(__unix__) || defined(__APPLE__)
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return identity;
    }
    identity.Exists = true;
    identity.Regular = S_ISREG(st.st_mode);
    identity.Device = static_cast<std::uint64_t>(st.st_dev);
    identity.Inode = static_cast<std::uint64_t>(st.st_ino);
    identity.Size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
    identity.ModifiedNs = Nanoseconds(st.st_mtimespec);
    identity.ChangedNs = Nanoseconds(st.st_ctimespec);
#else
    identity.ModifiedNs = Nanoseconds(st.st_mtim);
    identity.ChangedNs = Nanoseconds(st.st_ctim);
#endif
#else
    // Without a file number and a change time: the size and the time of the last write.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return identity;
    }
    identity.Exists = true;
    identity.Regular = std::filesystem::is_regular_file(status);
    identity.Size = identity.Regular ? std::filesystem::file_size(path, ec) : 0;
    identity.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::filesystem::last_write_time(path, ec).time_since_epoch())
                              .count();
    identity.ChangedNs = identity.ModifiedNs;
#endif
    return identity;
}

bool SaveGate::Holds(const std::filesystem::path& path) const
{
    return Within(Lexical(path), Lexical(folder_)) || Within(Normal(path), Resolved(folder_));
}

Status SaveGate::MaySave(const std::filesystem::path& path)
{
    if (Status may = maySave_(); !may || !Watches()) {
        return may;
    }
    return Unchanged(Normal(path));
}

bool SaveGate::SameContent(const Record& last, const Identity& now, const std::filesystem::path& normal)
{
    if (!last.Is.Exists || !now.Exists || !last.Is.Regular || !now.Regular || last.Is.Size != now.Size) {
        return false;
    }
    if (last.Digest) {
        return DigestOfFile(normal, now.Size) == last.Digest;
    }
    // A file too large to be digested: its size and the time of its last write tell (a change of its mode or
    // links, or a rename in place, moves only its change time).
    return last.Is.ModifiedNs == now.ModifiedNs;
}

Status SaveGate::Unchanged(const std::filesystem::path& normal)
{
    const Identity now = IdentityOf(normal);
    const auto found = seen_.find(normal);
    const char* what = nullptr;
    const char* since = "started without its lock";
    if (found != seen_.end()) {
        Record& last = found->second;
        if (last.Is == now) {
            return {};
        }
        if (SameContent(last, now, normal)) {
            // Touched, written back as it was, given another mode or another link: still what the program saw.
            last.Is = now;
            return {};
        }
        what = !last.Is.Exists ? "made" : !now.Exists ? "removed" : "changed";
        since = last.How == Seen::Read      ? "read it"
                : last.How == Seen::AtStart ? since
                : last.Is.Exists            ? "saved it"
                                            : "removed it";
    } else if (!now.Exists || now.ChangedNs < sinceNs_) {
        // Neither made nor changed since the program runs without its lock (a file that is not there may be new:
        // one that was there at the start is in the record, as far as it goes).
        return {};
    } else {
        what = "made or changed";
    }
    return Status::Fail(lockless_ +
                        " ran without its lock and saves nothing over what another program saved: the file was " +
                        what + " by another program after " + lockless_ + ' ' + since);
}

void SaveGate::Note(const std::filesystem::path& normal, Seen how)
{
    Record now{IdentityOf(normal), how, {}};
    const auto found = seen_.find(normal);
    if (found != seen_.end()) {
        Record& last = found->second;
        const bool untouched = last.Is == now.Is;
        // A read makes the file as found the program's own only where the program has not seen it otherwise since
        // it began to run without its lock, or where it still holds what the program saw in it; a save always
        // does.
        if (how == Seen::Read && last.How != Seen::AtStart && !untouched) {
            if (SameContent(last, now.Is, normal)) {
                last.Is = now.Is;
            }
            return;
        }
        if (untouched) {
            now.Digest = last.Digest;
        }
    }
    if (!now.Digest && now.Is.Regular && now.Is.Size <= MaxDigestBytes) {
        now.Digest = DigestOfFile(normal, now.Is.Size);
    }
    seen_[normal] = now;
}

Status MayWriteFile(const std::filesystem::path& path)
{
    for (SaveGate* gate : Gates()) {
        if (gate->Holds(path)) {
            if (Status may = gate->MaySave(path); !may) {
                return may;
            }
        }
    }
    return {};
}

void SaveGate::NoteEach(const std::filesystem::path& path, Seen how)
{
    std::filesystem::path normal;
    for (SaveGate* gate : Gates()) {
        if (gate->Watches() && gate->Holds(path)) {
            if (normal.empty()) {
                normal = Normal(path);
            }
            gate->Note(normal, how);
        }
    }
}

void NoteRead(const std::filesystem::path& path)
{
    SaveGate::NoteEach(path, SaveGate::Seen::Read);
}

void NoteSaved(const std::filesystem::path& path)
{
    SaveGate::NoteEach(path, SaveGate::Seen::Saved);
}
