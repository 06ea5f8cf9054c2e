/*
 * Turns folder and group lists into one byte string and back again, for three layouts that differ
 * in a few places. Encoding walks the records depth first: header, groups with their areas, lines
 * and points, then folders. Decoding picks a layout by the header text and runs one reader over
 * the rest in the same order, so each Put function and its reading counterpart must change
 * together. The reader's failure state is shared by all steps: loops stop on it, and the finished
 * result is dropped if it is set. Folder indexes can be checked only at the end, because the
 * folders follow the groups that name them.
 */
#include "display/areas/AreaFileCodec.h"

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Passed down through writer and reader so that both share one walk over the records. Encode is
// called with FileV3 and Exchange; FileV2 comes up in reading alone.
enum class Layout {
    FileV3,   // the areas file: points, then the waypoint altitude font
    Exchange, // the exchange file: the font, then the points
    FileV2,   // the older areas file: no font, no altitudes, a 64-bit text font size
};

// ---- Writing ----

void PutText(ByteWriter& out, std::string_view text)
{
    // Cut by bytes, so a text of 130 bytes loses its last 30. The cut also keeps the padding
    // length in the next step from wrapping below zero. No length or terminator is written: a text
    // of exactly 100 bytes has no padding at all.
    const std::string_view cut = text.substr(0, std::min(text.size(), AreaTextSize));
    out.Bytes(cut);
    out.Bytes(std::string(AreaTextSize - cut.size(), ' '));
}

void PutFlag(ByteWriter& out, bool value)
{
    out.I16(ToFlag(value));
}

void PutCount(ByteWriter& out, std::size_t count)
{
    out.I32(static_cast<std::int32_t>(count));
}

// Bold, italic, name, size, strikethrough, underline: not the record's order.
void PutFont(ByteWriter& out, const FontSpec& font)
{
    PutFlag(out, font.Bold);
    PutFlag(out, font.Italic);
    PutText(out, font.Name);
    out.F32(font.Size);
    PutFlag(out, font.Strikethru);
    PutFlag(out, font.Underline);
}

void PutPoints(ByteWriter& out, const AreaRecord& area)
{
    PutCount(out, area.FlightPlanPoints.Count());
    for (const FlightPlanPoint& p : area.FlightPlanPoints) {
        out.I16(p.PointType);
        out.F64(p.X);
        out.F64(p.Y);
        out.F64(p.Alt);
    }
}

void PutArea(ByteWriter& out, const AreaRecord& area, Layout layout)
{
    // Without the elements of its two lists an area takes 506 bytes: 100 for the name, 4 for each
    // of two counts, 112 for each of two fonts, 100 for the text and 74 for the numbers and flags,
    // bounds included. AreaFixedSize must follow any field added or removed here.
    PutText(out, area.Name);
    PutCount(out, area.Lines.Count());
    for (const AreaLine& line : area.Lines) {
        out.F64(line.X1);
        out.F64(line.Y1);
        out.F64(line.X2);
        out.F64(line.Y2);
    }
    if (layout == Layout::Exchange) {
        PutFont(out, area.WaypointAltFont);
        PutPoints(out, area);
    } else {
        PutPoints(out, area);
        PutFont(out, area.WaypointAltFont);
    }
    out.F64(area.X);
    out.F64(area.Y);
    out.I16(area.Reserved1);
    PutFlag(out, area.ShowWaypointAlt);
    out.I32(area.Color);
    out.I16(area.IconIndex);
    out.F64(area.Radius);
    out.I16(area.Kind);
    // Written as the raw 16-bit number, not through PutFlag, so a value other than 0 and -1
    // survives a round trip. The group and folder Visible fields are handled the same way.
    out.I16(area.Visible);
    out.I16(area.Reserved2);
    out.I16(area.Reserved3);
    PutText(out, area.Text);
    PutFont(out, area.TextFont);
    // MinX, MaxX, MinY, MaxY: not the record's order.
    out.F64(area.Bounds.MinX);
    out.F64(area.Bounds.MaxX);
    out.F64(area.Bounds.MinY);
    out.F64(area.Bounds.MaxY);
}

