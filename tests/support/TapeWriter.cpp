/*
 * Builds tape files in memory as byte strings. A tape is a header that carries the frame count,
 * followed by the frames, each a time and two lists whose slot 0 is a blank entry. Everything goes
 * through one byte buffer that fixes the byte order, and the order of the calls on it is the file
 * layout.
 */
#include "tests/support/TapeWriter.h"

#include <cstring>

namespace {

class Bytes {
public:
    template <typename T> void Put(T value)
    {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // Little-endian whatever the machine.
        std::uint16_t probe = 1;
        // The first byte of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian one,
        // where raw is copied backwards. The 16-bit 258 gives 02 01 on both.
        unsigned char first = 0;
        std::memcpy(&first, &probe, 1);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            text_.push_back(static_cast<char>(first == 1 ? raw[i] : raw[sizeof(T) - 1 - i]));
        }
    }
    void Text(const std::string& s)
    {
        // The length comes first and there is no terminator: "AB" becomes 02 00 41 42. The count
        // has 16 bits, so s must stay below 65536 bytes.
        Put<std::uint16_t>(static_cast<std::uint16_t>(s.size()));
        text_ += s;
    }
    void List(std::size_t slots)
    {
        Put<std::uint16_t>(1);
        Put<std::uint32_t>(static_cast<std::uint32_t>(slots));
        Put<std::int32_t>(0);
    }
    std::string text_;
};

void PutAI(Bytes& b, const TapeWriterAI& a)
{
    // Put takes its width from the field's declared type, so changing a type in the struct changes
    // the layout. With an empty name an entry takes 2 + 8 + 8 + 2 + 4 + 4 + 1 = 29 bytes.
    b.Text(a.Name);
    b.Put(a.Bearing);
    b.Put(a.Range);
    b.Put(a.Value);
    b.Put(a.MapX);
    b.Put(a.MapY);
    b.Put(a.Hostile);
}

void PutClient(Bytes& b, const TapeWriterClient& c, bool emptySlot)
{
    b.Text(c.Status);
    b.Put(c.ID);
    b.Text(c.IP);
    b.Put(c.X);
    b.Put(c.Y);
    b.Text(c.PrevPos);
    b.Put(c.Color);
    b.Put(c.Alt);
    b.Put(c.Reserved1);
    b.Put(c.Reserved2);
    b.Put(c.LabelVisible);
    b.Put(c.ShowAllHistory);
    b.Put(c.Visible);
    b.Put(c.SlotId);
    b.Text(c.DisplayName);
    b.Text(c.Name);
    b.Put(c.Speed);
    if (emptySlot) {
        // A 16-bit 0 stands in place of the whole list heading, and no points follow.
        b.Put<std::uint16_t>(0);
        return;
    }
    b.List(c.History.size());
    for (const auto& [x, y] : c.History) {
        b.Put(x);
        b.Put(y);
    }
}

} // namespace

std::string TapeWriter::Header(std::int32_t frameCount, std::int32_t cycleMs, double startDate, double bullsX,
                               double bullsY)
{
    Bytes b;
    // Put in raw, without a length: 9 + 4 + 4 + 8 + 8 + 8 = 41 bytes.
    b.text_ = "TAPEv2.01";
    b.Put(frameCount);
    b.Put(cycleMs);
    b.Put(startDate);
    b.Put(bullsX);
    b.Put(bullsY);
    return b.text_;
}

std::string TapeWriter::Frame(const TapeWriterFrame& frame)
{
    Bytes b;
    b.Put(frame.Time);
    // One more for the blank slot 0: two entries give a count of 3.
    b.List(frame.AI.size() + 1);
    PutAI(b, TapeWriterAI{});
    for (const TapeWriterAI& a : frame.AI) {
        PutAI(b, a);
    }
    b.List(frame.Clients.size() + 1);
    TapeWriterClient empty;
    // Both default to -1, so the blank slot has to clear them.
    empty.LabelVisible = 0;
    empty.Visible = 0;
    PutClient(b, empty, true);
    for (const TapeWriterClient& c : frame.Clients) {
        PutClient(b, c, false);
    }
    return b.text_;
}

std::string TapeWriter::Tape(const std::vector<TapeWriterFrame>& frames, std::int32_t cycleMs, double startDate,
                             double bullsX, double bullsY)
{
    std::string out = Header(static_cast<std::int32_t>(frames.size()), cycleMs, startDate, bullsX, bullsY);
    for (const TapeWriterFrame& f : frames) {
        out += Frame(f);
    }
    return out;
}

double TapeDate(int year, int month, int day, int hour, int minute, double second)
{
    // Days from the civil date (proleptic Gregorian), counted from 30 December 1899.
    auto daysFromCivil = [](int y, int m, int d) {
        // January and February count as months 10 and 11 of the year before, which puts the leap
        // day at the year's end.
        y -= m <= 2 ? 1 : 0;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    };
    // The constant offset inside the lambda cancels out here. Noon on 1 January 1900 gives 2 + 0.5
    // = 2.5.
    const int days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}
