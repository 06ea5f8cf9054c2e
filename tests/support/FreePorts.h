// Ports for the servers that tests start: free on every address when drawn, and kept from every other test
// process of the machine until the test that drew them ends.
//
// A port that is merely free when asked can be drawn by a test program running beside before the first
// server has bound it (a server's start takes seconds where it first waits for a display). So each port
// drawn is also locked: a lock file per port in PortLockFolder() (flock, exclusive, without waiting), held open
// by this process until the end of the GoogleTest test that drew it (or of the process, outside a test). A
// port whose lock another process holds is skipped. The ports are drawn at random below the kernel's own
// range for ports it hands out by itself (to a listener on port 0, an outgoing connection), which nobody locks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

// The folder of the machine where the ports' lock files are, shared by every user's tests.
std::filesystem::path PortLockFolder();

// A port that is free now on every address and held for this test.
int FreePort();
// count different such ports.
std::vector<int> FreePorts(std::size_t count);
// The first of count consecutive such ports, none of them within count of apartFrom (a first port drawn
// before, when not 0); 0 when none were found.
int FreeConsecutivePorts(std::size_t count, int apartFrom = 0);