std::string Encode(std::string_view header, const OneBasedList<AreaFolder>& folders,
                   const OneBasedList<AreaGroup>& groups, Layout layout)
{
    ByteWriter out;
    PutText(out, header);
    PutCount(out, groups.Count());
    for (const AreaGroup& group : groups) {
        PutText(out, group.Name);
        out.I16(group.Visible);
        PutCount(out, group.Areas.Count());
        for (const AreaRecord& area : group.Areas) {
            PutArea(out, area, layout);
        }
        // Stands after the group's areas, so the reader learns a group's folder only once all of
        // its areas are read.
        out.I32(group.FolderIndex);
    }
    // Written even when there are no folders: with both lists empty the file is 100 + 4 + 4 = 108
    // bytes, the EmptyAreasFileSize.
    PutCount(out, folders.Count());
    for (const AreaFolder& folder : folders) {
        PutText(out, folder.Name);
        out.I16(folder.Visible);
    }
    return out.Text();
}

// ---- Reading ----

class AreaReader {
public:
    AreaReader(std::string_view bytes, Layout layout) : in_(bytes), layout_(layout) {}

    ByteReader& In() { return in_; }

    std::string Text() { return Trim(in_.Bytes(AreaTextSize)); }
    // Accepts any nonzero number as true, though PutFlag writes just the two values of ToFlag.
    bool Flag() { return in_.I16() != 0; }

    // A list's count, checked before anything is made for it.
    std::size_t Count(std::size_t elementSize, const char* what)
    {
        // Returns 0 on every failure, so a caller can size its list with the result without
        // testing for an error first. elementSize is the least an element can take, its own lists
        // being empty: three areas of version 3 need at least 3 * 506 = 1518 bytes.
        const std::int32_t count = in_.I32();
        if (in_.Failed()) {
            return 0;
        }
        // Must come before the cast to unsigned below, which would turn -1 into a huge count and
        // lose the number for the message.
        if (count < 0) {
            in_.Fail(std::string(what) + " " + std::to_string(count) + " is negative");
            return 0;
        }
        return in_.CheckCount(static_cast<std::uint64_t>(count), elementSize, AreaListCap, what)
                   ? static_cast<std::size_t>(count)
                   : 0;
    }

    FontSpec Font()
    {
        // One statement per field fixes the order of the reads; as arguments of a single call they
        // could be evaluated in any order.
        FontSpec font;
        font.Bold = Flag();
        font.Italic = Flag();
        font.Name = Text();
        font.Size = in_.F32();
        font.Strikethru = Flag();
        font.Underline = Flag();
        return font;
    }

    void Points(AreaRecord& area)
    {
        const bool v2 = layout_ == Layout::FileV2;
        const std::size_t count = Count(v2 ? FlightPlanPointSizeV2 : FlightPlanPointSize, "point count");
        area.FlightPlanPoints.Resize(count);
        // Stops at the first failed read. The remaining elements keep their initial values, which
        // does no harm because ReadBody then empties the lists.
        for (std::size_t i = 1; i <= count && in_.Ok(); ++i) {
            FlightPlanPoint& p = area.FlightPlanPoints[i];
            p.PointType = in_.I16();
            p.X = in_.F64();
            p.Y = in_.F64();
            // A version-2 point ends after Y, at 2 + 8 + 8 = 18 bytes. Reading an altitude there
            // would shift every later field by 8 bytes.
            p.Alt = v2 ? 0.0 : in_.F64();
        }
    }

