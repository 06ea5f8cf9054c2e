// A locale whose decimal separator is a comma, built for the tests into a private folder.
#pragma once

#include <filesystem>
#include <string>

// Compiles de_DE.UTF-8 with localedef into a folder of its own (once per process) and returns that
// folder, which LOCPATH must name; empty when the system cannot build it.
std::filesystem::path CommaLocaleFolder();
inline constexpr const char* CommaLocaleName = "de_DE.UTF-8";

// Switches the C and C++ locale of this process to the comma locale for the lifetime of the object.
class CommaLocaleScope {
public:
    CommaLocaleScope();
    ~CommaLocaleScope();
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;
    bool Active() const { return active_; }

private:
    bool active_ = false;
};
