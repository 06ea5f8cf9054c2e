/*
 * Splits a "set" line into name and value, and decides which loosely typed values count as blank.
 * ParseSetLine does not call StripComment, so a trailing comment stays in the value unless the
 * caller strips it first.
 */
#include "common/ConfigLines.h"

#include "common/Cp1252.h"
#include "common/TextUtil.h"

std::string StripComment(std::string_view line)
{
    return std::string(line.substr(0, line.find("//")));
}

bool IsBlankValue(const LooseValue& value, bool trimFirst)
{
    if (std::holds_alternative<std::monostate>(value)) {
        return true;
    }
    if (const bool* flag = std::get_if<bool>(&value)) {
        return !*flag;
    }
    if (const double* number = std::get_if<double>(&value)) {
        return *number == 0;
    }
    const std::string& text = std::get<std::string>(value);
    return trimFirst ? Trim(text).empty() : text.empty();
}

bool HasValue(const LooseValue& value, bool trimFirst)
{
    return !IsBlankValue(value, trimFirst);
}

bool ParseSetLine(std::string_view line, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    if (!HasValue(std::string(line), false)) {
        return false;
    }
    // substr shortens itself on a line of fewer than 4 characters, so such a line simply fails the
    // comparison.
    if (Cp1252Upper(line.substr(0, 4)) != "SET ") {
        return false;
    }
    // The search starts just after "set ". In "set A 1" it finds the blank at index 5, giving the
    // name "A" and the value "1".
    const std::size_t blank = line.find(' ', 4);
    if (blank == std::string_view::npos) {
        return false;
    }
    name = std::string(line.substr(4, blank - 4));
    // A tab before a comment aligns it; it is no more part of the value than a blank.
    value = TrimBlanks(line.substr(blank + 1));
    return true;
}
