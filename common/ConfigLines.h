// Lines of the simulator's configuration file ("set NAME VALUE", "//" comments), as the display program
// patches its team frequency lines and the server's setup editor reads its settings.
#pragma once

#include <string>
#include <string_view>
#include <variant>

// A value as the configuration routines take it: nothing (null or unset), a Boolean, a number or a text.
using LooseValue = std::variant<std::monostate, bool, double, std::string>;

// The part of line before its first "//"; the whole line when it holds none. Blanks stay.
std::string StripComment(std::string_view line);

// True for nothing, for false, for the number 0 and for an empty text (an all-space text too when
// trimFirst: spaces are removed at both ends first). A text "0" is not blank.
bool IsBlankValue(const LooseValue& value, bool trimFirst);
// The negation of IsBlankValue.
bool HasValue(const LooseValue& value, bool trimFirst);

// A setting line: "set" in any letter case at the very start, one space, the name up to the next space,
// then the value (spaces and tabs removed at both ends). A line without a space after the name is no setting.
// name and value are emptied first; false when line is no setting.
bool ParseSetLine(std::string_view line, std::string& name, std::string& value);
