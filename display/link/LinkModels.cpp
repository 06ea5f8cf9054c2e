/*
 * Cuts the received stream into messages and applies their data to the link's lists. ParseData
 * yields command and data pairs; the client operations split the data into fields, read the ID,
 * find the client by it and edit it in place, with index 0 meaning that nothing was done. AI
 * reports instead replace the whole plot list, and the old plots must go into the trail before
 * that happens. Speeds depend on the cycle that MeasureCycle last stored, so keepalives have to be
 * handled in turn with the positions.
 */
#include "display/link/LinkModels.h"

#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr char FieldSeparator = '\x1e';
constexpr double Pi = 3.14159265358979;
constexpr std::size_t AIRecordLength = 18;

std::string Slice(std::string_view text, std::size_t from, std::size_t count)
{
    // substr throws when the start lies past the end, so a short record gives empty text here; a
    // partly present column gives what there is.
    if (from >= text.size()) {
        return {};
    }
    return std::string(text.substr(from, count));
}

std::string FieldOr(const OneBasedList<std::string>& fields, std::size_t n)
{
    return n <= fields.Count() ? fields[n] : std::string();
}

std::string DefaultDisplayName(std::int16_t id)
{
    return "Airplane " + FormatNumberDot(id, "0");
}

// PLSUPD's update of a known client, also used for a repeated NEWCLT.
void SetIdentity(ClientPlot& c, std::int16_t id, const OneBasedList<std::string>& fields)
{
    // Only identity and status change. Position, history, colour and label setting survive a
    // repeated NEWCLT, while a field the message lacks overwrites the stored one with empty text.
    c.DisplayName = DefaultDisplayName(id);
    c.SlotId = id;
    c.Name = Trim(FieldOr(fields, 2));
    c.ID = id;
    c.IP = FieldOr(fields, 3);
    c.Status = FieldOr(fields, 4);
}

// One step of the wildcard match; p is the pattern position, t the text position.
std::optional<bool> MatchFrom(std::string_view text, std::size_t t, std::string_view pattern, std::size_t p)
{
    while (p < pattern.size()) {
        const char pc = pattern[p];
        if (pc == '*') {
            // Try every run length, the shortest first.
            for (std::size_t k = t; k <= text.size(); ++k) {
                // The recursion matches the rest of the pattern from text position k. An invalid
                // pattern ends the search at once, as a longer run would not mend it.
                std::optional<bool> m = MatchFrom(text, k, pattern, p + 1);
                if (!m || *m) {
                    return m;
                }
            }
            return false;
        }
        if (pc == '[') {
            const std::size_t close = pattern.find(']', p + 1);
            // Tested before the end of the text, so an unclosed bracket reached here gives nullopt
            // even when no character is left to compare.
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            if (t >= text.size()) {
                return false;
            }
            std::string_view set = pattern.substr(p + 1, close - p - 1);
            bool negate = false;
            if (!set.empty() && set.front() == '!') {
                negate = true;
                set.remove_prefix(1);
            }
            const auto ch = static_cast<unsigned char>(text[t]);
            bool in = false;
            for (std::size_t i = 0; i < set.size(); ++i) {
                // A range needs a character on both sides of the dash. In [a-c] the dash spans a
                // to c; in [a-] it is an ordinary member of the set.
                if (i + 2 < set.size() && set[i + 1] == '-') {
                    const auto lo = static_cast<unsigned char>(set[i]);
                    const auto hi = static_cast<unsigned char>(set[i + 2]);
                    in = in || (ch >= lo && ch <= hi);
                    i += 2;
                } else {
                    in = in || ch == static_cast<unsigned char>(set[i]);
                }
            }
            // Fails both for a character outside a plain set and for one inside a negated set: b
            // against [!a-c] has in and negate both true.
            if (in == negate) {
                return false;
            }
            p = close + 1;
            ++t;
            continue;
        }
        if (t >= text.size()) {
            return false;
        }
        const char tc = text[t];
        const bool ok = pc == '?' || (pc == '#' ? (tc >= '0' && tc <= '9') : pc == tc);
        if (!ok) {
            return false;
        }
        ++p;
        ++t;
    }
    // The pattern must cover the whole text; left-over characters mean no match.
    return t == text.size();
}

} // namespace

