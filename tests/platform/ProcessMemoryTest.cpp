#include "platform/sys/ProcessMemory.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/support/Waits.h"

#include "tests/support/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the child keeps its marked text, found by searching its private regions.
std::optional<std::uint64_t> FindMark(ProcessMemory& memory, long pid, const std::string& mark)
{
    const auto regions = memory.Regions(pid);
    if (!regions) {
        return std::nullopt;
    }
    // Read in pieces: a sanitizer's shadow memory makes some regions huge (and mostly untouched).
    constexpr std::uint64_t Piece = 1 << 20;
    std::vector<std::uint8_t> bytes(Piece + mark.size());
    for (const auto& r : *regions) {
        if (r.Size > (std::uint64_t{1} << 30)) {
            continue;
        }
        for (std::uint64_t offset = 0; offset < r.Size; offset += Piece) {
            const auto want = std::min<std::uint64_t>(bytes.size(), r.Size - offset);
            const auto n = memory.Read(pid, r.Base + offset, std::span(bytes.data(), static_cast<std::size_t>(want)));
            const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(n);
            const auto it = std::search(bytes.begin(), end, mark.begin(), mark.end());
            if (it != end) {
                return r.Base + offset + static_cast<std::uint64_t>(it - bytes.begin());
            }
        }
    }
    return std::nullopt;
}

// Needs the right to trace the child: the test is its parent, which is enough under the usual ptrace scope
// (and root may always); without it Regions still works and Read returns 0.
TEST(ProcessMemoryTest, ChildFoundByTitleIsReadAndWritten)
{
    TempHome home;
    QProcess child;
    child.start(MEMORY_TARGET, {"Simulator Window 7"});
    ASSERT_TRUE(child.waitForStarted(HangMs()));
    ASSERT_TRUE(child.waitForReadyRead(HangMs()));
    ASSERT_EQ(child.readLine().trimmed(), "ready");

    FileWindowDirectory dir(home.RuntimeDir());
    const auto window = dir.FindWindow("Simulator Window 7");
    ASSERT_FALSE(window.IsNull());
    const long pid = dir.ProcessId(window);
    EXPECT_EQ(pid, child.processId());

    LinuxProcessMemory memory;
    const auto at = FindMark(memory, pid, "HALVERN-MARK:original-text");
    ASSERT_TRUE(at.has_value()) << (::geteuid() == 0 ? "as root" : "not root: the child should still be readable");
    const std::string patch = "patched!";
    ASSERT_TRUE(
        memory.Write(pid, *at + 13, std::span(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size())));

    std::vector<std::uint8_t> back(26);
    ASSERT_EQ(memory.Read(pid, *at, back), back.size());
    EXPECT_EQ(std::string(back.begin(), back.end()), "HALVERN-MARK:patched!-text");
    // The child itself sees the change.
    ASSERT_TRUE(dir.Click(window));
    ASSERT_TRUE(child.waitForReadyRead(HangMs()));
    EXPECT_EQ(child.readLine().trimmed(), "HALVERN-MARK:patched!-text");

    ASSERT_TRUE(dir.Close(window));
    ASSERT_TRUE(child.waitForFinished(HangMs()));
    EXPECT_FALSE(memory.Regions(pid).Ok()) << "an ended process has no map";
    EXPECT_EQ(memory.Read(pid, *at, back), 0u);
}

// Without root and without being the target's parent, another user's process can be neither mapped nor read:
// the calls fail cleanly instead of asking for more rights.
TEST(ProcessMemoryTest, AnotherUsersProcessIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    const long parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        LinuxProcessMemory memory;
        std::uint8_t byte = 0;
        const int code =
            (memory.Regions(parent).Ok() ? 1 : 0) |
            (memory.Read(parent, reinterpret_cast<std::uintptr_t>(&byte), std::span(&byte, 1)) != 0 ? 2 : 0) |
            (memory.Write(parent, reinterpret_cast<std::uintptr_t>(&byte), std::span(&byte, 1)) ? 4 : 0);
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: map read, 2: memory read, 4: memory written, 10: no user switch";
}

TEST(ProcessMemoryTest, UnmappedAddressesAreNotReadOrWritten)
{
    LinuxProcessMemory memory;
    const long self = ::getpid();
    std::vector<std::uint8_t> out(16);
    EXPECT_EQ(memory.Read(self, 0, out), 0u);
    const std::uint8_t byte = 1;
    EXPECT_FALSE(memory.Write(self, 0, std::span(&byte, 1)));
    EXPECT_FALSE(memory.Regions(0).Ok());
}

} // namespace
