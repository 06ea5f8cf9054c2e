/*
 * Loads the main ini file and one ini file per theater into the settings records, and writes them
 * back. The Visit templates list the keys once and run with either a Reader, which fills the
 * fields, or a Writer, which puts them into a document. After a load, the file is compared with
 * what the Writer would make of the values read, which finds missing sections and keys. A value
 * that does not fit its field fails the whole load, while a mere layout fault is listed as damage
 * and the load goes on.
 */
#include "display/base/SettingsFiles.h"

#include "common/AtomicFile.h"
#include "common/DamagedFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/NumberText.h"
#include "display/base/TheaterFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// Private-profile reads give at most this many characters of a value.
constexpr std::size_t MaxValueChars = 749;
// Counts above these are damaged files rather than lists to allocate.
constexpr std::int32_t MaxTheaters = 10000;
constexpr std::int32_t MaxBullseyes = 10000;

// How a number's text is read: the plain leading-number parse with a full stop only, or ParseNumber,
// which also takes a comma as the decimal separator.
enum class Parse { Dot, Comma };

// The first line of a built file; both Build functions parse it into a fresh document and then set
// their keys in that.
std::string HeaderLine(const char* what)
{
    return "\"Kestrav v" + std::to_string(KestravVersionMajor) + "." + std::to_string(KestravVersionMinor) + " " +
           what + " INI File\"\r\n";
}

// Reads keys of one document with the program's reading rules; the first value that does not fit its
// field marks the load as failed.
class Reader {
public:
    // Only a reference is kept, so the document must outlive the reader.
    explicit Reader(const IniDocument& doc) : doc_(doc) {}

    // The section stays in force for all later reads until the next call, so it has to be set
    // before the first key.
    void Section(std::string_view section) { section_ = section; }

    std::string Raw(std::string_view key, std::string_view def) const
    {
        // A missing key and an empty value are treated alike: both give the default. The cut to
        // 749 characters applies to the stored value, not to the default.
        std::string value = doc_.Get(section_, key).value_or(std::string());
        if (value.size() > MaxValueChars) {
            value.resize(MaxValueChars);
        }
        return value.empty() ? std::string(def) : value;
    }

    // Only the exact text "1" is true; "true" or "01" reads as false.
    void Bool(std::string_view key, bool& out, std::string_view def) { out = Raw(key, def) == "1"; }
    void Text(std::string_view key, std::string& out, std::string_view def) { out = Raw(key, def); }

    // The text is read as a real number, rounded half to even and only then checked against the
    // range of the field's type. "2.5" gives 2 and "3.5" gives 4, while "40000" for a 16-bit
    // signed field marks the load as failed and leaves the field as it was. The negated test also
    // refuses a NaN.
    template <typename Int> void Whole(std::string_view key, Int& out, std::string_view def, Parse parse = Parse::Dot)
    {
        const double value = RoundHalfEven(Number(key, def, parse));
        if (!(value >= static_cast<double>(std::numeric_limits<Int>::min()) &&
              value <= static_cast<double>(std::numeric_limits<Int>::max()))) {
            Fail(key);
            return;
        }
        out = static_cast<Int>(value);
    }

    // The unnamed last parameter takes the Writer's number pattern, so that one call in a Visit
    // template compiles for both classes. No range is checked here: any number the parse gives is
    // stored.
    void Real(std::string_view key, double& out, std::string_view def, Parse parse, std::string_view = {})
    {
        out = Number(key, def, parse);
    }

    void Single(std::string_view key, float& out, std::string_view def, Parse parse, std::string_view = {})
    {
        const double value = Number(key, def, parse);
        // Checked before the cast, because converting a double beyond the float range is undefined
        // behaviour.
        if (!(std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            Fail(key);
            return;
        }
        out = static_cast<float>(value);
    }

    bool Failed() const { return failed_; }
    const std::string& Detail() const { return detail_; }
    void Fail(std::string_view key)
    {
        // The first failure is kept and later ones are ignored, so callers may read many keys and
        // test Failed once at the end. A bad port gives "[OPTIONS] CONNPORT does not fit its
        // field".
        if (!failed_) {
            failed_ = true;
            detail_ = "[" + section_ + "] " + std::string(key) + " does not fit its field";
        }
    }

private:
    double Number(std::string_view key, std::string_view def, Parse parse) const
    {
        // The default takes the same path as a stored value, so it is given as text and parsed and
        // rounded by the same rules.
        std::string text = Raw(key, def);
        return parse == Parse::Comma ? ParseNumber(text) : ParseLeadingNumber(text);
    }

    const IniDocument& doc_;
    std::string section_;
    bool failed_ = false;
    std::string detail_;
};

// Writes keys into a document with the program's written forms.
class Writer {
public:
    // The methods match those of Reader in name and argument order. Defaults and parse modes are
    // accepted but not used, since every value is written out, even one equal to its default.
    explicit Writer(IniDocument& doc) : doc_(doc) {}