    void Area(AreaRecord& area)
    {
        // The mark has no place in the file, so a loaded area starts without it.
        area.BeingEdited = false;
        area.Name = Text();
        const std::size_t lines = Count(AreaLineSize, "line count");
        area.Lines.Resize(lines);
        for (std::size_t i = 1; i <= lines && in_.Ok(); ++i) {
            AreaLine& line = area.Lines[i];
            line.X1 = in_.F64();
            line.Y1 = in_.F64();
            line.X2 = in_.F64();
            line.Y2 = in_.F64();
        }
        // The name and lines before this point, and the fields after it up to the text, are the
        // same in all three layouts.
        switch (layout_) {
        case Layout::FileV3:
            Points(area);
            area.WaypointAltFont = Font();
            break;
        case Layout::Exchange:
            area.WaypointAltFont = Font();
            Points(area);
            break;
        case Layout::FileV2:
            area.WaypointAltFont = DefaultWaypointAltFont();
            Points(area);
            break;
        }
        area.X = in_.F64();
        area.Y = in_.F64();
        area.Reserved1 = in_.I16();
        area.ShowWaypointAlt = Flag();
        area.Color = in_.I32();
        area.IconIndex = in_.I16();
        area.Radius = in_.F64();
        area.Kind = in_.I16();
        area.Visible = in_.I16();
        area.Reserved2 = in_.I16();
        area.Reserved3 = in_.I16();
        area.Text = Text();
        // This font also takes 112 bytes: the 64-bit size uses up the 4 bytes that the two missing
        // flags would have taken. The 112 bytes by which a version-2 area is shorter, 394 against
        // 506, are the waypoint altitude font.
        if (layout_ == Layout::FileV2) {
            area.TextFont.Bold = Flag();
            area.TextFont.Italic = Flag();
            area.TextFont.Name = Text();
            const double size = in_.F64();
            // Converting a finite double beyond the range of float is undefined, so 1e39 is
            // refused here. Infinity and NaN have float counterparts and pass. After the failure
            // the size is set to 0 without a conversion.
            if (std::isfinite(size) && std::fabs(size) > std::numeric_limits<float>::max()) {
                in_.Fail("a text font size of " + std::to_string(size) + " does not fit a 32-bit float");
            }
            area.TextFont.Size = in_.Ok() ? static_cast<float>(size) : 0.0f;
            area.TextFont.Strikethru = false;
            area.TextFont.Underline = false;
        } else {
            area.TextFont = Font();
        }
        area.Bounds.MinX = in_.F64();
        area.Bounds.MaxX = in_.F64();
        area.Bounds.MinY = in_.F64();
        area.Bounds.MaxY = in_.F64();
    }

    // The groups; a version-2 file puts every group into folder 1.
    void Groups(OneBasedList<AreaGroup>& groups)
    {
        const bool v2 = layout_ == Layout::FileV2;
        const std::size_t count = Count(v2 ? AreaGroupFixedSizeV2 : AreaGroupFixedSize, "group count");
        groups.Resize(count);
        for (std::size_t g = 1; g <= count && in_.Ok(); ++g) {
            AreaGroup& group = groups[g];
            group.Name = Text();
            group.Visible = in_.I16();
            const std::size_t areas = Count(v2 ? AreaFixedSizeV2 : AreaFixedSize, "area count");
            group.Areas.Resize(areas);
            for (std::size_t a = 1; a <= areas && in_.Ok(); ++a) {
                Area(group.Areas[a]);
            }
            // Folder 1 is the one ReadBody adds for this version, which lets Finish check both
            // versions alike.
            group.FolderIndex = v2 ? 1 : in_.I32();
        }
    }

    void Folders(OneBasedList<AreaFolder>& folders)
    {
        const std::size_t count = Count(AreaFolderSize, "folder count");
        folders.Resize(count);
        for (std::size_t f = 1; f <= count && in_.Ok(); ++f) {
            folders[f].Name = Text();
            folders[f].Visible = in_.I16();
        }
    }

    // After the last record: nothing may follow, and every group must name a folder of the list.
    void Finish(const AreaLists& lists)
    {
        // Both checks wait for an intact read, so that an earlier failure is not followed by
        // messages about half-filled lists.
        if (in_.Ok() && !in_.AtEnd()) {
            in_.Fail(std::to_string(in_.Remaining()) + " bytes follow the last record");
        }
        for (std::size_t g = 1; g <= lists.Groups.Count() && in_.Ok(); ++g) {
            const std::int32_t index = lists.Groups[g].FolderIndex;
            // Indexes count from 1: with two folders, 1 and 2 pass while 0 and 3 fail. A file with
            // groups but no folders therefore fails at its first group.
            if (index < 1 || static_cast<std::size_t>(index) > lists.Folders.Count()) {
                in_.Fail("group " + std::to_string(g) + " names folder " + std::to_string(index) + " of " +
                         std::to_string(lists.Folders.Count()));
            }
        }
    }

private:
    ByteReader in_;
    Layout layout_;
};

