/*
 * Reads the registry files of a Wine prefix and answers registry queries from them, while refusing
 * every change. A query first calls Refresh, which compares the stamps of system.reg and user.reg
 * with those last seen and has Load parse a file whose stamp differs. Load hands the text to
 * ReadWineRegistry, which joins continued lines, tracks the current key and puts each value it can
 * read into a MemoryRegistryStore. The parsed hives are then merged into memory_, and the query
 * goes there under the path that View picks. View relies on the state Refresh leaves behind, so
 * Refresh has to run first.
 */
#include "platform/sys/WineRegistry.h"

#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/TextUtil.h"

namespace {

// Compared with the whole first line once blanks are stripped, so a header with another version
// number is refused too.
constexpr std::string_view Header = "WINE REGISTRY Version 2";
// A prefix's registry files are a few megabytes; anything much larger is not one.
constexpr std::uintmax_t MaxFileBytes = 256u * 1024u * 1024u;

// The carriage return counts as a blank so that files with CRLF line ends parse like those with
// plain LF. The line feed is not listed because LogicalLines has already cut the text there.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Spaces, tabs and carriage returns removed from both ends, without a copy.
std::string_view StripBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A number of 1 to maxDigits hexadecimal digits that is the whole text.
std::optional<std::uint32_t> HexNumber(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    // The callers allow 2 or 8 digits, so the value always fits 32 bits. "1f" gives 1 * 16 + 15 =
    // 31.
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// One UTF-8 sequence at text[pos]; a malformed one gives U+FFFD and moves on by one byte.
char32_t NextUtf8(std::string_view text, std::size_t& pos)
{
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise turn negative and
    // fail the mask tests below. The caller must pass a pos inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The high bits of the lead byte give the length and its low bits start the code. For E2 82 AC
    // the lead leaves 2, then (2 << 6) | 0x02 = 0x82 and (0x82 << 6) | 0x2C = 0x20AC, the euro
    // sign.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is skipped when a continuation byte is wrong, so the byte that broke
        // the sequence is read again by itself. C3 followed by a closing quote gives U+FFFD and
        // the quote still ends the string.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    pos += length;
    return code;
}

// The text of a quoted string or a bracketed key path from text[pos] (just after the opening character)
// to the unescaped end character, as UTF-16 units; pos ends after that character. Nothing when the end
// is missing or an escape is broken.
std::optional<std::u16string> ReadEscaped(std::string_view text, std::size_t& pos, char end)
{
    std::u16string units;
    const auto addCode = [&units](char32_t code) {
        // Codes above 0xFFFF need two UTF-16 units. U+1F600 less 0x10000 is 0xF600; its upper bits
        // give 0xD800 + 0x3D = 0xD83D and its lower ten bits 0xDC00 + 0x200 = 0xDE00.
        if (code > 0xFFFF) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    };
    while (pos < text.size()) {
        const char c = text[pos];
        // An end character after a backslash never gets here, because the escape branch below
        // consumes it together with the backslash.
        if (c == end) {
            ++pos;
            return units;
        }
        if (c != '\\') {
            addCode(NextUtf8(text, pos));
            continue;
        }
        // A backslash as the very last character has nothing to escape, so the text counts as
        // broken.
        if (++pos >= text.size()) {
            return std::nullopt;
        }
        const char escaped = text[pos++];
        switch (escaped) {
        case 'n':
            units.push_back(u'\n');
            break;
        case 'r':
            units.push_back(u'\r');
            break;
        case 't':
            units.push_back(u'\t');
            break;
        case 'a':
            units.push_back(u'\a');
            break;
        case 'b':
            units.push_back(u'\b');
            break;
        case 'e':
            units.push_back(char16_t{27});
            break;
        case 'f':
            units.push_back(u'\f');
            break;
        case 'v':
            units.push_back(u'\v');
            break;
        // Takes one to four hexadecimal digits and stops at the first other character, so \x41g is
        // the unit 0x41 followed by "g". A fifth digit is ordinary text. Four digits at most keep
        // the value within one UTF-16 unit, and a character beyond that range can be written as
        // two such escapes.
        case 'x': {
            std::uint32_t value = 0;
            std::size_t digits = 0;
            while (digits < 4 && pos < text.size() && HexDigitValue(text[pos]) >= 0) {
                value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(text[pos++]));
                ++digits;
            }
            if (digits == 0) {
                return std::nullopt;
            }
            units.push_back(static_cast<char16_t>(value));
            break;
        }
        default:
            // An octal escape has one to three digits: \101 runs through 1, 8 and 65, the letter
            // A. The largest, \777, is 511 and still fits one unit.
            if (escaped >= '0' && escaped <= '7') {
                std::uint32_t value = static_cast<std::uint32_t>(escaped - '0');
                for (int more = 0; more < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++more) {
                    value = value * 8 + static_cast<std::uint32_t>(text[pos++] - '0');
                }
                units.push_back(static_cast<char16_t>(value));
            } else {
                // Any other escaped character stands for itself, which is how quotes, backslashes
                // and closing brackets get into names and strings.
                units.push_back(static_cast<char16_t>(static_cast<unsigned char>(escaped)));
            }
            break;
        }
    }
    // The text ran out before the end character was found.
    return std::nullopt;
}

// UTF-16 units as Windows-1252 text; a character the code page lacks (a surrogate pair counts as one)
// becomes '?'.
std::string UnitsToCp1252(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Both halves of a pair are consumed here, otherwise one character would be looked up as
        // two separate units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            ++i;
            text.push_back('?');
            continue;
        }
        const std::optional<unsigned char> byte = UnicodeToCp1252(unit);
        text.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return text;
}

