/*
 * Builds complete area files in memory as byte strings. V3, V2, Exchange and WithHeader each pick
 * a header and a Form and hand over to File, which writes the groups in order, each with its
 * areas, and then the folders. The Form alone decides which fields appear and in what order.
 * Numbers go out unchecked, so a test can write values that make no sense; only texts are altered,
 * to fit their fixed width.
 */
#include "tests/support/AreasFileWriter.h"

#include "common/ByteWriter.h"

namespace {

enum class Form { V3, V2, Exchange };

void Text(ByteWriter& w, const std::string& text)
{
    w.Bytes(AreasFileWriter::Text100(text));
}

// The font fields in the files' order: bold, italic, name, size, strikethrough, underline.
void Font(ByteWriter& w, const AreasFileFont& f)
{
    w.I16(f.Bold);
    w.I16(f.Italic);
    Text(w, f.Name);
    w.F32(f.Size);
    w.I16(f.Strikethru);
    w.I16(f.Underline);
}

void Points(ByteWriter& w, const AreasFileArea& a, Form form)
{
    w.I32(static_cast<std::int32_t>(a.Points.size()));
    for (const AreasFilePoint& p : a.Points) {
        w.I16(p.PointType);
        w.F64(p.X);
        w.F64(p.Y);
        // With the altitude a point takes 2 + 3 * 8 = 26 bytes, without it 18, so a reader using
        // the wrong form loses its place from the second point on.
        if (form != Form::V2) {
            w.F64(p.Alt);
        }
    }
}

void Area(ByteWriter& w, const AreasFileArea& a, Form form)
{
    Text(w, a.Name);
    w.I32(static_cast<std::int32_t>(a.Lines.size()));
    for (const AreasFileLine& l : a.Lines) {
        w.F64(l.X1);
        w.F64(l.Y1);
        w.F64(l.X2);
        w.F64(l.Y2);
    }
    // V3 and Exchange write the same two blocks in opposite order: read as V3, an exchange file
    // would give the font's bold and italic flags as the point count.
    switch (form) {
    case Form::V3:
        Points(w, a, form);
        Font(w, a.WaypointAltFont);
        break;
    case Form::Exchange:
        Font(w, a.WaypointAltFont);
        Points(w, a, form);
        break;
    case Form::V2:
        Points(w, a, form);
        break;
    }
    w.F64(a.X);
    w.F64(a.Y);
    w.I16(a.Reserved1);
    w.I16(a.ShowWaypointAlt);
    w.I32(a.Color);
    w.I16(a.IconIndex);
    w.F64(a.Radius);
    w.I16(a.Kind);
    w.I16(a.Visible);
    w.I16(a.Reserved2);
    w.I16(a.Reserved3);
    Text(w, a.Text);
    // Font does not fit here: the size comes from SizeV2, a field separate from Size, so a test
    // that compares forms must set both.
    if (form == Form::V2) {
        w.I16(a.TextFont.Bold);
        w.I16(a.TextFont.Italic);
        Text(w, a.TextFont.Name);
        w.F64(a.TextFont.SizeV2);
    } else {
        Font(w, a.TextFont);
    }
    w.F64(a.MinX);
    w.F64(a.MaxX);
    w.F64(a.MinY);
    w.F64(a.MaxY);
}

std::string File(const std::string& header, const std::vector<AreasFileGroup>& groups,
                 const std::vector<AreasFileFolder>& folders, Form form)
{
    ByteWriter w;
    Text(w, header);
    w.I32(static_cast<std::int32_t>(groups.size()));
    for (const AreasFileGroup& g : groups) {
        Text(w, g.Name);
        w.I16(g.Visible);
        w.I32(static_cast<std::int32_t>(g.Areas.size()));
        for (const AreasFileArea& a : g.Areas) {
            Area(w, a, form);
        }
        if (form != Form::V2) {
            w.I32(g.FolderIndex);
        }
    }
    // The folder count is written even when there are no folders, so such a file ends with a zero
    // count.
    if (form != Form::V2) {
        w.I32(static_cast<std::int32_t>(folders.size()));
        for (const AreasFileFolder& f : folders) {
            Text(w, f.Name);
            w.I16(f.Visible);
        }
    }
    return w.Text();
}

} // namespace

std::string AreasFileWriter::Text100(const std::string& text)
{
    // The width counts bytes: "Circle" gets 94 blanks, an empty text 100, and a text of 120 bytes
    // loses its last 20.
    std::string field = text.substr(0, 100);
    field.resize(100, ' ');
    return field;
}

std::string AreasFileWriter::V3(const std::vector<AreasFileGroup>& groups, const std::vector<AreasFileFolder>& folders)
{
    return File("Area File v3", groups, folders, Form::V3);
}

std::string AreasFileWriter::V2(const std::vector<AreasFileGroup>& groups)
{
    return File("Area File v2", groups, {}, Form::V2);
}

std::string AreasFileWriter::Exchange(const std::vector<AreasFileGroup>& groups,
                                      const std::vector<AreasFileFolder>& folders)
{
    return File("Area Export File v3", groups, folders, Form::Exchange);
}

std::string AreasFileWriter::WithHeader(const std::string& header, const std::vector<AreasFileGroup>& groups,
                                        const std::vector<AreasFileFolder>& folders)
{
    // The body keeps the version 3 layout whatever the header says, even "Area File v2".
    return File(header, groups, folders, Form::V3);
}

std::vector<AreasFileArea> EveryKindOfArea()
{
    AreasFileArea base;
    base.Lines = {{1.5, 2.5, 3.5, 4.5}, {-7.25, 8.125, 9.0, -10.0}};
    base.Points = {{1, 11.5, 12.5, 1500}, {2, 13.5, 14.5, -20.25}, {3, 15.5, 16.5, 32000}};
    base.WaypointAltFont = {"OCR A Extended", 9.5f, 9.5, -1, 0, -1, 0};
    base.X = 123.456;
    base.Y = 654.321;
    base.Reserved1 = 7;
    base.ShowWaypointAlt = -1;
    base.IconIndex = 12;
    base.Radius = 25.75;
    base.Visible = -1;
    base.Reserved2 = -3;
    base.Reserved3 = 300;
    base.TextFont = {"Verdana", 11.25f, 11.25, 0, -1, 0, -1};

    std::vector<AreasFileArea> areas;
    // The r ends the escape because it is no hex digit; a letter from a to f there would be read
    // as part of it.
    const char* names[] = {"Region \xC4rea", "Circle", "Icon", "Text", "Flight Plan"};
    for (std::int16_t kind = 1; kind <= 5; ++kind) {
        AreasFileArea a = base;
        a.Name = names[kind - 1];
        a.Kind = kind;
        // Kind 5 gives 0x50A0F0: no byte carries into the next, so the three stay distinct.
        a.Color = 0x102030 * kind;
        a.Text = "Text of kind " + std::to_string(kind);
        a.MinX = -kind;
        a.MaxX = 100.5 * kind;
        a.MinY = -2.0 * kind;
        a.MaxY = 200.25 * kind;
        // Every other area hidden, and flags that differ between areas.
        a.Visible = kind % 2 == 0 ? 0 : -1;
        // The opposite of Visible in each area, so a codec that swaps the two flags is noticed.
        a.ShowWaypointAlt = kind % 2 == 0 ? -1 : 0;
        areas.push_back(a);
    }
    return areas;
}