// The header's text, or nothing when the data is too short to hold one.
std::optional<std::string> Header(std::string_view bytes)
{
    // A file of 99 bytes ends here as damaged; one of 100 bytes with an unknown text goes on to be
    // reported as a wrong version.
    if (bytes.size() < AreaTextSize) {
        return std::nullopt;
    }
    return Trim(bytes.substr(0, AreaTextSize));
}

// A header that is not the reader's, or data too short to hold one.
AreaFileRead Refused(std::string_view bytes, const std::optional<std::string>& header)
{
    // Version stays 0 in both cases, and a wrong version carries no Error text.
    AreaFileRead read;
    if (header) {
        read.What = AreaFileRead::Outcome::WrongVersion;
    } else {
        read.What = AreaFileRead::Outcome::Damaged;
        read.Error = "the file is too short for its header (" + std::to_string(bytes.size()) + " bytes)";
    }
    return read;
}

// Everything after the header.
AreaFileRead ReadBody(std::string_view bytes, Layout layout, int version)
{
    AreaReader reader(bytes, layout);
    // The caller has already matched the header, so it is stepped over here. Groups, folders and
    // Finish must then run in this order, since each starts where the one before it stopped.
    reader.In().Skip(AreaTextSize);
    AreaFileRead read;
    read.Version = version;
    reader.Groups(read.Lists.Groups);
    if (layout == Layout::FileV2) {
        read.Lists.Folders.Add(AreaFolder{"General", FlagTrue});
    } else {
        reader.Folders(read.Lists.Folders);
    }
    reader.Finish(read.Lists);
    // One test covers every step above. Version stays set on a damaged file, so a caller can still
    // tell which layout was tried.
    if (reader.In().Failed()) {
        read.What = AreaFileRead::Outcome::Damaged;
        read.Lists = {};
        read.Error = reader.In().Error();
    }
    return read;
}

// The bytes live until decode returns; what it returns holds its own copies of the texts. A failed
// read is given the same form as a damaged file, with Version 0.
AreaFileRead ReadFile(const std::filesystem::path& path, AreaFileRead (*decode)(std::string_view))
{
    Result<std::string> bytes = ReadWholeFile(path, AreaFileMaxBytes);
    if (bytes) {
        return decode(bytes.Value());
    }
    AreaFileRead read;
    read.What = AreaFileRead::Outcome::Damaged;
    read.Error = bytes.Error();
    return read;
}

} // namespace

std::string EncodeAreasFile(const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups)
{
    return Encode(AreasFileHeaderV3, folders, groups, Layout::FileV3);
}

AreaFileRead DecodeAreasFile(std::string_view bytes)
{
    // The trimmed header must match exactly, case included. An exchange file given to this
    // function is a wrong version, as is an areas file given to DecodeAreaExchange.
    const std::optional<std::string> header = Header(bytes);
    if (header && *header == AreasFileHeaderV3) {
        return ReadBody(bytes, Layout::FileV3, 3);
    }
    if (header && *header == AreasFileHeaderV2) {
        return ReadBody(bytes, Layout::FileV2, 2);
    }
    return Refused(bytes, header);
}

std::string EncodeAreaExchange(const AreaLists& lists)
{
    return Encode(AreaExchangeHeader, lists.Folders, lists.Groups, Layout::Exchange);
}

AreaFileRead DecodeAreaExchange(std::string_view bytes)
{
    const std::optional<std::string> header = Header(bytes);
    if (header && *header == AreaExchangeHeader) {
        return ReadBody(bytes, Layout::Exchange, 3);
    }
    return Refused(bytes, header);
}

AreaFileRead ReadAreasFile(const std::filesystem::path& path)
{
    return ReadFile(path, DecodeAreasFile);
}

AreaFileRead ReadAreaExchange(const std::filesystem::path& path)
{
    return ReadFile(path, DecodeAreaExchange);
}
