/*
 * The constructor starts Xvfb as a child process and blocks until it has written its display
 * number to a pipe; any failure leaves display_ empty. The child's output goes to a file in a
 * temporary folder, which Errors reads. The destructor ends the server, waits for it and removes
 * the folder.
 */
#include "tests/support/OwnXServer.h"

#include "tests/support/Waits.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

OwnXServer::OwnXServer(bool terminate, const std::string& screen)
{
    char folder[] = "/tmp/own-x-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return;
    }
    // Set before anything else can fail, since the destructor finds the folder to remove through
    // it.
    errors_ = std::filesystem::path(folder) / "errors.txt";
    int ready[2];
    // Both ends close at the exec, so the server keeps only descriptor 3, to which dup2 does not
    // pass the flag on.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    const std::string errorFile = errors_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The display number comes on descriptor 3 once the server serves (one that is 3 already is kept open
        // for the server, which dup2 would not do).
        if (ready[1] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(ready[1], 3);
        }
        const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors >= 0) {
            ::dup2(errors, 1);
            ::dup2(errors, 2);
        }
        std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen.c_str()};
        if (terminate) {
            argv.push_back("-terminate");
        }
        argv.push_back(nullptr);
        ::execvp("Xvfb", const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid_ < 0) {
        ::close(ready[0]);
        return;
    }
    // Read until the line ends, the server ends or the bound of a hang.
    std::string number;
    // This process has closed its writing end, so a server that ends without a number gives end of
    // file here instead of a wait up to the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs());
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{ready[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Read byte by byte up to the newline: "12" and a newline give ":12".
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    ::close(ready[0]);
    if (!number.empty()) {
        display_ = ":" + number;
    }
}

OwnXServer::~OwnXServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!errors_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(errors_.parent_path(), ec);
    }
}

bool OwnXServer::Running()
{
    if (pid_ <= 0) {
        return false;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // The server has been reaped, so its number may be given to another process; -1 keeps the
        // destructor from signalling that one.
        pid_ = -1;
        return false;
    }
    return true;
}

std::string OwnXServer::Errors() const
{
    std::ostringstream text;
    text << std::ifstream(errors_).rdbuf();
    return text.str();
}
