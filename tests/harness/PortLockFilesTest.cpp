// The port locks where other users' tests have been: every user's tests share the lock folder, so its lock files,
// and the folder itself, may be another user's, made under any umask; where fs.protected_regular is on, the
// system refuses an open with O_CREAT of another user's file there, for root too. The verdict stays the same: a
// lock file that can be opened is locked, one that cannot is passed over, and a folder that cannot be used gives
// way to one of the user's own. Nothing of the other user's is changed.
//
// Another user's files are made with chown, and another user draws in a child process that becomes that user:
// both need root, as in CI.
#include "tests/harness/ChildProcess.h"
#include "tests/support/FreePorts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The user whose files and folders stand in the shared folder, and another user who draws ports. Neither needs an
// account.
constexpr uid_t Maker = 4242;
constexpr uid_t Drawer = 4243;
constexpr int Port = 12345;

// fs.protected_regular of this machine, for a failure's message: where it is on, O_CREAT on the other user's lock
// file is refused.
std::string ProtectedRegular()
{
    std::ifstream setting("/proc/sys/fs/protected_regular");
    std::string value;
    return "fs.protected_regular = " + (setting >> value ? value : std::string("unknown"));
}

// The owner and the mode bits of what stands at path (not followed), or nothing.
struct Standing {
    uid_t Owner = 0;
    mode_t Mode = 0;
    mode_t Type = 0;
};
std::optional<Standing> At(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Standing{info.st_uid, info.st_mode & 07777, info.st_mode & S_IFMT};
}

// A file, a named pipe or a folder at path, the owner's, with mode.
enum class Kind { File, NamedPipe, Folder };
void Make(const fs::path& path, Kind kind, uid_t owner, mode_t mode)
{
    const int made = kind == Kind::File        ? ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600))
                     : kind == Kind::NamedPipe ? ::mkfifo(path.c_str(), 0600)
                                               : ::mkdir(path.c_str(), 0700);
    ASSERT_EQ(made, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

// The user the case's drawer is: another one, or this process's (root).
std::optional<uid_t> DrawnBy(bool anotherUser)
{
    return anotherUser ? std::optional<uid_t>(Drawer) : std::nullopt;
}

// A folder like /tmp (open to all, sticky) to stand for the machine's temporary folder, in a test folder that
// every user can pass through.
class PortLockFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making another user's files and drawing as another user need root (as CI runs); the "
                            "ports drawn for every other suite are tested without it";
        }
        ASSERT_EQ(::chmod(home_.Path().c_str(), 0755), 0);
        Make(tmp_, Kind::Folder, 0, 01777);
    }

    TempHome home_;
    const fs::path tmp_ = home_.Path() / "tmp";
    const fs::path shared_ = tmp_ / "halvern-test-ports";
};

// What stands at the port's name in the shared folder (a sticky folder open to all, root's as /tmp is), made by
// the other user.
enum class Stands { Nothing, FileOpenToAll, FileOfItsOwnerAlone, NamedPipe, Link, Folder };

struct LockFileCase {
    const char* Name;
    Stands What;
    // A process of the machine holds the port's lock.
    bool Held;
    bool DrawnByAnotherUser;
    bool Locked;
};

