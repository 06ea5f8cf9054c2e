/*
 * Keeps an ini file as a list of raw lines and works out the meaning of a line anew, through
 * Classify, whenever it is needed. Lookups find a section's span first and then a key inside it;
 * edits change single elements of the list, which is how untouched lines survive a save. A change
 * on disk runs from Load through Set to Save, and a failed Load must stop it. IniIndex walks the
 * lines once and answers from hash maps instead, as a snapshot that does not follow later edits of
 * the document.
 */
#include "common/IniDocument.h"

#include <system_error>

#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/SaveGate.h"
#include "common/TextUtil.h"

namespace {

enum class LineKind { Other, Section, Key };

// What Classify makes of one line. Name and Value stay empty for Other, and Value stays empty for
// a section.
struct LineInfo {
    LineKind Kind = LineKind::Other;
    std::string Name;
    std::string Value;
};

// The length test keeps a value that is a single quote character whole, since its front and back
// are the same character. Only the outer pair goes: ""a"" becomes "a" with one pair left, and
// quotes that differ stay.
std::string Unquote(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Decides what a line is, in a fixed order: blank or comment, section, key, and Other for the
// rest. Parsing, lookup, editing and the index all rely on this one decision, so a change here
// changes what each of them sees.
LineInfo Classify(std::string_view line)
{
    LineInfo info;
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return info;
    }
    if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        // A "[" without a "]" is no section and goes on to the key test, so "[a=1" is a key named
        // "[a".
        if (close != std::string::npos) {
            info.Kind = LineKind::Section;
            info.Name = TrimBlanks(std::string_view(trimmed).substr(1, close - 1));
            return info;
        }
    }
    // The first "=" splits the line, so "A=b=c" is key "A" with the value "b=c". A line "=x" is a
    // key with an empty name.
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) {
        return info;
    }
    info.Kind = LineKind::Key;
    info.Name = TrimBlanks(std::string_view(trimmed).substr(0, equals));
    // Blanks are trimmed before the quotes are removed, so blanks inside the quotes stay part of
    // the value.
    info.Value = Unquote(TrimBlanks(std::string_view(trimmed).substr(equals + 1)));
    return info;
}

bool IsBlankLine(std::string_view line)
{
    return TrimBlanks(line).empty();
}

// What a private-profile read gives for a value found (or not): the default for a missing or empty
// value, else the value cut to what the reader's buffer holds.
std::string ReadRule(std::optional<std::string> value, std::string_view def)
{
    // A value written as "" is empty once its quotes are gone, so it gives the default too.
    if (!value || value->empty()) {
        return std::string(def);
    }
    if (value->size() > IniDocument::MaxValueChars) {
        value->resize(IniDocument::MaxValueChars);
    }
    return *value;
}

} // namespace

IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    std::size_t start = 0;
    // A line end at the end of the bytes adds no empty line: "a\r\n\r\nb\n" gives "a", "" and "b".
    // Serialize puts an end after each line again, so the number of lines stays the same over a
    // save.
    while (start < bytes.size()) {
        const auto end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            doc.lines_.emplace_back(bytes.substr(start));
            break;
        }
        doc.lines_.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        // CR LF is one line end; without this step each such pair would add an empty line.
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;
        }
    }
    return doc;
}

Result<IniDocument> IniDocument::Load(const std::filesystem::path& path)
{
    // A missing file is seen as missing (ReadWholeFile notes one that is there).
    NoteRead(path);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Only a file that is surely absent gives an empty document. When the status cannot be found
    // out, the type is a different one and ReadWholeFile turns it into an error.
    if (status.type() == std::filesystem::file_type::not_found) {
        return IniDocument();
    }
    auto bytes = ReadWholeFile(path, MaxFileBytes);
    if (!bytes) {
        return Result<IniDocument>::Fail(bytes.Error());
    }
    return Parse(*bytes);
}

// The span holds indices into lines_, so an insert or erase makes it out of date. The section runs
// to the next header of any name, or to the end of the document.
std::optional<IniDocument::SectionSpan> IniDocument::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LineInfo info = Classify(lines_[i]);
        if (info.Kind == LineKind::Section && EqualsNoCase(info.Name, section)) {
            std::size_t end = i + 1;
            while (end < lines_.size() && Classify(lines_[end]).Kind != LineKind::Section) {
                ++end;
            }
            return SectionSpan{i, end};
        }
    }
    return std::nullopt;
}

