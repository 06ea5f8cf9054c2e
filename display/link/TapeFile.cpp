/*
 * Turns tape headers and frames into bytes and back, field by field and without tags, so a Write
 * function and its Read partner must name the same fields in the same order and widths. A frame is
 * the time, the AI list and the client list; both lists open with a header that counts slot 0,
 * then an empty record for that slot, then the real records. Nothing is kept between calls. When
 * reading, a failure stays in the ByteReader: the loops stop on it and the decoders return its
 * state.
 */
#include "display/link/TapeFile.h"

#include <algorithm>
#include <utility>

namespace {

void WriteText(ByteWriter& out, const std::string& text)
{
    // A text longer than the length field can say is cut: the record stays readable.
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    out.U16(static_cast<std::uint16_t>(length));
    out.Bytes(std::string_view(text).substr(0, length));
}

// Takes 16 bits, -1 for true and 0 for false; ReadBool accepts any value but 0 as true.
void WriteBool(ByteWriter& out, bool value)
{
    out.I16(value ? -1 : 0);
}

// The list header of a one-dimensional list of count + 1 slots starting at 0.
void WriteListHeader(ByteWriter& out, std::size_t count)
{
    // Dimensions, slots including slot 0, and first index: a list of 3 plots gives 1, 4, 0.
    out.U16(1);
    out.U32(static_cast<std::uint32_t>(count + 1));
    out.I32(0);
}

void WriteAIPlot(ByteWriter& out, const AIPlot& a)
{
    WriteText(out, a.Name);
    out.F64(a.Bearing);
    out.F64(a.Range);
    out.I16(a.Value);
    out.F32(a.MapX);
    out.F32(a.MapY);
    out.U8(a.Hostile);
}

void WriteClient(ByteWriter& out, const ClientPlot& c, bool emptySlot)
{
    WriteText(out, c.Status);
    out.I16(c.ID);
    WriteText(out, c.IP);
    out.F64(c.X);
    out.F64(c.Y);
    WriteText(out, c.PrevPos);
    out.I32(c.Color);
    out.I16(c.Alt);
    out.I32(c.Reserved1);
    out.I32(c.Reserved2);
    WriteBool(out, c.LabelVisible);
    WriteBool(out, c.ShowAllHistory);
    WriteBool(out, c.Visible);
    out.I16(c.SlotId);
    WriteText(out, c.DisplayName);
    WriteText(out, c.Name);
    out.I16(c.Speed);
    if (emptySlot) {
        // The empty slot's history was never given a slot: the count of dimensions 0 alone.
        out.U16(0);
        return;
    }
    WriteListHeader(out, c.History.Count());
    // Runs up to and including Count(), because slot 0 of the history is written too and the
    // header has counted it.
    for (std::size_t i = 0; i <= c.History.Count(); ++i) {
        out.F64(c.History.At(i).X);
        out.F64(c.History.At(i).Y);
    }
}

// The slot 0 of a client list as it is written: empty texts, zero numbers, false flags.
ClientPlot EmptyClientSlot()
{
    // The flags are set here so that the bytes of slot 0 do not depend on the defaults of
    // ClientPlot.
    ClientPlot c;
    c.LabelVisible = false;
    c.Visible = false;
    c.ShowAllHistory = false;
    return c;
}

std::string ReadText(ByteReader& in)
{
    const std::uint16_t length = in.U16();
    // Checked before the bytes are taken: a length beyond the end of the data fails the reader and
    // gives an empty text.
    if (!in.Need(length, "a text of a tape frame")) {
        return {};
    }
    return in.Bytes(length);
}

bool ReadBool(ByteReader& in)
{
    return in.I16() != 0;
}

// The list header: the number of slots (0 for a list never given any), or -1 when damaged.
std::int64_t ReadListHeader(ByteReader& in, std::size_t minSlotSize, std::string_view what)
{
    const std::uint16_t dims = in.U16();
    // Callers loop while their index is below the result, so -1 and 0 both lead to no records
    // being read.
    if (in.Failed()) {
        return -1;
    }
    // What WriteClient puts in slot 0 of the client list. No slot count or first index follows, so
    // nothing more may be read here.
    if (dims == 0) {
        return 0;
    }
    if (dims != 1) {
        in.Fail(std::string(what) + ": a list of " + std::to_string(dims) + " dimensions");
        return -1;
    }
    const std::uint32_t slots = in.U32();
    const std::int32_t first = in.I32();
    if (in.Failed()) {
        return -1;
    }
    if (first != 0 || slots == 0) {
        in.Fail(std::string(what) + ": a list that does not start at slot 0");
        return -1;
    }
    // minSlotSize is the fewest bytes one slot can take, so a count the remaining bytes cannot
    // hold is refused before the caller loops over it.
    if (!in.CheckCount(slots, minSlotSize, TapeListSlotCap, what)) {
        return -1;
    }
    return slots;
}

void ReadAIPlot(ByteReader& in, AIPlot& a)
{
    a.Name = ReadText(in);
    a.Bearing = in.F64();
    a.Range = in.F64();
    a.Value = in.I16();
    a.MapX = in.F32();
    a.MapY = in.F32();
    a.Hostile = in.U8();
}

void ReadClient(ByteReader& in, ClientPlot& c)
{
    c.Status = ReadText(in);
    c.ID = in.I16();
    c.IP = ReadText(in);
    c.X = in.F64();
    c.Y = in.F64();
    c.PrevPos = ReadText(in);
    c.Color = in.I32();
    c.Alt = in.I16();
    c.Reserved1 = in.I32();
    c.Reserved2 = in.I32();
    c.LabelVisible = ReadBool(in);
    c.ShowAllHistory = ReadBool(in);
    c.Visible = ReadBool(in);
    c.SlotId = in.I16();
    c.DisplayName = ReadText(in);
    c.Name = ReadText(in);
    c.Speed = in.I16();
    c.History.Clear();
    // A point is two 8-byte numbers, hence 16.
    const std::int64_t points = ReadListHeader(in, 16, "the history of a client");
    for (std::int64_t i = 0; i < points && in.Ok(); ++i) {
        HistoryPoint p;
        p.X = in.F64();
        p.Y = in.F64();
        // Point 0 replaces the slot the list already has and the others are appended; appending it
        // as well would shift the whole history by one.
        if (i == 0) {
            c.History.At(0) = p;
        } else {
            c.History.Add(p);
        }
    }
}

} // namespace