    void Section(std::string_view section) { section_ = section; }

    void Bool(std::string_view key, const bool& value, std::string_view = {}) { Put(key, value ? "1" : "0"); }

    // A value holding a line end would start a new line in the file: line ends become blanks.
    void Text(std::string_view key, const std::string& value, std::string_view = {})
    {
        // The line ends are replaced in a copy; the value in the record keeps them.
        std::string clean = value;
        for (char& c : clean) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        Put(key, clean);
    }

    template <typename Int> void Whole(std::string_view key, const Int& value, std::string_view = {}, Parse = {})
    {
        Put(key, std::to_string(value));
    }

    // The pattern sets how many decimals reach the file, so a value with more decimals than that
    // does not read back exactly.
    void Real(std::string_view key, const double& value, std::string_view, Parse, std::string_view pattern)
    {
        Put(key, FormatNumberDot(value, pattern));
    }

    void Single(std::string_view key, const float& value, std::string_view, Parse, std::string_view pattern)
    {
        Put(key, FormatNumberDot(static_cast<double>(value), pattern));
    }

private:
    void Put(std::string_view key, std::string_view value) { doc_.Set(section_, key, value); }

    IniDocument& doc_;
    std::string section_;
};

// S is deduced as a const type when the Writer runs over const settings, so one body serves both
// directions. The prefix "BULLFORM" gives the keys "BULLFORMX", "BULLFORMY", "BULLFORMMIN",
// "BULLFORMHID" and "BULLFORMTR".
template <typename V, typename S> void VisitToolWindow(V& v, const std::string& prefix, S& state)
{
    v.Whole(prefix + "X", state.X, "");
    v.Whole(prefix + "Y", state.Y, "");
    v.Bool(prefix + "MIN", state.Minimized, "1");
    v.Bool(prefix + "HID", state.Hidden, "0");
    v.Whole(prefix + "TR", state.Transparency, "255");
}

// The two defaults that differ from font to font; the other font keys have the same default for
// all of them.
struct FontDefaults {
    const char* Bold;
    const char* Name;
};

// The six keys of a font; the TACAN label font carries its label position between SIZE and STRIKE.
template <typename V, typename F, typename P>
void VisitFont(V& v, const std::string& prefix, F& font, FontDefaults defaults, P* position)
{
    v.Bool(prefix + "_BOLD", font.Bold, defaults.Bold);
    v.Bool(prefix + "_ITALIC", font.Italic, "0");
    v.Text(prefix + "_NAME", font.Name, defaults.Name);
    v.Single(prefix + "_SIZE", font.Size, "10", Parse::Comma, "0.00");
    if (position != nullptr) {
        // This key does not use the prefix, so only one font may pass a position; a second would
        // read and write the same key.
        v.Whole("TACAN_LABEL_POSITION", *position, "0");
    }
    v.Bool(prefix + "_STRIKE", font.Strikethru, "0");
    v.Bool(prefix + "_UNDER", font.Underline, "0");
}

// [OPTIONS] in the order the keys stand in the file.
template <typename V, typename R> void VisitOptions(V& v, R& s)
{
    v.Section("OPTIONS");
    v.Whole("CONNPORT", s.ConnPort, "5556");
    VisitToolWindow(v, "BULLFORM", s.BullFormState);
    VisitToolWindow(v, "FREQFORM", s.FreqFormState);
    VisitToolWindow(v, "CLIENTSFORM", s.ClientsFormState);
    VisitToolWindow(v, "CURSORFORM", s.CursorFormState);
    VisitToolWindow(v, "VIEWFORM", s.ViewFormState);
    VisitToolWindow(v, "AREASFORM", s.AreasFormState);
    VisitToolWindow(v, "RECFORM", s.RecFormState);
    VisitToolWindow(v, "MINIMAPFORM", s.MiniMapFormState);
    v.Bool("BULLSEYEVISIBLE", s.BullseyeVisible, "1");
    v.Bool("REALLABELSVISIBLE", s.RealLabelsVisible, "1");
    v.Bool("AILABELSVISIBLE", s.AILabelsVisible, "1");
    v.Bool("REALVISIBLE", s.RealVisible, "1");
    v.Bool("AIVISIBLE", s.AIVisible, "1");
    v.Whole("AICOLOR", s.AIColor, "255");
    v.Whole("AICOLOR_FRIENDS", s.AIColorFriends, "16711680");
    v.Whole("GRID_PRIM_COLOR", s.GridPrimColor, "0");
    v.Whole("GRID_SEC_COLOR", s.GridSecColor, "14737632");
    v.Whole("CURSOR_COLOR", s.CursorColor, "16711935");
    // The key text must stay exactly as it is: with another spelling, the colour stored in
    // existing files would not be found and the default would be taken.
    v.Whole("CURSOR_TEXT_COOR", s.CursorTextColor, "16711680");
    v.Whole("BULLSEYE_COLOR", s.BullseyeColor, "16711680");
    v.Bool("SHOWGRID", s.ShowGrid, "1");
    v.Bool("SHOWGRID_SEC", s.ShowGridSec, "1");
    v.Bool("AUTOFRIENDS", s.AutoFriends, "1");
    v.Bool("SHOWAINAMES", s.ShowAINames, "1");
    v.Bool("SHOWHISTORY", s.ShowHistory, "1");
    v.Bool("SHOWAREANAMES", s.ShowAreaNames, "1");
    v.Whole("MINIMAPSCALE", s.MiniMapScale, "5");
    v.Whole("REFRESHRATE", s.RefreshRate, "10");
    v.Bool("STATICCURSOR", s.StaticCursor, "0");
    v.Bool("MAP_AUTOFOCUS", s.MapAutofocus, "1");
    // Written with a full stop whatever the locale, and read with either separator, so that a value
    // reads back equal.
    v.Real("AIRF_ILS_DIST", s.AirfIlsDist, "10", Parse::Comma, "0.00000");
    v.Real("AIRF_ILS_ANGLE", s.AirfIlsAngle, "5", Parse::Comma, "0.00");
    v.Real("AIRF_ILS_TAIL_ANGLE", s.AirfIlsTailAngle, "60", Parse::Comma, "0.00");
    v.Whole("AIRF_TACAN_COL", s.AirfTacanCol, "0");
    v.Whole("AIRF_TACAN_ICO", s.AirfTacanIco, "20");
    v.Whole("AIRF_TACAN_RANGE_COL", s.AirfTacanRangeCol, "0");
    // One key per array element, numbered from 0: "AIRF_ILS_COL_0", "AIRF_ILS_COL_1" and so on.
    // The array's size decides how many are expected in the file.
    for (std::size_t i = 0; i < s.AirfIlsCol.size(); ++i) {
        v.Whole("AIRF_ILS_COL_" + std::to_string(i), s.AirfIlsCol[i], "0");
    }
    v.Bool("DRAW_ILS_LABELS", s.DrawIlsLabels, "1");
    v.Bool("DRAW_ILS_LABELS_BOXED", s.DrawIlsLabelsBoxed, "1");
    // The cast gives the template a pointer type to deduce P from, which a bare nullptr cannot do.
    VisitFont(v, "ILS_LABEL_FONT", s.IlsLabelFont, {"0", "Verdana"}, static_cast<std::uint8_t*>(nullptr));
    v.Whole("ILS_LABEL_COLOR", s.IlsLabelColor, "0", Parse::Comma);
    v.Bool("DRAW_TACAN_LABELS", s.DrawTacanLabels, "1");
    v.Bool("DRAW_TACAN_ICON_VISIBLE", s.DrawTacanIconVisible, "1");
    v.Bool("DRAW_TACAN_RANGE_VISIBLE", s.DrawTacanRangeVisible, "1");
    v.Bool("DRAW_TACAN_LABELS_BOXED", s.DrawTacanLabelsBoxed, "1");
    VisitFont(v, "TACAN_LABEL_FONT", s.TacanLabelFont, {"0", "Verdana"}, &s.TacanLabelPosition);
    v.Whole("TACAN_LABEL_COLOR", s.TacanLabelColor, "0", Parse::Comma);
    v.Bool("AIRF_SHOW_ALL_ILS", s.AirfShowAllIls, "1");
    VisitFont(v, "CURSOR_FONT", s.CursorFont, {"1", "OCR A Extended"}, static_cast<std::uint8_t*>(nullptr));
    VisitFont(v, "AREAS_TITLE_FONT", s.AreaNameFont, {"0", "Verdana"}, static_cast<std::uint8_t*>(nullptr));
}

// These fields lie in DisplaySettings itself and not in its Settings record, so this takes another
// object than VisitOptions. The pattern "0" writes the positions without decimals.
template <typename V, typename D> void VisitLastPositions(V& v, D& d)
{
    v.Section("FRMLASTPOS");
    v.Real("AREADETAILLISTLEFT", d.AreaDetailListLeft, "", Parse::Dot, "0");
    v.Real("AREADETAILLISTTOP", d.AreaDetailListTop, "", Parse::Dot, "0");
    v.Real("AREADETAILLEFT", d.AreaDetailLeft, "", Parse::Dot, "0");
    v.Real("AREADETAILTOP", d.AreaDetailTop, "", Parse::Dot, "0");
    v.Real("AREAPOINTLEFT", d.AreaPointLeft, "", Parse::Dot, "0");
    v.Real("AREAPOINTTOP", d.AreaPointTop, "", Parse::Dot, "0");
    v.Real("AREAPOINTFPLEFT", d.AreaPointFpLeft, "", Parse::Dot, "0");
    v.Real("AREAPOINTFPTOP", d.AreaPointFpTop, "", Parse::Dot, "0");
}

// The number of bullseyes is passed apart from the record because the list itself holds it. The
// Reader puts it into a local that the caller checks before sizing the list; the Writer gets it
// from the list's count.
template <typename V, typename T> void VisitTheaterHead(V& v, T& t, std::int32_t& bullseyes)
{
    v.Section("MAP");
    v.Text("NAME", t.Name, "");
    v.Text("DISPLNAME", t.DisplayName, "");
    v.Text("PIC", t.Picture, "");
    v.Real("SIZE", t.Size, "", Parse::Comma, "0");
    v.Whole("BULLSEYES", bullseyes, "", Parse::Comma);
    v.Whole("CURRENTBULL", t.CurrentBull, "", Parse::Comma);
    v.Real("PICSIZE", t.PicSize, "", Parse::Dot, "0");
    v.Real("COORDLAT", t.Lat0, "", Parse::Comma, "0.00000000");
    v.Real("COORDLONG", t.Lon0, "", Parse::Comma, "0.00000000");
}

// Sections are numbered from 1 like the list, so the first bullseye is in "BULLS1".
template <typename V, typename B> void VisitBullseye(V& v, std::size_t j, B& b)
{
    v.Section("BULLS" + std::to_string(j));
    v.Text("NAME", b.Name, "");
    v.Real("X", b.X, "", Parse::Comma, "0");
    v.Real("Y", b.Y, "", Parse::Comma, "0");
}

// What a document lacks of what its writer makes of the values read from it, or a line or byte that no
// ini file holds; empty when it reads cleanly.
std::string LayoutFault(const IniDocument& doc, const std::string& written)
{
    if (std::optional<std::string> fault = doc.LayoutFault()) {
        return *fault;
    }
    // The expected keys are not listed anywhere; they come from the values just read. If NUM is 2
    // and the file has no section for the second entry, the written form still holds "CONNLIST2",
    // and that is reported as missing.
    return IniIndex(doc).FirstMissing(IniDocument::Parse(written)).value_or(std::string());
}

std::string InFile(const std::filesystem::path& file, const std::string& detail)
{
    return "In \"" + FromFsPath(file) + "\", " + detail + ".";
}

// Reads one theater's ini file; false (with the reader's detail) when it fails. A file that was read
// but not cleanly is added to damaged.
bool LoadTheater(const std::filesystem::path& appPath, TheaterRecord& theater, std::string& detail,
                 std::vector<FileFault>& damaged)
{
    // A name that InFolder refuses is no failure here: the document stays empty and the theater
    // takes the default values. SaveSettings reports such a name when it comes to write the file.
    const auto path = TheaterFiles::InFolder(appPath, theater.IniFile);
    IniDocument doc;
    bool exists = false;
    if (path) {
        auto loaded = IniDocument::Load(*path);
        if (!loaded) {
            detail = loaded.Error();
            return false;
        }
        doc = std::move(loaded.Value());
        std::error_code ec;
        // Asked separately so that a theater without a file is not listed as damaged: there would
        // be no bytes to keep.
        exists = std::filesystem::is_regular_file(*path, ec);
    }
    const std::filesystem::path shown = path.value_or(TheaterFiles::Folder(appPath) / ToFsPath(theater.IniFile));
    Reader r(doc);
    std::int32_t count = 0;
    VisitTheaterHead(r, theater, count);
    // The count is checked before Resize, so that a damaged number cannot ask for a huge list. The
    // reader is still in section MAP here, so the message names "[MAP] BULLSEYES".
    if (!r.Failed() && (count < 0 || count > MaxBullseyes)) {
        r.Fail("BULLSEYES");
    }
    if (r.Failed()) {
        detail = InFile(shown, r.Detail());
        return false;
    }
    theater.Bullseyes.Clear();
    theater.Bullseyes.Resize(static_cast<std::size_t>(count));
    for (std::size_t j = 1; j <= theater.Bullseyes.Count(); ++j) {
        VisitBullseye(r, j, theater.Bullseyes[j]);
    }
    if (r.Failed()) {
        detail = InFile(shown, r.Detail());
        return false;
    }
    // Two MAP entries may name the same ini file; it is listed once, so the user is not told twice
    // about one file.
    const bool listed = std::any_of(damaged.begin(), damaged.end(), [&](const FileFault& f) { return f.File == path; });
    if (exists && !listed) {
        // This needs the complete record, bullseyes included, since the expected layout is built
        // from it.
        if (std::string fault = LayoutFault(doc, BuildTheaterSettingsFile(theater)); !fault.empty()) {
            damaged.push_back({*path, std::move(fault)});
        }
    }
    return true;
}

} // namespace

