/*
 * Builds the messages as text with fields of fixed width.
 */
#include "tests/support/PeerMessages.h"

#include <cstdio>

std::string Frame(const std::string& cmd, const std::string& data)
{
    return cmd + data + std::string(1, '\0');
}

std::string Slice12(double feet)
{
    char text[32];
    // 1234.5 becomes four spaces and "1234.500".
    std::snprintf(text, sizeof text, "%12.3f", feet);
    return text;
}

std::string MemoryRecord(const std::string& name, int bearing, int range, int value)
{
    char body[64];
    std::snprintf(body, sizeof body, "x*%s\n%03d/%03dn\nAlt %02dx\n", name.c_str(), bearing, range, value);
    const std::string b = body;
    // Name "AB" gives a 22-character body, so 37 fillers and a newline make 60.
    return std::string(60 - b.size() - 1, '#') + "\n" + b;
}
