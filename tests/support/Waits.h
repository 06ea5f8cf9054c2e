// How long a test waits for something before it calls it a hang. Every wait ends on the condition it waits
// for, so a passing test never waits this out; the bound is far above any real duration, also on a host
// with twice as many busy processes as cores, so that a failure means the condition never came rather than
// a slow machine.
#pragma once

inline constexpr int HangMs = 60000;
