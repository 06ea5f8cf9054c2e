// A terminal window, as a person has one: an interactive bash (`bash --norc --noprofile -i`, job control on,
// no history file) that leads the session of a new pseudo-terminal. The test types lines into it, reads what
// it shows, and closes it as a person closes the window: closing the master makes the kernel hang the terminal
// up and send SIGHUP to the session's leader, the shell, which passes SIGHUP on to every job before it ends.
//
// Typical use:
//     PseudoTerminal terminal(folder, CurrentEnvironmentWith({{"HALVERN_HOME", home}}));
//     terminal.Type(PseudoTerminal::RecordingExit(BuiltProgram("kestrav") + " -x", statusFile));
//     ... wait until the program is up, make a change ...
//     terminal.Close();
//     terminal.WaitForShellEnd();
//     ... wait for RecordedExit(statusFile), check the folder ...
//
// What the terminal shows is read all the time on a thread of its own, so a program writing to it never blocks
// on a full terminal, whatever the test waits for meanwhile.
#pragma once

#include "tests/support/Waits.h"

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The test process's environment ("NAME=value" each) with the given variables set (an empty value sets the
// variable to ""). A terminal's shell gets this as its whole environment.
std::vector<std::string> CurrentEnvironmentWith(const std::map<std::string, std::string>& changes);

// A program of this build, as a word for the shell: in HALVERN_BIN_DIR, which the tests' runner sets.
std::string BuiltProgram(const std::string& name);

class PseudoTerminal {
public:
    // Opens a pseudo-terminal (120 columns) and starts the shell on it in folder, with exactly environment
    // (TERM=dumb and the prompt PS1="$ " are added where it names none). Started() tells whether that worked.
    PseudoTerminal(const std::filesystem::path& folder, const std::vector<std::string>& environment);
    // Closes the terminal if it is still open, and waits (bounded) for the shell; a shell still there then
    // is killed. What ran as the shell's jobs is the test's to end.
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Started() const { return shell_ > 0; }
    const std::string& Error() const { return error_; }
    pid_t ShellPid() const { return shell_; }

    // Types line and Enter, as a person at the keyboard (a line of less than the terminal's 4 KiB input
    // buffer). False when the terminal is closed.
    bool Type(const std::string& line);

    // Everything the terminal has shown since it opened: the prompts, the echo of what was typed, the
    // programs' output.
    std::string Shown() const;
    // Waits until what the terminal has shown contains text (anywhere since it opened, so wait for a text that
    // only the awaited step can write: the echo of a typed line shows the line as typed), or satisfies
    // condition; false when it did not within boundMs, or the terminal hung up before.
    bool WaitForText(const std::string& text, int boundMs = HangMs());
    bool WaitUntil(const std::function<bool(const std::string& shown)>& condition, int boundMs = HangMs());

    // Closes the master side, as closing the terminal's window does. Nothing more is read or typed.
    void Close();
    // Waits for the shell to end; its wait status (as waitpid gives it), or nothing when it did not end
    // within boundMs.
    std::optional<int> WaitForShellEnd(int boundMs = HangMs());

    // A line for the shell that runs commandLine in the foreground, as the shell's job, and writes its exit
    // code to statusFile once it has ended: a program that ends by a signal shows 128 plus its number. The
    // recording survives the terminal: the shell that runs the command keeps waiting when the terminal is
    // closed (it traps SIGHUP, SIGINT and SIGTERM, so the command itself starts with their default actions, and
    // ignores them once the command has ended, so that the recording itself is not ended by them), and the file
    // appears whole (written aside, then renamed).
    static std::string RecordingExit(const std::string& commandLine, const std::filesystem::path& statusFile);
    // text as one word for the shell (in single quotes).
    static std::string Quoted(const std::string& text);
    // The exit code that RecordingExit wrote, once statusFile is there.
    static std::optional<int> RecordedExit(const std::filesystem::path& statusFile);
    // Waits for it, bounded.
    static std::optional<int> WaitForRecordedExit(const std::filesystem::path& statusFile, int boundMs = HangMs());

private:
    void Read();
    void StopReading();

    int master_ = -1;
    int stopReading_ = -1; // an eventfd that ends the reading thread
    pid_t shell_ = -1;
    std::optional<int> shellStatus_;
    std::string error_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string shown_;
    bool hungUp_ = false;
};
