// Ports for the servers that tests start: free on every address when drawn, and kept from every other test
// process of the machine until the test that drew them ends.
//
// A port that is merely free when asked can be drawn by a test program running beside before the first
// server has bound it (a server's start takes seconds where it first waits for a display). So each port
// drawn is also locked: a lock file per port in PortLockFolderInUse() (flock, exclusive, without waiting), held
// open by this process until the end of the GoogleTest test that drew it (or of the process, outside a test). A
// port whose lock another process holds is skipped. The ports are drawn at random below the kernel's own
// range for ports it hands out by itself (to a listener on port 0, an outgoing connection), which nobody locks.
//
// Every user's tests share the lock folder, so its lock files may be another user's. They are opened, never
// made again: where fs.protected_regular is on (as systemd sets it), opening with O_CREAT a file that another
// user made in a shared sticky folder fails even for root. A lock file is made only where none is yet, and
// open to every user's reading, which is all flock needs. A port whose lock file cannot be opened (another
// user's that this one may not read, or no plain file at all) is passed over, never used unlocked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The folder of the machine where the ports' lock files are, shared by every user's tests.
std::filesystem::path PortLockFolder();

// Where a process keeps its ports' lock files, given the machine's shared folder.
struct PortLockFolderChoice {
    std::filesystem::path Folder;
    // Empty where it is the shared folder; else why that could not be used.
    std::string Why;
    // A folder made for this process alone, which its end removes.
    bool OwnFolder = false;
};

// The shared folder, made open to all with the sticky bit where it is missing (whatever the umask) or is this
// user's, where this user can make files in it; else a folder of this user's next to it (the shared name and
// "-<uid>"), which only this user's tests share; else a folder of the process's own.
PortLockFolderChoice ChoosePortLockFolder(const std::filesystem::path& shared);

// The folder this process's lock files are in: ChoosePortLockFolder(PortLockFolder()), chosen once (and said
// on the error output where it is not the shared one).
std::filesystem::path PortLockFolderInUse();

// The outcome of taking a port's lock.
struct PortLock {
    // The descriptor holding the lock, or -1.
    int Fd = -1;
    // Where there is none: whether another process holds the lock (else its file could not be opened or is
    // no plain file, and Why says what stands there).
    bool Held = false;
    std::string Why;
};

// The lock of port in folder, taken without waiting. Its file is opened read-only where it is (whoever made
// it) and made, open to all, where it is not; a lock file is never removed, since another process may have it
// open.
PortLock LockPortFile(const std::filesystem::path& folder, int port);

// A port that is free now on every address and held for this test.
int FreePort();
// count different such ports.
std::vector<int> FreePorts(std::size_t count);
// The first of count consecutive such ports, none of them within count of apartFrom (a first port drawn
// before, when not 0); 0 when none were found.
int FreeConsecutivePorts(std::size_t count, int apartFrom = 0);
