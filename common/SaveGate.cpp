#include "common/SaveGate.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

// The most files of its folder that a gate of a program without its lock records when it is installed. A file
// beyond them that the program has neither read nor saved is judged by its change time alone.
constexpr std::size_t MaxFilesAtStart = 50000;

std::vector<SaveGate*>& Gates()
{
    static std::vector<SaveGate*> gates;
    return gates;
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

} // namespace

SaveGate::SaveGate(std::filesystem::path folder, std::function<Status()> maySave, std::string lockless)
    : folder_(std::move(folder)), maySave_(std::move(maySave)), lockless_(std::move(lockless))
{
    if (Watches()) {
        sinceNs_ = FileClockNowNs();
        // The files as they are now: a file the program neither reads nor saves is later judged by them.
        std::error_code ec;
        const std::filesystem::path root = Resolved(folder_);
        std::filesystem::recursive_directory_iterator it(
            root, std::filesystem::directory_options::skip_permission_denied, ec);
        const std::filesystem::recursive_directory_iterator end;
        for (; !ec && it != end && seen_.size() < MaxFilesAtStart; it.increment(ec)) {
            std::error_code typeError;
            if (!it->is_directory(typeError) || it->is_symlink(typeError)) {
                seen_[it->path()] = Record{IdentityOf(it->path()), Seen::AtStart};
            }
        }
    }
    Gates().push_back(this);
}

SaveGate::~SaveGate()
{
    std::erase(Gates(), this);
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
    identity.Size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
    identity.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::filesystem::last_write_time(path, ec).time_since_epoch())
                              .count();
    identity.ChangedNs = identity.ModifiedNs;
#endif
    return identity;
}

bool SaveGate::Holds(const std::filesystem::path& path) const
{
    return HoldsNormal(Normal(path));
}

bool SaveGate::HoldsNormal(const std::filesystem::path& file) const
{
    const std::filesystem::path folder = Resolved(folder_);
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

Status SaveGate::MaySave(const std::filesystem::path& path)
{
    if (Status may = maySave_(); !may || !Watches()) {
        return may;
    }
    return Unchanged(Normal(path));
}

Status SaveGate::Unchanged(const std::filesystem::path& normal) const
{
    const Identity now = IdentityOf(normal);
    const auto found = seen_.find(normal);
    const char* what = nullptr;
    const char* since = "started without its lock";
    if (found != seen_.end()) {
        const Record& last = found->second;
        if (last.Is == now) {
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
    const Identity now = IdentityOf(normal);
    auto [found, added] = seen_.try_emplace(normal, Record{now, how});
    Record& last = found->second;
    if (added) {
        return;
    }
    // A read makes the file as found the program's own only where the program has not seen it otherwise since it
    // began to run without its lock; a save always does.
    if (how == Seen::Saved || last.How == Seen::AtStart || last.Is == now) {
        last = Record{now, how};
    }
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
        if (gate->Watches()) {
            if (normal.empty()) {
                normal = Normal(path);
            }
            if (gate->HoldsNormal(normal)) {
                gate->Note(normal, how);
            }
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
