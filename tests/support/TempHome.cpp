/*
 * Gives a test its own program folder and points three environment variables at it, for the
 * process and the programs it starts. The old values are saved before they are replaced, and put
 * back before the folder is deleted. The free functions read files back for checks.
 */
#include "tests/support/TempHome.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

void SetOrUnset(const char* name, bool had, const std::string& value)
{
    // A variable that was set to "" is restored as such, not removed; the value alone could not
    // tell the two apart.
    if (had) {
        setenv(name, value.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace

TempHome::TempHome()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("halvern-test-" + std::to_string(rd()));
        std::error_code ec;
        // False also when the folder already exists, so another number is tried. The folder must
        // be new, because the destructor deletes everything in it.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty()) {
        // Thrown from the constructor, so the destructor does not run and no variable has been
        // touched.
        throw std::runtime_error("cannot create a temporary program folder");
    }
    std::filesystem::create_directories(RuntimeDir());
    // Copied into a string at once, as setenv below may invalidate the pointer.
    if (const char* h = std::getenv("HALVERN_HOME")) {
        hadHome_ = true;
        oldHome_ = h;
    }
    if (const char* r = std::getenv("HALVERN_RUNTIME_DIR")) {
        hadRuntime_ = true;
        oldRuntime_ = r;
    }
    if (const char* w = std::getenv("WINEPREFIX")) {
        hadWinePrefix_ = true;
        oldWinePrefix_ = w;
    }
    setenv("HALVERN_HOME", path_.c_str(), 1);
    setenv("HALVERN_RUNTIME_DIR", RuntimeDir().c_str(), 1);
    setenv("WINEPREFIX", WinePrefix().c_str(), 1);
}

TempHome::~TempHome()
{
    SetOrUnset("HALVERN_HOME", hadHome_, oldHome_);
    SetOrUnset("HALVERN_RUNTIME_DIR", hadRuntime_, oldRuntime_);
    SetOrUnset("WINEPREFIX", hadWinePrefix_, oldWinePrefix_);
    std::error_code ec;
    // The error code form does not throw on a file system error, which would end the process in a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempHome::WriteFile(const std::string& relative, const std::string& bytes) const
{
    // An absolute path would replace path_ here and lead outside the folder.
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + full.string());
    }
    return full;
}

std::string TempHome::ReadFile(const std::string& relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FileLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    // "a\nb" and "a\nb\n" both give two lines.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string WhatIsAt(const std::filesystem::path& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link is reported itself, even a dangling one.
    if (::lstat(path.c_str(), &st) != 0) {
        return "(nothing)";
    }
    if (S_ISLNK(st.st_mode)) {
        return "(a symbolic link to " + std::filesystem::read_symlink(path).string() + ")";
    }
    if (!S_ISREG(st.st_mode)) {
        // The mode is printed in decimal, type bits included: a named pipe with rights 0644 shows
        // 4096 + 420 = 4516.
        return "(not a file, of mode " + std::to_string(st.st_mode) + ")";
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
