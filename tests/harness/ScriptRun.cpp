/*
 * Starts a script in a forked child that leads a new session, then follows it and its descendants
 * by reading /proc. The script's pid is therefore also its session number, which is how Running
 * and the destructor find what it started. A process that moved to another session isn't found
 * that way and has to be handed to Track. Both routes fill one list, from which the destructor
 * kills what still runs. EndedWithin reaps the script and keeps its status, which also tells the
 * destructor that the pid is no longer the script's.
 */
#include "tests/harness/ScriptRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::optional<Process> ParseStat(const std::string& stat)
{
    // "pid (name) state ppid pgrp session ... starttime": the name may hold blanks and brackets.
    const std::size_t open = stat.find('(');
    // The last bracket ends the name, as no later field holds one: "7 (a) b) S 1 ..." gives the
    // name "a) b".
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || open == 0 || close < open) {
        return std::nullopt;
    }
    Process p;
    try {
        p.Pid = static_cast<pid_t>(std::stol(stat.substr(0, open)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    p.Name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    long parent = 0;
    long group = 0;
    long session = 0;
    fields >> p.State >> parent >> group >> session;
    std::string skipped;
    // Fields 7 to 21, then the start time (22).
    for (int field = 7; field <= 21; ++field) {
        fields >> skipped;
    }
    fields >> p.Start;
    p.Parent = static_cast<pid_t>(parent);
    p.Session = static_cast<pid_t>(session);
    // A line cut short leaves the stream failed, so a half-filled Process is never returned.
    return fields ? std::optional<Process>(p) : std::nullopt;
}

std::optional<Process> ReadProcess(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    return ParseStat(stat);
}

bool Runs(const Process& p)
{
    const std::optional<Process> now = ReadProcess(p.Pid);
    // An ended process keeps its /proc entry until it is reaped, so finding the entry is not
    // enough.
    return now && now->Start == p.Start && now->State != 'Z' && now->State != 'X';
}

std::vector<std::string> Arguments(pid_t pid)
{
    std::istringstream all(ReadAll("/proc/" + std::to_string(pid) + "/cmdline"));
    std::vector<std::string> words;
    // Each word in cmdline ends with a null byte, so "sleep\01000\0" gives two words and no empty
    // third.
    for (std::string word; std::getline(all, word, '\0');) {
        words.push_back(word);
    }
    return words;
}

std::vector<Process> InSession(pid_t session)
{
    std::vector<Process> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between the listing and this read; it then gives nothing and is left
        // out.
        const std::optional<Process> p = ReadProcess(static_cast<pid_t>(std::stol(name)));
        if (p && p->Session == session && p->State != 'Z' && p->State != 'X') {
            found.push_back(*p);
        }
    }
    return found;
}

std::string Named(const std::vector<Process>& processes)
{
    std::string text;
    for (const Process& p : processes) {
        text += " " + p.Name + " (" + std::to_string(p.Pid) + ")";
    }
    return text;
}

std::vector<Process> StillRunning(const std::vector<Process>& processes)
{
    std::vector<Process> running;
    for (const Process& p : processes) {
        if (Runs(p)) {
            running.push_back(p);
        }
    }
    return running;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Status(const std::optional<int>& status)
{
    if (!status) {
        return "still running";
    }
    // The status is in waitpid's encoding, not an exit code: on Linux exit 3 arrives as 768.
    if (WIFEXITED(*status)) {
        return "exit " + std::to_string(WEXITSTATUS(*status));
    }
    return WIFSIGNALED(*status) ? "killed by signal " + std::to_string(WTERMSIG(*status)) : "other";
}

std::string Expected(int ends)
{
    return ends >= 0 ? "exit " + std::to_string(ends) : "killed by signal " + std::to_string(-ends);
}

ScriptRun::ScriptRun(std::vector<std::string> words, const fs::path& tmp, fs::path output,
                     const std::vector<std::pair<std::string, std::string>>& environment)
    : output_(std::move(output))
{
    // The pointers lead into words, which must stay unchanged until execv; the closing null ends
    // the list.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string tmpdir = tmp.string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        // Ignored signals stay ignored across execv, and so does the signal mask, so both are
        // reset here.
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
            ::signal(signal, SIG_DFL);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        // Set after TMPDIR, so an entry of that name would win.
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ScriptRun::~ScriptRun()
{
    // Whatever a failed case left: the script (not reaped yet, so its number is still its own), what runs of its
    // session and what was seen of it otherwise.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Members keep their session number after its leader has died, so they are still found here.
    Track(InSession(pid_));
    for (const Process& p : StillRunning(seen_)) {
        ::kill(p.Pid, SIGKILL);
    }
}

std::vector<Process> ScriptRun::Running()
{
    std::vector<Process> running = InSession(pid_);
    Track(running);
    return running;
}

void ScriptRun::Track(const std::vector<Process>& processes)
{
    seen_.insert(seen_.end(), processes.begin(), processes.end());
}

std::optional<int> ScriptRun::EndedWithin(int boundMs)
{
    Within(boundMs, [this] {
        int status = 0;
        // WNOHANG makes this a poll, so EndedWithin(0) only looks. Once reaped, the script can't
        // be waited for again, so later calls answer from status_.
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return status_.has_value();
    });
    return status_;
}