// Pairs of bytes, low byte first, as UTF-16 units: 41 00 AC 20 gives 0x0041 and 0x20AC. An odd
// byte at the end is dropped.
std::u16string BytesToUnits(std::string_view bytes)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return units;
}

// The reverse of BytesToUnits: each unit becomes two bytes, low byte first.
std::string UnitsToBytes(std::u16string_view units)
{
    std::string bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The types whose data the ANSI view of the registry converts to the code page.
bool IsStringType(std::int32_t type)
{
    return type == RegSz || type == RegExpandSz || type == RegMultiSz;
}

// "01,02,ab" (blanks around the commas allowed, one final comma too) as bytes.
std::optional<std::string> HexBytes(std::string_view text)
{
    std::string bytes;
    text = StripBlanks(text);
    // Empty text skips the loop and gives no bytes, which is a valid result: "hex:" is a value
    // without data. The same test ends the loop after a final comma, while an empty item between
    // two commas fails in HexNumber.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = StripBlanks(text.substr(0, comma));
        const std::optional<std::uint32_t> value = HexNumber(item, 2);
        if (!value) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*value));
        if (comma == std::string_view::npos) {
            break;
        }
        text = StripBlanks(text.substr(comma + 1));
    }
    return bytes;
}

// The type and data after the "=" of a value line, or the reason it cannot be read.
struct ValueData {
    RegValueData Value;
    // Empty when Value holds the data; callers test this and nothing else to tell success from
    // failure.
    std::string Error;
};

