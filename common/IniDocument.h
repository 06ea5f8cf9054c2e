// Ini files ("[SECTION]" headers and "KEY=VALUE" lines), read and written with the rules of Windows'
// private-profile functions, which every ini file of the system was first written with:
// - sections and keys are found without regard to case (Windows-1252 case rules);
// - the first match wins: of two sections with the same name only the first is used, and of two keys with
//   the same name in it only the first;
// - blanks (spaces, tabs) around section names, key names and values are ignored, and one pair of double
//   quotes or of single quotes around a whole value is removed;
// - lines starting with ';' are comments; text before the first section belongs to no section and is not
//   read; lines without '=' are not read as keys (they stay in the file);
// - a section header is a line starting with '[' that holds a ']'; the text after the ']' is ignored;
// - ReadIniValue gives at most 749 characters of a value, and the default when the value is empty or the
//   file, section or key is missing;
// - writing replaces the value of the first matching key in place (the key keeps its spelling in the
//   file), appends a new key after the last non-blank line of the first matching section, and appends a
//   new section at the end of the file; WriteIniValue writes new key names in upper case and section
//   names as given; every line ends in CR LF, and a last line without a line end gets one;
// - every other line of the file is kept byte for byte.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Result.h"

class IniDocument {
public:
    // The largest ini file read (larger ones are refused rather than read into memory).
    static constexpr std::size_t MaxFileBytes = 16 * 1024 * 1024;
    // The longest value a read gives (Windows' reader fills a buffer of 750 characters with its NUL).
    static constexpr std::size_t MaxValueChars = 749;

    IniDocument() = default;

    // A document from the bytes of a file (Windows-1252; CR LF, LF or CR line ends).
    static IniDocument Parse(std::string_view bytes);

    // The document of a file: a missing file gives an empty document; a file that cannot be read (a
    // folder, too large, no access) gives an error, so that a later Save cannot replace what was there.
    static Result<IniDocument> Load(const std::filesystem::path& path);

    // The value of key in section (whole, blanks and one pair of quotes removed), or nothing when the
    // section or key is missing. A key present with an empty value gives an empty text.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // The value as ReadIniValue gives it: cut to MaxValueChars characters, or def when it is empty or the
    // section or key is missing.
    std::string Read(std::string_view section, std::string_view key, std::string_view def) const;

    // Sets key in section to value: the first matching key is replaced in place, else a new "key=value"
    // line is added at the end of the section, else the section is added at the end of the document.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // Removes the first matching key of section; false when there was none.
    bool Remove(std::string_view section, std::string_view key);

    // Removes the first matching section with all its lines; false when there was none.
    bool RemoveSection(std::string_view section);

    bool HasSection(std::string_view section) const;

    // Section names in file order, each name once (its first spelling), without the brackets.
    std::vector<std::string> Sections() const;

    // Key names of the first matching section in file order, each name once (its first spelling).
    std::vector<std::string> Keys(std::string_view section) const;

    // The document as file bytes, every line ending in CR LF.
    std::string Serialize() const;

    // The first thing in the document that an ini file's layout does not allow, said for the user, or
    // nothing: a NUL byte, or a line that is neither blank, a comment, a section header nor a key. Before
    // the first section a header line wholly in double quotes is allowed (the settings files the display
    // writes start with one). Reading does not depend on it: such lines are passed over as before.
    std::optional<std::string> LayoutFault() const;

    // Writes the document over path atomically (AtomicFile.h).
    Status Save(const std::filesystem::path& path, FileWriter& writer = ActiveFileWriter()) const;

private:
    friend class IniIndex;
    struct SectionSpan {
        std::size_t Header; // index of the header line
        std::size_t End;    // one past the last line of the section
    };
    std::optional<SectionSpan> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const SectionSpan& span, std::string_view key) const;

    std::vector<std::string> lines_;
};

// A document read many times (a data file of thousands of keys): the same answers as the document's Get
// and Read, each found without walking the lines. It copies what it needs; the document may go.
class IniIndex {
public:
    explicit IniIndex(const IniDocument& doc);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string Read(std::string_view section, std::string_view key, std::string_view def) const;
    bool HasSection(std::string_view section) const;

    // What the indexed document lacks of expected (the document its writer makes of what was read): the
    // first section of expected that is missing, or the first key missing from a section that is there,
    // said for the user; nothing when every section and key of expected is there.
    std::optional<std::string> FirstMissing(const IniDocument& expected) const;

private:
    // Sections and keys by their lower-case names; the first of each name counts.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

// Reads key of section from file. key is replaced by its lower-case form (callers rely on that). The
// result is the value cut to 749 characters, or def when it is empty or the file, section or key is
// missing (a file that cannot be read counts as missing).
std::string ReadIniValue(const std::string& section, std::string& key, const std::filesystem::path& file,
                         const std::string& def);

// Writes key (in upper case) = value into section of file, creating the file, section or key when
// missing, and replaces the file atomically. key is not changed. The Status says what failed (callers may
// ignore it: nothing of the old file is lost on failure).
Status WriteIniValue(std::string_view section, std::string_view key, std::string_view value,
                     const std::filesystem::path& file, FileWriter& writer = ActiveFileWriter());