void EncodeTapeHeader(ByteWriter& out, const TapeHeader& header)
{
    out.Bytes(TapeMagic);
    out.I32(header.FrameCount);
    out.I32(header.CycleMs);
    out.F64(header.StartDate);
    out.F64(header.BullsX);
    out.F64(header.BullsY);
}

void EncodeTapeFrame(ByteWriter& out, double time, const OneBasedList<AIPlot>& ai,
                     const OneBasedList<ClientPlot>& clients)
{
    out.F64(time);
    WriteListHeader(out, ai.Count());
    // The empty record for the slot 0 counted in the header. Leaving it out would make the decoder
    // drop the first real plot in its place.
    WriteAIPlot(out, AIPlot{});
    for (const AIPlot& a : ai) {
        WriteAIPlot(out, a);
    }
    WriteListHeader(out, clients.Count());
    WriteClient(out, EmptyClientSlot(), true);
    for (const ClientPlot& c : clients) {
        WriteClient(out, c, false);
    }
}

std::string EncodeTapeFrame(const TapeFrame& frame)
{
    ByteWriter out;
    EncodeTapeFrame(out, frame.Time, frame.AI, frame.Clients);
    return out.Text();
}

bool HasTapeMagic(std::string_view bytes)
{
    return bytes.substr(0, TapeMagic.size()) == TapeMagic;
}

bool DecodeTapeHeaderFields(ByteReader& in, TapeHeader& header)
{
    if (!in.Need(TapeHeaderSize - TapeMagic.size(), "the tape header")) {
        return false;
    }
    header.FrameCount = in.I32();
    header.CycleMs = in.I32();
    header.StartDate = in.F64();
    header.BullsX = in.F64();
    header.BullsY = in.F64();
    return in.Ok();
}

// Clears each list before filling it, so one TapeFrame can serve for many calls. A record that
// fails halfway is still added before the loop ends, so frame is complete only when the result is
// true.
bool DecodeTapeFrame(ByteReader& in, TapeFrame& frame)
{
    frame.Time = in.F64();
    frame.AI.Clear();
    const std::int64_t aiSlots = ReadListHeader(in, TapeAIPlotFixedSize, "the AI list of a tape frame");
    for (std::int64_t i = 0; i < aiSlots && in.Ok(); ++i) {
        AIPlot a;
        ReadAIPlot(in, a);
        // Slot 0 is read only to get past its bytes.
        if (i > 0) {
            frame.AI.Add(std::move(a));
        }
    }
    frame.Clients.Clear();
    // The fixed 52 bytes and the 2 of the history's dimension count: 54 is the least a client can
    // take.
    const std::int64_t clientSlots = ReadListHeader(in, TapeClientFixedSize + 2, "the client list of a tape frame");
    for (std::int64_t i = 0; i < clientSlots && in.Ok(); ++i) {
        ClientPlot c;
        ReadClient(in, c);
        if (i > 0) {
            frame.Clients.Add(std::move(c));
        }
    }
    return in.Ok();
}
