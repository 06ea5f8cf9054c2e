/*
 * Turns a folder tree into a map from relative names to contents, lays such a map out on disk
 * again, and tells how two maps differ. Differences() returns an empty string exactly when the two
 * maps are equal.
 */
#include "tests/display/FolderSnapshot.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

Snapshot Take(const fs::path& folder)
{
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).generic_string();
        // Names are relative to the folder, so only entries directly below it match; a "run"
        // deeper down is still taken. Without the call below, the contents of "run" would be
        // recorded although its own entry is skipped.
        if (name == "run" || name == "prompter.log") {
            it.disable_recursion_pending();
            continue;
        }
        // Does not follow links, so a link yields "<other>", not its target's bytes.
        const fs::file_type type = it->symlink_status().type();
        if (type == fs::file_type::regular) {
            std::ifstream in(it->path(), std::ios::binary);
            s[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            s[name] = type == fs::file_type::directory ? "<folder>"
                      : type == fs::file_type::fifo    ? "<pipe>"
                                                       : "<other>";
        }
    }
    return s;
}

void Lay(const Snapshot& s, const fs::path& folder)
{
    for (const auto& [name, bytes] : s) {
        const fs::path path = folder / name;
        if (bytes == "<folder>") {
            fs::create_directories(path);
        } else {
            // A snapshot may name a file without an entry for its folder.
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
}

std::string Differences(const Snapshot& expected, const Snapshot& actual)
{
    std::string out;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            out += " missing: " + name;
        } else if (found->second != bytes) {
            out += " changed: " + name;
        }
    }
    // Only additions are left to find here. Expected {a: 1, b: 2} against actual {b: 3, c: 4}
    // gives " missing: a changed: b added: c".
    for (const auto& [name, bytes] : actual) {
        if (!expected.count(name)) {
            out += " added: " + name;
        }
    }
    return out;
}
