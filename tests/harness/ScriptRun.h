// A test script (scripts/with-xvfb, scripts/test-under-load) run as a terminal or a CI runner runs it, and what /proc
// tells of the processes it starts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A process as /proc tells it.
struct Process {
    pid_t Pid = 0;
    // Its start time (clock ticks since boot): with the number, it names the process, whose number may be another's
    // once it has ended.
    unsigned long long Start = 0;
    std::string Name;
    pid_t Parent = 0;
    pid_t Session = 0;
    char State = 0;
};

// The process a line of /proc/<pid>/stat tells of.
std::optional<Process> ParseStat(const std::string& stat);
std::optional<Process> ReadProcess(pid_t pid);
// Whether the process still runs: the same start time under its number, and not ended awaiting its reaping.
bool Runs(const Process& p);
// The words process pid was started with (empty where it has ended).
std::vector<std::string> Arguments(pid_t pid);
// Every process of the session that still runs.
std::vector<Process> InSession(pid_t session);
// " name (pid)" for each.
std::string Named(const std::vector<Process>& processes);
std::vector<Process> StillRunning(const std::vector<Process>& processes);
std::string ReadAll(const std::filesystem::path& path);

// Waits (a fiftieth of a second at a time, up to boundMs) until condition holds; whether it does.
template <typename Condition> bool Within(int boundMs, Condition condition)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= bound) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How a status reads in a failure's message.
std::string Status(const std::optional<int>& status);
// How an expected status reads: an exit code, else (-n) killed by signal n.
std::string Expected(int ends);
// The expected status of a script killed by signal.
constexpr int Killed(int signal)
{
    return -signal;
}

// The script (words: the program and its arguments) run in a session of its own, with the signals' dispositions a
// terminal gives (none ignored), its temporary files in tmp (TMPDIR), its output and error output to output, and
// the variables of environment set besides the test's own.
class ScriptRun {
public:
    ScriptRun(std::vector<std::string> words, const std::filesystem::path& tmp, std::filesystem::path output,
              const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    pid_t Pid() const { return pid_; }

    // What of the script's session runs now (kept, to be ended should the case fail).
    std::vector<Process> Running();
    // Processes of the script's run found otherwise, to be ended should the case fail.
    void Track(const std::vector<Process>& processes);

    // The script's status once it has ended within boundMs.
    std::optional<int> EndedWithin(int boundMs);

    std::string Said() const { return ReadAll(output_); }

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::vector<Process> seen_;
};