ValueData ReadData(std::string_view text)
{
    ValueData result;
    const auto fail = [&result](std::string why) {
        result.Error = std::move(why);
        return result;
    };
    // A quoted string, plain or of the type in str(N):; only blanks may follow it.
    const auto quoted = [&](std::string_view rest, std::int32_t type) {
        if (rest.empty() || rest.front() != '"') {
            return fail("a string without its opening quote");
        }
        // Starts behind the opening quote; ReadEscaped leaves pos just after the closing one, so
        // the rest can be checked for stray text.
        std::size_t pos = 1;
        const std::optional<std::u16string> units = ReadEscaped(rest, pos, '"');
        if (!units) {
            return fail("a string without its closing quote or with a broken escape");
        }
        if (!StripBlanks(rest.substr(pos)).empty()) {
            return fail("text after a string");
        }
        result.Value.Type = type;
        // The file writes a string without its terminator, so it is added here: one zero byte for
        // code page text, two for data kept as UTF-16. "AB" becomes 41 42 00 for a string type and
        // 41 00 42 00 00 00 for any other type.
        result.Value.Data = IsStringType(type) ? UnitsToCp1252(*units) + '\0' : UnitsToBytes(*units) + '\0' + '\0';
        return result;
    };
    // The hexadecimal type number of "str(N):" or "hex(N):" from the "(", and what follows the ":".
    const auto typed = [](std::string_view rest, std::int32_t& type) -> std::optional<std::string_view> {
        const std::size_t close = rest.find("):");
        if (rest.empty() || rest.front() != '(' || close == std::string_view::npos) {
            return std::nullopt;
        }
        // For (2):"x" the parenthesis closes at index 2, so the one character between is the type
        // and the data begins at index 4. If the "):" found lies further on, inside the data, the
        // text before it is no hexadecimal number and the value is rejected.
        const std::optional<std::uint32_t> number = HexNumber(rest.substr(1, close - 1), 8);
        if (!number) {
            return std::nullopt;
        }
        // All eight digits may be used, so a type from 80000000 up becomes a negative number here.
        type = static_cast<std::int32_t>(*number);
        return rest.substr(close + 2);
    };

    if (!text.empty() && text.front() == '"') {
        return quoted(text, RegSz);
    }
    if (text.starts_with("str")) {
        std::int32_t type = 0;
        const std::optional<std::string_view> rest = typed(text.substr(3), type);
        if (!rest) {
            return fail("a str value without its type");
        }
        return quoted(*rest, type);
    }
    if (text.starts_with("dword:")) {
        const std::optional<std::uint32_t> number = HexNumber(StripBlanks(text.substr(6)), 8);
        if (!number) {
            return fail("a dword value that is not up to eight hexadecimal digits");
        }
        result.Value.Type = RegDword;
        // The number is stored low byte first, whatever the byte order of the machine:
        // dword:00000102 gives 02 01 00 00.
        for (int i = 0; i < 4; ++i) {
            result.Value.Data.push_back(static_cast<char>((*number >> (8 * i)) & 0xFF));
        }
        return result;
    }
    if (text.starts_with("hex")) {
        std::int32_t type = RegBinary;
        std::string_view rest = text.substr(3);
        // Plain "hex:" keeps the type RegBinary set above; any other type has to be given in
        // parentheses.
        if (!rest.empty() && rest.front() == ':') {
            rest.remove_prefix(1);
        } else if (const std::optional<std::string_view> after = typed(rest, type)) {
            rest = *after;
        } else {
            return fail("a hex value without its type");
        }
        std::optional<std::string> bytes = HexBytes(rest);
        if (!bytes) {
            return fail("hex data that is not bytes of two hexadecimal digits separated by commas");
        }
        result.Value.Type = type;
        // Hex data of a string type holds UTF-16 bytes and is converted like a quoted string, so
        // 41,00,42,00 becomes "AB". Unlike there, no terminator is added: the listed bytes are the
        // whole data. Other types keep their bytes unchanged.
        result.Value.Data = IsStringType(type) ? UnitsToCp1252(BytesToUnits(*bytes)) : std::move(*bytes);
        return result;
    }
    return fail("a value of an unknown kind");
}

// Reads one value line into key of root; the reason when it cannot be read.
std::string ReadValueLine(std::string_view line, std::int32_t root, const std::string& key, MemoryRegistryStore& into)
{
    std::string name;
    std::size_t pos = 0;
    // The caller passes only lines that begin with "@" or a quote, so front() is valid and the
    // other branch may skip the quote unseen. For "@" the name stays empty, which denotes the
    // default value of the key.
    if (line.front() == '@') {
        pos = 1;
    } else {
        pos = 1;
        const std::optional<std::u16string> units = ReadEscaped(line, pos, '"');
        if (!units) {
            return "a value name without its closing quote or with a broken escape";
        }
        name = UnitsToCp1252(*units);
        // Measured after the conversion, so the limit applies to code page characters and not to
        // the escapes in the file.
        if (name.size() > RegMaxValueNameLength) {
            return "a value name of " + std::to_string(name.size()) + " characters";
        }
    }
    // The "=" is looked for only behind the parsed name, so a name may itself contain one.
    std::string_view rest = StripBlanks(line.substr(pos));
    if (rest.empty() || rest.front() != '=') {
        return "a value without \"=\"";
    }
    ValueData data = ReadData(StripBlanks(rest.substr(1)));
    if (!data.Error.empty()) {
        return data.Error;
    }
    into.SetValue(root, key, name, data.Value);
    return {};
}

