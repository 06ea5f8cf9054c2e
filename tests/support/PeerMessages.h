// Messages that the fake peers of the end-to-end tests send to the server, written from the wire layout:
// a six-letter command, its data and a NUL; fields separated by character 30.
#pragma once

#include <string>

// The field separator inside a message's data.
inline const std::string RS = "\x1e";

// One whole message: the command word, its data and the NUL terminator.
std::string Frame(const std::string& cmd, const std::string& data);

// A position value in feet as the 12-character field of a position report.
std::string Slice12(double feet);

// A memory reader's 60-character record: a cut first line, "*" and the name, bearing/range, value.
std::string MemoryRecord(const std::string& name, int bearing, int range, int value);
