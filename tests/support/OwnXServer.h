// An X server of the test's own (Xvfb) on a display number it finds free itself, for a test of how a program meets
// a display; with terminate, it ends when its last client leaves, as the X servers that scripts start for one
// program do.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class OwnXServer {
public:
    // screen: the size of its screen, as Xvfb takes it (WxHxDEPTH).
    explicit OwnXServer(bool terminate, const std::string& screen = "800x600x24");
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N" once it serves; empty where it did not start.
    const std::string& Display() const { return display_; }
    // Whether it still runs.
    bool Running();
    // What it said on its error output.
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    std::string display_;
    std::filesystem::path errors_;
};