SettingsLoad LoadSettings(const std::filesystem::path& appPath)
{
    SettingsLoad result;
    const std::filesystem::path file = appPath / MainSettingsFileName;
    // Any failure also drops the damaged files found so far, so a failed result carries only its
    // reason.
    auto fail = [&result](std::string detail) {
        result.What = SettingsLoad::Outcome::Failed;
        result.Detail = std::move(detail);
        result.Damaged.clear();
        return result;
    };
    auto loaded = IniDocument::Load(file);
    if (!loaded) {
        return fail(loaded.Error());
    }
    const IniDocument& doc = loaded.Value();
    DisplaySettings& d = result.Values;
    SettingsRecord& s = d.Settings;
    Reader r(doc);

    r.Section("DEBUG");
    r.Bool("LOG", d.DebugLogEnabled, "0");
    r.Section("MAPS");
    std::int32_t total = 0;
    r.Whole("TOTALMAPS", total, "0");
    // TOTALMAPS has to be valid before it sizes the list, so failure is tested here and not only
    // at the end.
    if (r.Failed()) {
        return fail(InFile(file, r.Detail()));
    }
    if (total < 1) {
        // A file that is not an ini file at all (garbage, a binary) is said as such, not as a program
        // folder without theaters.
        if (std::optional<std::string> fault = doc.LayoutFault()) {
            return fail(InFile(file, *fault));
        }
        // The options have not been read at this point; of the values in the result, only the
        // debug log switch comes from the file.
        result.What = SettingsLoad::Outcome::NoTheaters;
        return result;
    }
    // Tested before Resize, so a damaged count does not lead to a huge allocation.
    if (total > MaxTheaters) {
        return fail(InFile(file, "[MAPS] TOTALMAPS is too large"));
    }
    s.Maps.Resize(static_cast<std::size_t>(total));
    for (std::size_t i = 1; i <= s.Maps.Count(); ++i) {
        r.Section("MAPS");
        r.Text("MAP" + std::to_string(i), s.Maps[i].IniFile, "");
        std::string detail;
        // Each theater file is read by a Reader of its own, so the section and failure state of r
        // are untouched. One theater that fails ends the whole load.
        if (!LoadTheater(appPath, s.Maps[i], detail, result.Damaged)) {
            return fail(detail);
        }
    }
    r.Section("MAPS");
    r.Whole("CURRENTMAP", s.CurrentMap, "");
    VisitOptions(r, s);
    VisitLastPositions(r, d);
    r.Section("CONNLIST");
    // The 16-bit type is also the upper limit: Whole refuses a count above 32767, so only negative
    // counts need a test of their own.
    std::int16_t entries = 0;
    r.Whole("NUM", entries, "0");
    // Because a failure is kept, this one test also covers CURRENTMAP, the options and the window
    // positions read above.
    if (r.Failed()) {
        return fail(InFile(file, r.Detail()));
    }
    if (entries < 0) {
        return fail(InFile(file, "[CONNLIST] NUM is negative"));
    }
    d.Phonebook.Resize(static_cast<std::size_t>(entries));
    for (std::size_t i = 1; i <= d.Phonebook.Count(); ++i) {
        r.Section("CONNLIST" + std::to_string(i));
        r.Text("NAME", d.Phonebook[i].Name, "");
        r.Text("IP", d.Phonebook[i].IP, "");
    }
    r.Section("SHORTCUTS");
    for (int i = 0; i < ShortcutCount; ++i) {
        // Each key has its own default, turned into text because Whole parses defaults as it
        // parses stored values.
        r.Whole("KEY" + std::to_string(i), s.ShortcutCodes[static_cast<std::size_t>(i)],
                std::to_string(DefaultShortcutKey(i)));
    }
    r.Section("IVC_WINDOW_NAME");
    r.Text("NAME", d.IvcWindowName, "");
    if (d.IvcWindowName.empty()) {
        d.IvcWindowName = "IVC Client";
    }
    // Catches a shortcut code that does not fit, the only kind of value read since the last test
    // that can fail.
    if (r.Failed()) {
        return fail(InFile(file, r.Detail()));
    }
    // This comes last because the expected file is built from all the values read, the phonebook
    // entries and theater names among them.
    if (std::string fault = LayoutFault(doc, BuildMainSettingsFile(d)); !fault.empty()) {
        // The main file first: the user meets it first in the list.
        result.Damaged.insert(result.Damaged.begin(), FileFault{file, std::move(fault)});
    }
    return result;
}