OneBasedList<MessageItem> ReceiveBuffer::ParseData()
{
    // For example, "INDATA5" NUL "SYN" yields one item with Cmd "INDATA" and Data "5", and "SYN"
    // stays in the buffer. A message shorter than six characters becomes a short Cmd with empty
    // Data.
    OneBasedList<MessageItem> queue;
    std::size_t start = 0;
    while (start < text_.size()) {
        const std::size_t nul = text_.find('\0', start);
        if (nul == std::string::npos) {
            break;
        }
        const std::string_view message(text_.data() + start, nul - start);
        MessageItem item;
        item.Cmd = std::string(message.substr(0, 6));
        if (message.size() > 6) {
            item.Data = std::string(message.substr(6));
        }
        queue.Add(std::move(item));
        start = nul + 1;
    }
    // The items hold their own copies, so the text can go now. The cap is tested after this and
    // thus counts only the unfinished tail, not complete messages that arrived in one large chunk.
    text_.erase(0, start);
    if (text_.size() > ReceiveBufferCap) {
        text_.clear();
        overflowed_ = true;
    }
    return queue;
}

std::string FrameMessage(std::string_view cmd, std::string_view data)
{
    std::string out;
    out.reserve(cmd.size() + data.size() + 1);
    out.append(cmd).append(data).push_back('\0');
    return out;
}

OneBasedList<std::string> SplitFields(std::string_view data)
{
    OneBasedList<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = data.find(FieldSeparator, start);
        if (sep == std::string_view::npos) {
            // The text after the last separator is added even when empty, so there is at least one
            // field and callers may read fields[1] unchecked.
            fields.Add(std::string(data.substr(start)));
            return fields;
        }
        fields.Add(std::string(data.substr(start, sep - start)));
        start = sep + 1;
    }
}

std::int16_t StatusLetterToImage(std::string_view status)
{
    if (status == "O") {
        return 1;
    }
    if (status == "X") {
        return 2;
    }
    if (status == "-") {
        return 3;
    }
    return 0;
}

std::size_t FindClientIndex(const OneBasedList<ClientPlot>& clients, std::int16_t id)
{
    for (std::size_t i = 1; i <= clients.Count(); ++i) {
        if (clients[i].ID == id) {
            return i;
        }
    }
    return 0;
}