// The lines of the text, each with the number of its first line; a line that ends with "\" goes on
// in the next one, whose leading blanks are dropped.
std::vector<std::pair<std::size_t, std::string>> LogicalLines(std::string_view text)
{
    std::vector<std::pair<std::size_t, std::string>> lines;
    std::size_t number = 0;
    bool continued = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // Trailing blanks go first, so that a backslash followed by a carriage return is still
        // seen as a continuation.
        while (!line.empty() && IsBlank(line.back())) {
            line.remove_suffix(1);
        }
        if (continued) {
            // The entry keeps the number of its first line, and the backslash was already removed
            // from it. "hex:01,\" followed by an indented "02" becomes "hex:01,02".
            lines.back().second += StripBlanks(line);
        } else {
            lines.emplace_back(number, std::string(line));
        }
        continued = !lines.back().second.empty() && lines.back().second.back() == '\\';
        if (continued) {
            lines.back().second.pop_back();
        }
    }
    return lines;
}

} // namespace

WineRegistryRead ReadWineRegistry(std::string_view text, std::int32_t root, MemoryRegistryStore& into)
{
    WineRegistryRead read;
    // A UTF-8 byte order mark would otherwise become part of the first line and make the header
    // comparison fail.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::vector<std::pair<std::size_t, std::string>> lines = LogicalLines(text);
    // Without the header nothing is put into the store and Usable keeps its initial value; Damage
    // carries the reason.
    if (lines.empty() || StripBlanks(lines.front().second) != Header) {
        read.Damage = "it does not begin with \"" + std::string(Header) + "\"";
        return read;
    }
    // From here on the file counts as usable: damage in single lines is counted and skipped, and
    // the rest is still read.
    read.Usable = true;
    std::optional<std::string> key; // the key that value lines belong to
    bool keySeen = false;
    const auto damaged = [&read](std::size_t number, const std::string& why) {
        // Only the first damage is kept as text; later ones raise the count, so a badly broken
        // file still yields one short message.
        if (read.DamagedLines++ == 0) {
            read.FirstDamage = "line " + std::to_string(number) + ": " + why;
        }
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto& [number, raw] = lines[i];
        const std::string_view line = StripBlanks(raw);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '#') {
            // The architecture is taken only from the lines before the first key. Other "#" lines
            // are skipped without being counted as damage.
            if (!keySeen && line.starts_with("#arch=")) {
                read.Win64 = line.substr(6) == "win64";
            }
            continue;
        }
        if (line.front() == '[') {
            keySeen = true;
            // Cleared before the new path is checked, so that values below a damaged key cannot
            // end up in the key before it.
            key.reset();
            std::size_t pos = 1;
            // Backslashes are doubled in the file, so [Software\\Wine] is read as the path
            // Software\Wine. Whatever follows the closing bracket is ignored.
            const std::optional<std::u16string> units = ReadEscaped(line, pos, ']');
            std::vector<std::string> names;
            const std::string path = units ? UnitsToCp1252(*units) : std::string();
            if (!units) {
                damaged(number, "a key without its closing bracket or with a broken escape");
            } else if (path.empty() || !SplitRegistryPath(path, names)) {
                // Also covers the values below: a damaged key with five values counts as one
                // damaged line, because those values are skipped while key is empty.
                damaged(number, "a key path that is empty, has an empty or too long name or is too deep");
            } else if (into.CreateKey(root, path) == RegSuccess) {
                key = path;
            }
            continue;
        }
        if (line.front() == '"' || line.front() == '@') {
            if (!key) {
                // The values of a damaged key line go with it; one outside any key is a damage of its own.
                if (!keySeen) {
                    damaged(number, "a value before the first key");
                }
                continue;
            }
            if (const std::string why = ReadValueLine(line, root, *key, into); !why.empty()) {
                damaged(number, why);
            }
            continue;
        }
        damaged(number, "neither a key, a value, an option nor a comment");
    }
    return read;
}