class PortLockFile : public PortLockFiles, public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(PortLockFile, IsLockedWhereItCanBeOpenedAndPassedOverElseAndStaysAsItWas)
{
    const LockFileCase& c = GetParam();
    Make(shared_, Kind::Folder, 0, 01777);
    const fs::path file = shared_ / std::to_string(Port);
    switch (c.What) {
    case Stands::Nothing:
        break;
    case Stands::FileOpenToAll:
        Make(file, Kind::File, Maker, 0644);
        break;
    case Stands::FileOfItsOwnerAlone:
        Make(file, Kind::File, Maker, 0600);
        break;
    case Stands::NamedPipe:
        Make(file, Kind::NamedPipe, Maker, 0666);
        break;
    case Stands::Link: {
        // To a lock file that would serve, elsewhere.
        const fs::path target = tmp_ / "elsewhere";
        Make(target, Kind::File, Maker, 0644);
        fs::create_symlink(target, file);
        ASSERT_EQ(::lchown(file.c_str(), Maker, Maker), 0);
        break;
    }
    case Stands::Folder:
        Make(file, Kind::Folder, Maker, 0755);
        break;
    }
    const std::optional<Standing> before = At(file);
    int holder = -1;
    if (c.Held) {
        holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    // Under a umask that would leave a made lock file to its maker alone.
    const ChildRun drawn = InAnotherProcess(
        [&] {
            ::umask(077);
            const PortLock lock = LockPortFile(shared_, Port);
            // Held against a fresh open of the file, as another test process opens it.
            int others = -1;
            if (lock.Fd >= 0) {
                const int fresh = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                others = fresh >= 0 && ::flock(fresh, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 1 : 0;
            }
            return std::vector<int>{lock.Fd >= 0 ? 1 : 0, lock.Held ? 1 : 0, others};
        },
        DrawnBy(c.DrawnByAnotherUser));
    if (holder >= 0) {
        ::close(holder);
    }

    ASSERT_TRUE(drawn.Succeeded) << drawn.Why << " (" << ProtectedRegular() << ")";
    ASSERT_EQ(drawn.Numbers.size(), 3U);
    EXPECT_EQ(drawn.Numbers[0] == 1, c.Locked) << ProtectedRegular();
    if (c.Locked) {
        EXPECT_EQ(drawn.Numbers[2], 1) << "the lock does not hold against another process";
    } else {
        EXPECT_EQ(drawn.Numbers[1] == 1, c.Held) << "held or not, as the lock is";
    }

    const std::optional<Standing> after = At(file);
    ASSERT_TRUE(after) << "no lock file";
    if (before) {
        EXPECT_EQ(after->Owner, before->Owner) << "the other user's lock file changed hands";
        EXPECT_EQ(after->Mode, before->Mode) << "the other user's lock file changed its mode";
        EXPECT_EQ(after->Type, before->Type);
    } else {
        // Made by the drawer, open to every user's reading whatever its umask.
        EXPECT_EQ(after->Owner, c.DrawnByAnotherUser ? Drawer : 0U);
        EXPECT_EQ(after->Type, static_cast<mode_t>(S_IFREG));
        EXPECT_EQ(after->Mode, 0644U);
    }
}

// Root reads every file; another user reads only what is open to it. Where fs.protected_regular is on, the rows
// of another user's file open to all fail with an open that makes files where they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortLockFile,
    ::testing::Values(LockFileCase{"NoneYet", Stands::Nothing, false, false, true},
                      LockFileCase{"NoneYetForAnotherUser", Stands::Nothing, false, true, true},
                      LockFileCase{"AnotherUsersOpenToAll", Stands::FileOpenToAll, false, false, true},
                      LockFileCase{"AnotherUsersOpenToAllForAThirdUser", Stands::FileOpenToAll, false, true, true},
                      LockFileCase{"AnotherUsersHeldByItsTest", Stands::FileOpenToAll, true, true, false},
                      LockFileCase{"AnotherUsersForItsOwnerAlone", Stands::FileOfItsOwnerAlone, false, false, true},
                      LockFileCase{"AnotherUsersForItsOwnerAloneForAThirdUser", Stands::FileOfItsOwnerAlone, false,
                                   true, false},
                      LockFileCase{"ANamedPipe", Stands::NamedPipe, false, false, false},
                      LockFileCase{"ALink", Stands::Link, false, true, false},
                      LockFileCase{"AFolder", Stands::Folder, false, false, false}),
    [](const auto& p) { return std::string(p.param.Name); });

// What stands at the shared folder's name before the first draw.
enum class Shared { Missing, OpenToAll, NarrowOfTheDrawer, NarrowOfAnother, AFile, ALink };
// Which folder is chosen: the shared one, the user's own next to it, or a folder of the process's own.
enum class Chosen { Shared, Users, Own };

struct FolderCase {
    const char* Name;
    Shared What;
    bool DrawnByAnotherUser;
    // The user's own folder's name is taken by the other user.
    bool UsersNameTaken;
    Chosen Expected;
};

class PortLockFolderChoosing : public PortLockFiles, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(PortLockFolderChoosing, TakesTheSharedFolderWhereItServesElseOneOfTheUsersOwn)
{
    const FolderCase& c = GetParam();
    const uid_t drawer = c.DrawnByAnotherUser ? Drawer : 0;
    switch (c.What) {
    case Shared::Missing:
        break;
    case Shared::OpenToAll:
        Make(shared_, Kind::Folder, Maker, 01777);
        break;
    case Shared::NarrowOfTheDrawer:
        // Made by an earlier run of the drawer's under a narrow umask.
        Make(shared_, Kind::Folder, drawer, 0700);
        break;
    case Shared::NarrowOfAnother:
        Make(shared_, Kind::Folder, Maker, 0755);
        break;
    case Shared::AFile:
        Make(shared_, Kind::File, Maker, 0644);
        break;
    case Shared::ALink:
        Make(tmp_ / "elsewhere", Kind::Folder, Maker, 01777);
        fs::create_symlink(tmp_ / "elsewhere", shared_);
        break;
    }
    const fs::path users = shared_.string() + "-" + std::to_string(drawer);
    if (c.UsersNameTaken) {
        Make(users, Kind::Folder, Maker, 0755);
    }
    const std::optional<Standing> before = At(shared_);

