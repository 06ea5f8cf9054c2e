// What a program folder holds, taken whole, so that a test can tell every file the program wrote,
// changed or left.
#pragma once

#include <filesystem>
#include <map>
#include <string>

// Every entry below a program folder by its relative name: a file's bytes, or "<folder>", "<pipe>" or
// "<other>" for what else stands there. The runtime folder and the prompter's log belong to the test.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::filesystem::path& folder);
// Makes the folders and files of a snapshot below folder.
void Lay(const Snapshot& s, const std::filesystem::path& folder);
// The names whose entries differ, for a readable failure.
std::string Differences(const Snapshot& expected, const Snapshot& actual);
