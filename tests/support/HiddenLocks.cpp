/*
 * The constructor enters a mount namespace of its own, makes a folder with a socket file and an
 * empty folder in it, and binds these over the lock listings. A failed namespace, folder, socket
 * or mount leaves its reason in problem_ and ends the work there; the destructor undoes what had
 * been done by then.
 */
#include "tests/support/HiddenLocks.h"

#include "tests/support/SmallDisk.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

HiddenLocks::HiddenLocks(std::optional<pid_t> openFilesOf)
{
    problem_ = PrivateMounts();
    if (!problem_.empty()) {
        return;
    }
    std::string name = (std::filesystem::temp_directory_path() / "hidden-locks-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        problem_ = std::string("no folder of its own: ") + std::strerror(errno);
        return;
    }
    folder_ = name;
    // A socket's file cannot be opened: a read of what it covers fails ("No such device or address").
    const std::filesystem::path socketFile = folder_ / "socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof address.sun_path - 1);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Taken before close, which may change errno.
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        problem_ = std::string("no socket file: ") + std::strerror(error);
        return;
    }
    std::filesystem::create_directory(folder_ / "empty");
    // A bind mount needs a file over a file and a folder over a folder, hence the two different
    // covers.
    if (Cover(socketFile, "/proc/locks") && openFilesOf) {
        Cover(folder_ / "empty", "/proc/" + std::to_string(*openFilesOf) + "/fdinfo");
    }
}

HiddenLocks::~HiddenLocks()
{
    // Last mounted, first detached, and all before the folder they come from is removed.
    // MNT_DETACH works even while a process still has the cover in use.
    for (auto it = covered_.rbegin(); it != covered_.rend(); ++it) {
        ::umount2(it->c_str(), MNT_DETACH);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool HiddenLocks::Cover(const std::filesystem::path& what, const std::filesystem::path& where)
{
    if (::mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        problem_ = where.string() + " cannot be covered: " + std::strerror(errno);
        return false;
    }
    covered_.push_back(where);
    return true;
}