std::optional<std::int16_t> ReadClientId(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        ++i;
    }
    if (i >= field.size() || !((field[i] >= '0' && field[i] <= '9') || field[i] == '.')) {
        return std::nullopt;
    }
    const double value = RoundHalfEven(ParseLeadingNumber(field));
    // Checked after rounding and before the cast, because converting a double that does not fit is
    // undefined: 32767.4 passes as 32767, while 32767.5 becomes 32768 and is refused. The negated
    // form also turns away NaN.
    if (!(value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

std::size_t AddAWASCClient(LinkData& link, std::string_view data, bool labelVisible)
{
    const OneBasedList<std::string> fields = SplitFields(data);
    const std::optional<std::int16_t> id = ReadClientId(fields[1]);
    if (!id || fields.Count() < 2) {
        return 0;
    }
    if (const std::size_t known = FindClientIndex(link.Clients, *id); known != 0) {
        SetIdentity(link.Clients[known], *id, fields);
        return known;
    }
    ClientPlot c;
    SetIdentity(c, *id, fields);
    c.LabelVisible = labelVisible;
    return link.Clients.Add(std::move(c));
}

std::size_t UpdateClientStatus(LinkData& link, std::string_view data)
{
    const OneBasedList<std::string> fields = SplitFields(data);
    const std::optional<std::int16_t> id = ReadClientId(fields[1]);
    if (!id) {
        return 0;
    }
    const std::size_t i = FindClientIndex(link.Clients, *id);
    if (i != 0) {
        SetIdentity(link.Clients[i], *id, fields);
    }
    return i;
}

std::size_t DelAWACSClient(LinkData& link, std::string_view data, bool* wasSelected)
{
    if (wasSelected != nullptr) {
        *wasSelected = false;
    }
    const std::optional<std::int16_t> id = ReadClientId(data);
    if (!id) {
        return 0;
    }
    const std::size_t i = FindClientIndex(link.Clients, *id);
    if (i == 0) {
        return 0;
    }
    // A negative selection counts as none; cast directly, it would become a huge index and be
    // decremented below.
    const auto selected = static_cast<std::size_t>(std::max<std::int32_t>(link.SelectedPlot, 0));
    if (selected == i) {
        link.SelectedPlot = 0;
        if (wasSelected != nullptr) {
            *wasSelected = true;
        }
    } else if (selected > i) {
        // The later clients move down one place: with client 3 selected, removing client 1 leaves
        // the selection at 2.
        --link.SelectedPlot;
    }
    link.Clients.RemoveAt(i);
    return i;
}

std::size_t GetAWACSPosData(LinkData& link, std::string_view data)
{
    const OneBasedList<std::string> fields = SplitFields(data);
    const std::optional<std::int16_t> id = ReadClientId(fields[1]);
    if (!id || fields.Count() < 2) {
        return 0;
    }
    const std::size_t i = FindClientIndex(link.Clients, *id);
    if (i == 0) {
        return 0;
    }
    const std::string& p = fields[2];
    std::string northText = Slice(p, 0, 12);
    std::string eastText = Slice(p, 12, 12);
    std::string zText = Slice(p, 24, 12);
    const double north = ParseNumber(northText);
    const double east = ParseNumber(eastText);
    const double z = ParseNumber(zText);

    ClientPlot& c = link.Clients[i];
    // The old position is stored before X and Y are overwritten, as CalcSpeed measures from the
    // last history point. On a client's first fix that point is (0, 0), which stands for no
    // earlier position.
    c.History.Add(HistoryPoint{c.X, c.Y});
    c.PrevPos = FormatNumberDot(c.X, "0000.000") + FormatNumberDot(c.Y, "0000.000");
    c.X = east / LinkFeetPerKm;
    c.Y = north / LinkFeetPerKm;
    c.Speed = RoundToInt16(CalcSpeed(c, link.CycleMs));
    // Whole hundreds, rounded down: 25370 gives 253. The clamp keeps the cast below within 16
    // bits.
    const double alt = std::floor(z / 100.0);
    c.Alt = static_cast<std::int16_t>(std::clamp(alt, -32768.0, 32767.0));
    return i;
}

double CalcSpeed(const ClientPlot& client, std::int32_t ms)
{
    if (ms == 0 || client.PrevPos.empty()) {
        return 0;
    }
    const HistoryPoint& h = client.History[client.History.Count()];
    if (h.X == 0 && h.Y == 0) {
        return 0;
    }
    // Kilometres to nautical miles, then scaled to an hour: 1.852 km in 10000 ms is 1 mile in 10
    // s, or 360 knots.
    const double nm = std::hypot(client.X - h.X, client.Y - h.Y) / 1.852;
    return nm * 3600.0 / (ms / 1000.0);
}

std::size_t AIRecordCount(std::size_t dataLength)
{
    // A tail longer than half a record counts as a record, and its missing columns read as empty:
    // 28 characters give 2 records, 26 give 1. An exact half goes to the even count, so 45 (2.5)
    // gives 2.
    return static_cast<std::size_t>(RoundHalfEven(static_cast<double>(dataLength) / AIRecordLength));
}

bool IsFriendlyName(const std::string& name, const OneBasedList<std::string>& friendlyList)
{
    std::string s = Trim(name);
    if (s.empty()) {
        return false; // an aircraft without a name is never taken for a friend
    }
    // The last character is dropped and the rest is looked for anywhere in an entry, so "Viper12"
    // is friendly when "Viper1" is listed. A one-character name leaves empty text, which find
    // would report in every entry, hence the second test.
    s.pop_back();
    if (s.empty()) {
        return false;
    }
    for (std::size_t i = 0; i <= friendlyList.Count(); ++i) {
        if (friendlyList[i].find(s) != std::string::npos) {
            return true;
        }
    }
    return false;
}

OneBasedList<AIPlot> ParseAI(std::string_view data, double bullsX, double bullsY, double theaterSize,
                             const OneBasedList<std::string>& friendlyList)
{
    OneBasedList<AIPlot> plots;
    const std::size_t count = AIRecordCount(data.size());
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t p = r * AIRecordLength;
        AIPlot a;
        a.Name = Slice(data, p, 10);
        a.Bearing = ParseLeadingNumber(Slice(data, p + 10, 3));
        a.Range = ParseLeadingNumber(Slice(data, p + 13, 3));
        // The appended zero multiplies the two digits by ten, so "25" becomes 250, and a missing
        // column reads as 0.
        a.Value = RoundToInt16(ParseLeadingNumber(Slice(data, p + 16, 2) + "0"));
        const double b = a.Bearing * Pi / 180.0;
        const double d = a.Range * 1.852;
        a.MapX = static_cast<float>(bullsX + std::sin(b) * d);
        // Y runs south from the north edge, so the bullseye's northing is flipped and the
        // northward part is subtracted. With the bullseye at (500, 400), size 1000, bearing 90 and
        // range 10, the plot lands at about (518.52, 600).
        a.MapY = static_cast<float>((theaterSize - bullsY) - std::cos(b) * d);
        a.Hostile = IsFriendlyName(a.Name, friendlyList) ? 0 : 1;
        plots.Add(std::move(a));
    }
    // Stable, so aircraft with equal names keep the order in which they were received.
    std::stable_sort(plots.begin(), plots.end(), [](const AIPlot& x, const AIPlot& y) { return x.Name < y.Name; });
    return plots;
}

void IncreasePlotHistories(OneBasedList<TrailPoint>& trail, const OneBasedList<AIPlot>& plots, std::int32_t aiColor)
{
    OneBasedList<TrailPoint> aged;
    for (const TrailPoint& p : trail) {
        // Dots enter at age 1 and age 6 is the last one kept; at the next update 6 + 1 exceeds
        // TrailLength and the dot is dropped.
        if (p.Age + 1 <= TrailLength) {
            TrailPoint q = p;
            ++q.Age;
            aged.Add(q);
        }
    }
    for (const AIPlot& a : plots) {
        // The colour is fixed here, so a later change of the friendly list does not recolour dots
        // already in the trail.
        aged.Add(TrailPoint{a.MapX, a.MapY, 1, a.Hostile != 0 ? aiColor : FriendlyTrailColor});
    }
    trail = std::move(aged);
}

void AddToFriendlyList(OneBasedList<std::string>& list, const std::string& name)
{
    // Duplicates are not filtered out; DeleteFromFriendlyList removes each matching entry it walks
    // over.
    list.Add(name);
}

void DeleteFromFriendlyList(OneBasedList<std::string>& list, const std::string& name)
{
    const std::string trimmed = Trim(name);
    OneBasedList<std::string> kept;
    for (const std::string& e : list) {
        if (name == e) {
            continue;
        }
        // The entry is the pattern and the name is the text: deleting "Viper12" also removes the
        // entry "Viper1", because "Viper1#" accepts one closing digit.
        const std::optional<bool> m = MatchesPattern(trimmed, e + "#");
        if (m && *m) {
            continue;
        }
        kept.Add(e);
    }
    list = std::move(kept);
}

std::optional<bool> MatchesPattern(std::string_view text, std::string_view pattern)
{
    return MatchFrom(text, 0, pattern, 0);
}

void MeasureCycle(LinkData& link, std::int64_t ticks)
{
    link.EndTicks = ticks;
    // The first keepalive has nothing to measure from and gives 0. After that, ticks of 1000 and
    // then 6000 give 5000 ms.
    if (link.StartTicks < 1) {
        link.CycleMs = 0;
    } else {
        // The 64-bit count never wraps, whatever the time the machine has been up.
        link.CycleMs = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(ticks - link.StartTicks, 0, std::numeric_limits<std::int32_t>::max()));
    }
    link.StartTicks = ticks;
}
