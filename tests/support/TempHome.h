// A temporary program folder and runtime folder for one test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Creates a fresh folder under the system's temporary folder, points HALVERN_HOME and
// HALVERN_RUNTIME_DIR at it (runtime in a "run" subfolder) and WINEPREFIX at its "wine" subfolder (which
// the test creates when it needs a simulator prefix, so that the machine's own is never read), and
// removes it all at the end.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path RuntimeDir() const { return path_ / "run"; }
    std::filesystem::path WinePrefix() const { return path_ / "wine"; }
    // Writes bytes to a file below the folder, creating its parent folders.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;
    // The whole content of a file below the folder (empty when it does not exist).
    std::string ReadFile(const std::string& relative) const;

private:
    std::filesystem::path path_;
    std::string oldHome_;
    std::string oldRuntime_;
    std::string oldWinePrefix_;
    bool hadHome_ = false;
    bool hadRuntime_ = false;
    bool hadWinePrefix_ = false;
};

// What is at a path, told without opening anything there that could keep the test waiting (a named pipe):
// a file's bytes, or what else it is ("(nothing)", "(a symbolic link to <target>)", "(not a file, ...)").
std::string WhatIsAt(const std::filesystem::path& path);

// The lines of a text file (none when it does not exist), without their ends: what a fake peer logged.
std::vector<std::string> FileLines(const std::filesystem::path& file);