// The prefix from WINEPREFIX, else .wine in the home folder. A variable that is set but empty
// counts as not set. The result is empty when neither helps, and Refresh then reads nothing.
std::filesystem::path WinePrefixFolder()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return std::filesystem::path(prefix);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".wine";
    }
    return {};
}

// No file is read here; the first query does that. The order of the hives matters, because View
// takes hives_[0] for the local machine hive.
WineRegistryStore::WineRegistryStore(std::filesystem::path prefix, LogFn log)
    : prefix_(std::move(prefix)),
      log_(std::move(log)), hives_{{"system.reg", HkeyLocalMachine, std::nullopt, {}, false},
                                   {"user.reg", HkeyCurrentUser, std::nullopt, {}, false}}
{
}

// Brings memory_ up to date with the files. It runs before each read, so a change that Wine writes
// is seen by the next query, and when the stamps are unchanged it costs only a few file status
// calls.
void WineRegistryStore::Refresh()
{
    if (prefix_.empty()) {
        // Told once per store, since this is reached again on each query.
        if (!toldNoPrefix_ && log_) {
            log_("The simulator's registry cannot be read: neither WINEPREFIX nor HOME is set.");
        }
        toldNoPrefix_ = true;
        return;
    }
    bool changed = false;
    for (Hive& hive : hives_) {
        const std::filesystem::path file = prefix_ / hive.FileName;
        Stamp stamp;
        std::error_code error;
        // Errors go into the error code instead of being thrown. A file that is missing also gets
        // a stamp, so its absence is noted once and its later appearance shows up as a difference.
        stamp.Exists = std::filesystem::exists(file, error);
        if (stamp.Exists) {
            stamp.Size = std::filesystem::is_regular_file(file, error) ? std::filesystem::file_size(file, error) : 0;
            stamp.Time = std::filesystem::last_write_time(file, error);
        }
        // Seen is empty before the first load, so the first call loads both hives.
        if (hive.Seen && *hive.Seen == stamp) {
            continue;
        }
        Load(hive, stamp);
        changed = true;
    }
    if (!changed) {
        return;
    }
    // The tree is built from both hives even when only one changed; the other comes from its
    // cached Keys, without parsing its file again.
    RegistryTree tree;
    for (const Hive& hive : hives_) {
        tree[hive.Root] = hive.Keys;
    }
    memory_.SetTree(std::move(tree));
}

void WineRegistryStore::Load(Hive& hive, const Stamp& stamp)
{
    const std::filesystem::path file = prefix_ / hive.FileName;
    const std::string name = FromFsPath(file);
    const auto log = [this](const std::string& line) {
        if (log_) {
            log_(line);
        }
    };
    // The stamp was taken before the file is read, so a write that follows it and alters size or
    // time leads to another load. It is recorded even if the load fails, so a broken file is
    // logged once and not on every query.
    hive.Seen = stamp;
    // Emptied before any of the early returns below: a file that is gone, unreadable or damaged
    // leaves an empty hive and not its former content.
    hive.Keys = RegistryKeyNode{};
    hive.Win64 = false;
    if (!stamp.Exists) {
        log("The simulator's registry file " + name + " does not exist.");
        return;
    }
    Result<std::string> bytes = ReadWholeFile(file, MaxFileBytes);
    if (!bytes) {
        log("The simulator's registry file cannot be read: " + bytes.Error());
        return;
    }
    // Parsed into a store of its own, so memory_ keeps its state until Refresh sets the merged
    // tree.
    MemoryRegistryStore parsed;
    const WineRegistryRead read = ReadWineRegistry(bytes.Value(), hive.Root, parsed);
    if (!read.Usable) {
        log("The simulator's registry file " + name + " is damaged: " + read.Damage);
        return;
    }
    if (read.DamagedLines > 0) {
        log("The simulator's registry file " + name + " has " + std::to_string(read.DamagedLines) +
            " damaged line(s), skipped; the first is " + read.FirstDamage);
    }
    // The root may be absent from the parsed tree, in which case the hive stays empty.
    const auto keys = parsed.Tree().find(hive.Root);
    if (keys != parsed.Tree().end()) {
        hive.Keys = keys->second;
    }
    hive.Win64 = read.Win64;
}

