// How long a test waits for something before it calls it a hang. Every wait ends on the condition it waits
// for, so a passing test never waits a bound out, however slow the machine. The bound is no guess at how slow a
// host can be: it is taken from the test program's own time limit in ctest, which cmake/ProjectTest.cmake passes
// to it in HALVERN_TEST_TIMEOUT_S (seconds). A wait that begins now may last what is left of that limit, counted
// from the program's start, less a tenth of the limit. That tenth holds what ctest counts before the program
// starts (the X server and the window manager that scripts/with-xvfb starts first) and the report of the wait
// that reached the bound (its check's file, line and condition), which comes before ctest ends the program. So a
// slow run is ended only by ctest's limit, and a hung one fails at the wait it hangs in. Once the bound is
// reached every later wait ends at once (the first of them says so on the error output), so that the program
// ends soon after its report. A test program run by hand, without a limit, gives each wait a minute.
#pragma once

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

// When this program started: noted before main runs, as the program's static objects are made.
inline const std::chrono::steady_clock::time_point TestProgramStart = std::chrono::steady_clock::now();

// The program's time limit in ctest from HALVERN_TEST_TIMEOUT_S; zero where none (or no whole number of
// seconds) is given.
inline std::chrono::seconds TestTimeLimit()
{
    const char* text = std::getenv("HALVERN_TEST_TIMEOUT_S");
    if (text == nullptr || *text == '\0') {
        return std::chrono::seconds(0);
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value < INT_MAX / 1000 ? std::chrono::seconds(value) : std::chrono::seconds(0);
}

// The milliseconds a wait that begins now may last before the test calls it a hang; at least 1, since Qt takes
// a bound of 0 or less for "no bound" in places.
inline int HangMs()
{
    using namespace std::chrono;
    const seconds limit = TestTimeLimit();
    if (limit.count() == 0) {
        return 60000;
    }
    const steady_clock::time_point bound = TestProgramStart + limit - limit / 10;
    const long long left = duration_cast<milliseconds>(bound - steady_clock::now()).count();
    if (left >= 1) {
        return static_cast<int>(left);
    }
    static bool told = false;
    if (!told) {
        told = true;
        const auto passed = duration_cast<seconds>(steady_clock::now() - TestProgramStart);
        std::fprintf(stderr,
                     "The waits' bound has been reached: %lld s of this test program's limit of %lld s have passed. "
                     "Every wait from here ends at once.\n",
                     static_cast<long long>(passed.count()), static_cast<long long>(limit.count()));
    }
    return 1;
}