// The search starts after the header and stays below End, so a key of the same name in a later
// section is not found.
std::optional<std::size_t> IniDocument::FindKey(const SectionSpan& span, std::string_view key) const
{
    for (std::size_t i = span.Header + 1; i < span.End; ++i) {
        const LineInfo info = Classify(lines_[i]);
        if (info.Kind == LineKind::Key && EqualsNoCase(info.Name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    const auto span = FindSection(section);
    if (!span) {
        return std::nullopt;
    }
    const auto line = FindKey(*span, key);
    if (!line) {
        return std::nullopt;
    }
    // The value is returned at its full length; the cut to MaxValueChars and the default belong to
    // Read.
    return Classify(lines_[*line]).Value;
}

std::string IniDocument::Read(std::string_view section, std::string_view key, std::string_view def) const
{
    return ReadRule(Get(section, key), def);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // One element of lines_ stands for one line of the file. A line break inside a name or value
    // would come back from Parse as further lines, so the texts go through OneLine first.
    const std::string cleanKey = OneLine(key);
    const std::string cleanValue = OneLine(value);
    const auto span = FindSection(OneLine(section));
    if (!span) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        lines_.push_back('[' + OneLine(section) + ']');
        lines_.push_back(cleanKey + "=" + cleanValue);
        return;
    }
    if (const auto line = FindKey(*span, cleanKey)) {
        // The line is built anew from the key's spelling in the file, so blanks and quotes around
        // the old parts go: setting "y" on "  Key = 'x'" gives "Key=y".
        lines_[*line] = Classify(lines_[*line]).Name + "=" + cleanValue;
        return;
    }
    std::size_t insertAt = span->Header + 1;
    // Walks back over the blank lines that end the section, so that they stay between it and the
    // next one. With the header at 0, a key at 1, a blank line at 2 and End 3, the new key goes in
    // at 2. If all lines are blank, it goes right after the header. A comment counts as non-blank.
    for (std::size_t i = span->End; i > span->Header + 1; --i) {
        if (!IsBlankLine(lines_[i - 1])) {
            insertAt = i;
            break;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), cleanKey + "=" + cleanValue);
}

bool IniDocument::Remove(std::string_view section, std::string_view key)
{
    const auto span = FindSection(section);
    if (!span) {
        return false;
    }
    const auto line = FindKey(*span, key);
    if (!line) {
        return false;
    }
    // Only this line goes. A later key of the same name in the section, passed over until now, is
    // the one Get finds next.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

bool IniDocument::RemoveSection(std::string_view section)
{
    const auto span = FindSection(section);
    if (!span) {
        return false;
    }
    // Comments and blank lines up to the next header go with the section. A later section of the
    // same name then becomes the one that is read.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->Header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->End));
    return true;
}

bool IniDocument::HasSection(std::string_view section) const
{
    return FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        const LineInfo info = Classify(line);
        if (info.Kind != LineKind::Section) {
            continue;
        }
        // Names are compared without regard to case, so "Main" and "MAIN" are listed once. The
        // whole list is searched for each header, so the cost grows with the square of the number
        // of names.
        bool seen = false;
        for (const std::string& name : names) {
            seen = seen || EqualsNoCase(name, info.Name);
        }
        if (!seen) {
            names.push_back(info.Name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    const auto span = FindSection(section);
    if (!span) {
        return names;
    }
    // Keys of a later section with the same name are not listed, in keeping with what Get can
    // find.
    for (std::size_t i = span->Header + 1; i < span->End; ++i) {
        const LineInfo info = Classify(lines_[i]);
        if (info.Kind != LineKind::Key) {
            continue;
        }
        bool seen = false;
        for (const std::string& name : names) {
            seen = seen || EqualsNoCase(name, info.Name);
        }
        if (!seen) {
            names.push_back(info.Name);
        }
    }
    return names;
}

std::string IniDocument::Serialize() const
{
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::optional<std::string> IniDocument::LayoutFault() const
{
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        const std::string where = "line " + std::to_string(i + 1);
        // Tested before the line is classified, because a key or section line with a NUL in it
        // would otherwise pass.
        if (line.find('\0') != std::string::npos) {
            return where + " holds a NUL byte";
        }
        const LineInfo info = Classify(line);
        if (info.Kind == LineKind::Section) {
            inSection = true;
            continue;
        }
        if (info.Kind == LineKind::Key) {
            continue;
        }
        const std::string trimmed = TrimBlanks(line);
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one. Once a section has begun, a quoted line without "=" is a fault.
        const bool header = !inSection && trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"';
        if (!trimmed.empty() && trimmed.front() != ';' && !header) {
            return where + " is neither a section nor a key";
        }
    }
    return std::nullopt;
}

Status IniDocument::Save(const std::filesystem::path& path, FileWriter& writer) const
{
    return WriteFileAtomic(path, Serialize(), writer);
}

IniIndex::IniIndex(const IniDocument& doc)
{
    // The map of the section being filled, or null before the first section and inside a repeated
    // one, whose keys are skipped. The pointer stays valid while sections are added, because
    // unordered_map does not move its elements when it grows.
    std::unordered_map<std::string, std::string>* current = nullptr;
    for (const std::string& line : doc.lines_) {
        LineInfo info = Classify(line);
        if (info.Kind == LineKind::Section) {
            // A later section of a name already seen is not read, as with Get.
            auto [it, added] = sections_.try_emplace(Cp1252Lower(info.Name));
            current = added ? &it->second : nullptr;
        } else if (info.Kind == LineKind::Key && current != nullptr) {
            // try_emplace leaves an existing entry alone, so of "x=1" and "X=2" in one section the
            // value 1 stays.
            current->try_emplace(Cp1252Lower(info.Name), std::move(info.Value));
        }
    }
}

std::optional<std::string> IniIndex::Get(std::string_view section, std::string_view key) const
{
    // Names are stored in lower case, so the lookup must fold its texts with the same function.
    const auto s = sections_.find(Cp1252Lower(section));
    if (s == sections_.end()) {
        return std::nullopt;
    }
    const auto k = s->second.find(Cp1252Lower(key));
    if (k == s->second.end()) {
        return std::nullopt;
    }
    return k->second;
}

std::string IniIndex::Read(std::string_view section, std::string_view key, std::string_view def) const
{
    return ReadRule(Get(section, key), def);
}

bool IniIndex::HasSection(std::string_view section) const
{
    return sections_.find(Cp1252Lower(section)) != sections_.end();
}

std::optional<std::string> IniIndex::FirstMissing(const IniDocument& expected) const
{
    std::optional<std::string> section;
    // Only presence is compared, not values. Lines of expected before its first section are passed
    // over, as section is still unset there.
    for (const std::string& line : expected.lines_) {
        const LineInfo info = Classify(line);
        if (info.Kind == LineKind::Section) {
            if (!HasSection(info.Name)) {
                return "the section [" + info.Name + "] is missing";
            }
            section = info.Name;
        } else if (info.Kind == LineKind::Key && section && !Get(*section, info.Name)) {
            return "the key " + info.Name + " of [" + *section + "] is missing";
        }
    }
    return std::nullopt;
}

std::string ReadIniValue(const std::string& section, std::string& key, const std::filesystem::path& file,
                         const std::string& def)
{
    // Done before the file is loaded, so the caller's key is changed even when the default is
    // returned.
    key = Cp1252Lower(key);
    const auto doc = IniDocument::Load(file);
    if (!doc) {
        return def;
    }
    return doc->Read(section, key, def);
}

Status WriteIniValue(std::string_view section, std::string_view key, std::string_view value,
                     const std::filesystem::path& file, FileWriter& writer)
{
    auto doc = IniDocument::Load(file);
    // Stopping here keeps a file that exists but could not be read from being replaced by one
    // holding just the new key.
    if (!doc) {
        return Status::Fail(doc.Error());
    }
    // Upper case shows only in a new key: writing "volume" over "Volume=3" keeps "Volume", while a
    // section without it gets "VOLUME=".
    doc.Value().Set(section, Cp1252Upper(key), value);
    return doc->Save(file, writer);
}
