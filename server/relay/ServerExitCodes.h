// The server's exit codes besides 0, in a header of their own: tests that start the server as a process and
// build the display in their own process (whose names differ from the server's) include this one only.
#pragma once

// The exit code of an end that could not store everything the user had confirmed (the settings, a setup).
inline constexpr int ServerExitNotSaved = 2;
// The exit code of a start that a lock file blocks which no running server is known to hold (another
// machine's, or one that cannot be removed): the box has named it and its holder.
inline constexpr int ServerExitLockBlocked = 3;
// The exit code of a server without windows (no display, or a platform that shows none) that listens on none of
// its ports: nobody could move them.
inline constexpr int ServerExitNoPort = 4;