std::string BuildMainSettingsFile(const DisplaySettings& values)
{
    // The file is built from nothing but the header and the values, so a key or section that the
    // program does not know is not carried over from the old file.
    IniDocument doc = IniDocument::Parse(HeaderLine("Main"));
    Writer w(doc);
    const SettingsRecord& s = values.Settings;
    w.Section("DEBUG");
    w.Bool("LOG", values.DebugLogEnabled);
    w.Section("MAPS");
    w.Whole("TOTALMAPS", s.Maps.Count());
    for (std::size_t i = 1; i <= s.Maps.Count(); ++i) {
        w.Text("MAP" + std::to_string(i), s.Maps[i].IniFile);
    }
    w.Whole("CURRENTMAP", s.CurrentMap);
    VisitOptions(w, s);
    VisitLastPositions(w, values);
    w.Section("CONNLIST");
    w.Whole("NUM", values.Phonebook.Count());
    for (std::size_t i = 1; i <= values.Phonebook.Count(); ++i) {
        w.Section("CONNLIST" + std::to_string(i));
        w.Text("NAME", values.Phonebook[i].Name);
        w.Text("IP", values.Phonebook[i].IP);
    }
    w.Section("SHORTCUTS");
    for (std::size_t i = 0; i < s.ShortcutCodes.size(); ++i) {
        w.Whole("KEY" + std::to_string(i), s.ShortcutCodes[i]);
    }
    w.Section("IVC_WINDOW_NAME");
    w.Text("NAME", values.IvcWindowName);
    return doc.Serialize();
}

