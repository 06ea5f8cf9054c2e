// An X display name that no X server on this machine serves, for tests of programs that find no display.
#pragma once

#include <string>

// ":9NN", a display with no socket (neither in /tmp/.X11-unix nor in the abstract namespace) and nothing
// listening on its TCP port on 127.0.0.1; empty when every one of them is taken.
std::string UnservedDisplay();