    const ChildRun chosen = InAnotherProcess(
        [&] {
            ::umask(077);
            const PortLockFolderChoice choice = ChoosePortLockFolder(shared_);
            const int kind = choice.Folder == shared_                                  ? 0
                             : choice.Folder == users                                  ? 1
                             : choice.OwnFolder && choice.Folder.parent_path() == tmp_ ? 2
                                                                                       : -1;
            // A port is locked there.
            const PortLock lock = LockPortFile(choice.Folder, Port);
            return std::vector<int>{kind, choice.Why.empty() ? 0 : 1, lock.Fd >= 0 ? 1 : 0};
        },
        DrawnBy(c.DrawnByAnotherUser));
    ASSERT_TRUE(chosen.Succeeded) << chosen.Why;
    ASSERT_EQ(chosen.Numbers.size(), 3U);
    EXPECT_EQ(chosen.Numbers[0], static_cast<int>(c.Expected)) << "0 shared, 1 the user's own, 2 the process's own";
    EXPECT_EQ(chosen.Numbers[1] == 1, c.Expected != Chosen::Shared) << "a reason is given where another is chosen";
    EXPECT_EQ(chosen.Numbers[2], 1) << "no port can be locked in the folder chosen";

    const std::optional<Standing> after = At(shared_);
    ASSERT_TRUE(after);
    if (c.What == Shared::Missing || c.What == Shared::NarrowOfTheDrawer) {
        // The drawer's own: open to every user's tests, with the sticky bit, whatever the umask.
        EXPECT_EQ(after->Owner, drawer);
        EXPECT_EQ(after->Mode, 01777U);
    } else {
        EXPECT_EQ(after->Owner, before->Owner) << "the other user's folder changed hands";
        EXPECT_EQ(after->Mode, before->Mode) << "the other user's folder changed its mode";
    }
    if (c.Expected == Chosen::Users) {
        const std::optional<Standing> own = At(users);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->Owner, drawer);
        EXPECT_EQ(own->Type, static_cast<mode_t>(S_IFDIR));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortLockFolderChoosing,
    ::testing::Values(
        FolderCase{"Missing", Shared::Missing, false, false, Chosen::Shared},
        FolderCase{"MissingForAnotherUser", Shared::Missing, true, false, Chosen::Shared},
        FolderCase{"AnotherUsersOpenToAll", Shared::OpenToAll, true, false, Chosen::Shared},
        FolderCase{"TheDrawersOwnMadeUnderANarrowUmask", Shared::NarrowOfTheDrawer, true, false, Chosen::Shared},
        FolderCase{"AnotherUsersClosedToOthers", Shared::NarrowOfAnother, true, false, Chosen::Users},
        FolderCase{"AnotherUsersClosedToOthersForRoot", Shared::NarrowOfAnother, false, false, Chosen::Shared},
        FolderCase{"AnotherUsersClosedToOthersAndTheUsersNameTaken", Shared::NarrowOfAnother, true, true, Chosen::Own},
        FolderCase{"AFile", Shared::AFile, false, false, Chosen::Users},
        FolderCase{"ALink", Shared::ALink, true, false, Chosen::Users}),
    [](const auto& p) { return std::string(p.param.Name); });

} // namespace