std::string BuildTheaterSettingsFile(const TheaterRecord& theater)
{
    IniDocument doc = IniDocument::Parse(HeaderLine("Theater"));
    Writer w(doc);
    // A named variable, because VisitTheaterHead takes the count by non-const reference; the
    // Writer does not change it.
    auto count = static_cast<std::int32_t>(theater.Bullseyes.Count());
    VisitTheaterHead(w, theater, count);
    for (std::size_t j = 1; j <= theater.Bullseyes.Count(); ++j) {
        VisitBullseye(w, j, theater.Bullseyes[j]);
    }
    return doc.Serialize();
}

// A failed write does not stop the others: each error is noted, and the status joins them with
// line ends. Files in keep are passed over without an error, since their old bytes exist nowhere
// else.
Status SaveSettings(const std::filesystem::path& appPath, const DisplaySettings& values,
                    const std::vector<std::filesystem::path>& keep)
{
    std::string errors;
    auto note = [&errors](const std::string& message) { errors += errors.empty() ? message : "\n" + message; };
    auto kept = [&keep](const std::filesystem::path& file) {
        // The paths are compared as they are spelled and not looked up on disk, so the entries of
        // keep must be formed from the same appPath as here.
        return std::find(keep.begin(), keep.end(), file) != keep.end();
    };
    const std::filesystem::path main = appPath / MainSettingsFileName;
    if (kept(main)) {
        // Told when it was read: it did not read cleanly and no copy of it could be made.
    } else if (Status s = WriteFileAtomic(main, BuildMainSettingsFile(values)); !s) {
        note(s.Error());
    }
    const auto& maps = values.Settings.Maps;
    if (!maps.Empty()) {
        std::error_code ec;
        // The error code keeps a failure from throwing. It is not reported here; the writes below
        // give their own errors.
        std::filesystem::create_directories(TheaterFiles::Folder(appPath), ec);
    }
    for (const TheaterRecord& theater : maps) {
        const auto path = TheaterFiles::InFolder(appPath, theater.IniFile);
        if (!path) {
            note("The theater settings file name \"" + theater.IniFile + "\" is not a plain file name.");
            continue;
        }
        if (kept(*path)) {
            continue;
        }
        if (Status s = WriteFileAtomic(*path, BuildTheaterSettingsFile(theater)); !s) {
            note(s.Error());
        }
    }
    return errors.empty() ? Status() : Status::Fail(errors);
}

