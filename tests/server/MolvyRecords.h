// Memory-reader records made from their documented layout, for the tests.
#pragma once

#include <string>
#include <vector>

// One 60-character record: a cut first line, then the given lines, each ended by eol; the record's last
// character is the line feed that ends its value line.
inline std::string MolvyRecord(const std::vector<std::string>& lines, const std::string& eol = "\n")
{
    std::string body;
    for (const std::string& l : lines) {
        body += l + eol;
    }
    if (body.size() + 1 > 60) {
        return {};
    }
    return std::string(60 - body.size() - 1, 'q') + "\n" + body;
}