// Picks the path under which a 32-bit program would see the key. In a 64-bit prefix, SOFTWARE\Foo
// of the local machine becomes SOFTWARE\Wow6432Node\Foo if that key exists, and otherwise stays as
// it is. Call it after Refresh, because it uses the hive's Win64 mark and looks into memory_.
std::string WineRegistryStore::View(std::int32_t root, const std::string& path)
{
    if (root != HkeyLocalMachine || !hives_[0].Win64) {
        return path;
    }
    std::vector<std::string> names;
    // A path that already names Wow6432Node is left alone, or the node would be inserted twice.
    // Both names are compared without regard to case.
    if (!SplitRegistryPath(path, names) || names.empty() || !EqualsNoCase(names[0], "SOFTWARE") ||
        (names.size() > 1 && EqualsNoCase(names[1], "Wow6432Node"))) {
        return path;
    }
    std::string redirected = names[0] + "\\Wow6432Node";
    for (std::size_t i = 1; i < names.size(); ++i) {
        redirected += "\\" + names[i];
    }
    // The choice is made for the whole path on each call, so one key may be redirected while its
    // neighbour, which exists only on the 64-bit side, is not.
    return memory_.OpenKey(root, redirected, KeyQueryValue) == RegSuccess ? redirected : path;
}

std::int32_t WineRegistryStore::OpenKey(std::int32_t root, const std::string& path, std::uint32_t access)
{
    Refresh();
    const std::int32_t code = memory_.OpenKey(root, View(root, path), access);
    // The denial replaces only a success: opening a missing key for writing still reports the code
    // for the missing key.
    return code == RegSuccess && (access & RegWriteAccess) != 0 ? RegAccessDenied : code;
}

// The prefix belongs to Wine, and this store never writes its files; like the other changing
// calls, this one is refused without looking at the path.
std::int32_t WineRegistryStore::CreateKey(std::int32_t, const std::string&)
{
    return RegAccessDenied;
}

std::int32_t WineRegistryStore::DeleteKey(std::int32_t, const std::string&)
{
    return RegAccessDenied;
}

// View picks one key and there is no second try per value: a value that exists only under the
// plain path is not found once the redirected key exists.
std::int32_t WineRegistryStore::QueryValue(std::int32_t root, const std::string& path, const std::string& name,
                                           RegValueData& out)
{
    Refresh();
    return memory_.QueryValue(root, View(root, path), name, out);
}

std::int32_t WineRegistryStore::SetValue(std::int32_t, const std::string&, const std::string&, const RegValueData&)
{
    return RegAccessDenied;
}

std::int32_t WineRegistryStore::DeleteValue(std::int32_t, const std::string&, const std::string&)
{
    return RegAccessDenied;
}

// The index counts within the key that View picks; subkeys of the plain and the redirected key are
// not merged. Since each call refreshes, a file that changes during an enumeration can shift the
// indexes.
std::int32_t WineRegistryStore::EnumKey(std::int32_t root, const std::string& path, std::uint32_t index,
                                        std::string& name)
{
    Refresh();
    return memory_.EnumKey(root, View(root, path), index, name);
}

std::int32_t WineRegistryStore::EnumValue(std::int32_t root, const std::string& path, std::uint32_t index,
                                          std::string& name)
{
    Refresh();
    return memory_.EnumValue(root, View(root, path), index, name);
}

// Describes the same key that EnumKey and EnumValue walk, because all three go through View.
std::int32_t WineRegistryStore::QueryInfoKey(std::int32_t root, const std::string& path, RegKeyInfo& info)
{
    Refresh();
    return memory_.QueryInfoKey(root, View(root, path), info);
}