// Changes only the phonebook in the file as it stands on disk. Other settings changed in memory
// are not saved by this, unlike with SaveSettings, which writes everything.
Status SaveConnectionList(const std::filesystem::path& appPath, const OneBasedList<PhonebookEntry>& phonebook,
                          const std::vector<std::filesystem::path>& keep)
{
    const auto file = appPath / MainSettingsFileName;
    if (std::find(keep.begin(), keep.end(), file) != keep.end()) {
        // A protected file counts as success: nothing is written, and the user was told at start.
        return Status();
    }
    auto loaded = IniDocument::Load(file);
    if (!loaded) {
        return Status::Fail(loaded.Error());
    }
    IniDocument& doc = loaded.Value();
    Writer w(doc);
    w.Section("CONNLIST");
    w.Whole("NUM", phonebook.Count());
    // When the list has become shorter, sections of the old entries above NUM stay in the file.
    // LoadSettings reads only the entries 1 to NUM, so they do not come back.
    for (std::size_t i = 1; i <= phonebook.Count(); ++i) {
        w.Section("CONNLIST" + std::to_string(i));
        w.Text("NAME", phonebook[i].Name);
        w.Text("IP", phonebook[i].IP);
    }
    return doc.Save(file);
}

// Gives the sum of what the two removals return, one for the theater folder and one for the main
// settings file.
int RemoveDisplaySaveLeftovers(const std::filesystem::path& appPath)
{
    // In the program folder only the leftovers of "Kestrav.ini": the server and the updater save their
    // own files there, and one of them may be in the middle of a save.
    return RemoveSaveLeftovers(TheaterFiles::Folder(appPath)) + RemoveSaveLeftoversOf(appPath / MainSettingsFileName);
}
