// Ini files of any content, read and written with the private-profile rules: every section and key found
// reads back, a value set reads back as set, and a document written and read again writes the same bytes.
#include "common/IniDocument.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(bytes);
    const std::vector<std::string> sections = doc.Sections();
    for (const std::string& section : sections) {
        FUZZ_CHECK(doc.HasSection(section));
        for (const std::string& key : doc.Keys(section)) {
            const std::optional<std::string> value = doc.Get(section, key);
            FUZZ_CHECK(value.has_value());
            FUZZ_CHECK(doc.Read(section, key, "default").size() <= IniDocument::MaxValueChars);
        }
    }
    const std::string written = doc.Serialize();
    FUZZ_CHECK(IniDocument::Parse(written).Serialize() == written);

    // The program's own writes: into the first section and into a new one.
    const std::string first = sections.empty() ? std::string("GENERAL") : sections.front();
    doc.Set(first, "AUTOUPDATE", "1");
    doc.Set("Fuzz", "Key", "value with = and ;");
    FUZZ_CHECK(doc.Get(first, "autoupdate") == "1");
    FUZZ_CHECK(doc.Get("fuzz", "KEY") == "value with = and ;");
    FUZZ_CHECK(IniDocument::Parse(doc.Serialize()).Get(first, "AutoUpdate") == "1");
    doc.Remove(first, "AUTOUPDATE");
    doc.RemoveSection("Fuzz");
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    return {
        "[GENERAL]\r\nAUTOUPDATE=0\r\n\r\n[LOG]\r\nDEBUG = \"1\" \r\n",
        "; comment\nloose=before\n[Theater1]\nNAME='Korea'\nNAME=second\n[ theater1 ] tail\nX=1\n",
        "[SETUPLIST]\rNUM=2\r[SETUPLIST1]\rFNAME=a.stp\rENABLED=-1\r[SETUPLIST2]\rFNAME=b.stp\rENABLED=0",
        "[A]\r\nlong=" + std::string(900, 'v') + "\r\nno equals sign\r\n[",
    };
}
