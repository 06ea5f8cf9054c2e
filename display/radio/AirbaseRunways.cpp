/*
 * Loads the point header and point tables, then walks one objective's chain of headers to fill up
 * to two runways with two ends each. LoadPointTables has to succeed before BuildAirbaseRunways is
 * called, since the chain and its points are looked up in those tables. Designators come last,
 * because a side letter depends on the ends of both runways. An index read from the tables is
 * checked before use, and a bad one ends the build with a LoadFailure.
 */
#include "display/radio/AirbaseRunways.h"

#include "common/NumberText.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;

bool IsTypeOne(std::int16_t type)
{
    return type == 1 || type == 257 || type == 513;
}

bool IsTypeTwo(std::int16_t type)
{
    return type == 2 || type == 258 || type == 514;
}

LoadFailure OutOfRange(std::size_t objective, const std::string& what, std::int64_t index, std::size_t size)
{
    return LoadFailure{RunTimeErrorNumber::SubscriptOutOfRange,
                       "Subscript out of range: the runways of objective " + std::to_string(objective) + " name " +
                           what + " " + std::to_string(index) + " of " + std::to_string(size)};
}

// Compares as signed 64-bit numbers, so a negative index from a file is rejected rather than
// wrapping to a huge one. Callers cast to size_t only after this check.
template <typename T> bool Within(const std::vector<T>& table, std::int64_t index)
{
    return index >= 0 && index < static_cast<std::int64_t>(table.size());
}

// The designators of the four ends once the chain has filled them.
void SetDesignators(AirbaseRecord& airbase)
{
    std::array<RunwayRecord, 2>& runways = airbase.Runways;
    // Side letters need two runways to compare. Each end is tested against both ends of the other
    // runway; on parallels 09/27 the end heading 90 gets its letter from the other 90 end and ""
    // from the 270 end, giving "09L" or "09R".
    if (runways[0].Present && runways[1].Present) {
        for (std::size_t a = 0; a < 2; ++a) {
            const RunwayRecord& other = runways[1 - a];
            for (RunwayEnd& end : runways[a].Ends) {
                end.Designator = end.Used ? RunwayNumber(end.Heading) + RunwaySideLetter(end, other.Ends[0]) +
                                                RunwaySideLetter(end, other.Ends[1])
                                          : "-";
            }
        }
        return;
    }
    for (RunwayRecord& runway : runways) {
        for (RunwayEnd& end : runway.Ends) {
            // Without a second runway there is no side letter, and an end whose runway has no
            // outline header gets "-" even if it was filled.
            end.Designator = runway.Present && end.Used ? RunwayNumber(end.Heading) : "-";
        }
    }
}

// Reads a point file of the object folder into table, which keeps its content when the file is missing,
// damaged or announces no records.
template <typename T>
bool LoadPointFile(std::vector<T>& table, const SimImportFolders& folders, const char* name,
                   Result<std::vector<T>> (*parse)(std::string_view))
{
    const SimFileRead read = ReadObjectTableFile(folders, name);
    if (read.Failure) {
        return false;
    }
    Result<std::vector<T>> parsed = parse(read.Bytes);
    if (!parsed || parsed->empty()) {
        return false;
    }
    // Reached only after a complete parse, so a failed load leaves the earlier table in place.
    table = std::move(parsed.Value());
    return true;
}

} // namespace

Result<std::vector<PointHeader>> ParsePointHeaders(std::string_view bytes)
{
    // Reads and skips follow the stored field order and add up to the 28 bytes of
    // PointHeaderBytes; a change to one must keep that sum.
    return ParseCountedTable<PointHeader>(bytes, PointHeaderBytes, "point headers", [](ByteReader& record) {
        PointHeader h;
        record.Skip(2);
        h.Kind = record.U8();
        h.PointCount = record.U8();
        record.Skip(6);
        h.Heading = record.I16();
        record.Skip(8);
        h.FirstPoint = record.I16();
        record.Skip(2);
        h.Runway = record.U8();
        record.Skip(1);
        h.NextHeader = record.I16();
        return h;
    });
}

Result<std::vector<PointRecord>> ParsePointData(std::string_view bytes)
{
    // The fields take 10 of the record's 12 bytes; the last two are not read.
    return ParseCountedTable<PointRecord>(bytes, PointRecordBytes, "points", [](ByteReader& record) {
        PointRecord p;
        p.X = record.F32();
        p.Y = record.F32();
        p.Type = record.I16();
        return p;
    });
}

// For example 370 becomes 10, -90 becomes 270 and 720 becomes 360.
std::int16_t NormalizeHeading(std::int16_t heading)
{
    std::int32_t h = heading;
    while (h > 360) {
        h -= 360;
    }
    while (h < 0) {
        h += 360;
    }
    return static_cast<std::int16_t>(h);
}

std::string RunwayNumber(std::int16_t heading)
{
    const float tens = static_cast<float>(heading) / 10.0F;
    // Heading 85 gives 8.5 and so "08", while 95 gives 9.5 and so "10"; heading 4 rounds to 0 and
    // becomes "36".
    double n = RoundHalfEven(tens);
    if (n == 0) {
        n = 36;
    }
    return FormatNumberDot(n, "00");
}

std::string RunwaySideLetter(const RunwayEnd& a, const RunwayEnd& b)
{
    if (a.Heading != b.Heading) {
        return "";
    }
    const float dx = b.TypeTwoX - a.TypeTwoX;
    const float dy = b.TypeTwoY - a.TypeTwoY;
    const float d = std::sqrt(dx * dx + dy * dy);
    const double theta = a.Heading * Pi / 180;
    const auto s = static_cast<float>(std::sin(theta));
    const auto c = static_cast<float>(std::cos(theta));
    const float mx = a.TypeTwoX + dx / 2;
    const float my = a.TypeTwoY + dy / 2;
    const float p1x = mx - s * d;
    const float p1y = my - c * d;
    const float p2x = mx + s * d;
    const float p2y = my + c * d;
    // The sign of this cross product tells on which side of the line p1 to p2 end a lies. With
    // heading 90, a at (0, 100) and b at (0, 0), the line runs from (-100, 50) to (100, 50) and k
    // is 200 * 50 = 10000, so a is "L". Coinciding points make d and k zero and give no letter.
    const float k = (p2x - p1x) * (a.TypeTwoY - p1y) - (a.TypeTwoX - p1x) * (p2y - p1y);
    if (k > 0) {
        return "L";
    }
    if (k < 0) {
        return "R";
    }
    return "";
}

bool AirbaseTables::LoadPointHeaders()
{
    return LoadPointFile(PointHeaders, campaign_.Folders, "Falcon4.phd", ParsePointHeaders);
}

bool AirbaseTables::LoadPointData()
{
    return LoadPointFile(PointData, campaign_.Folders, "Falcon4.pd", ParsePointData);
}

void AirbaseTables::ClearAirbases()
{
    Airbases.Clear();
}

bool AirbaseTables::LoadPointTables()
{
    // The point data is not tried once the headers have failed, so at most one message appears.
    const char* failed = !LoadPointHeaders() ? "Could not load PHD file."
                         : !LoadPointData()  ? "Could not load PD file."
                                             : nullptr;
    if (failed != nullptr) {
        prompts_.Message(failed, MsgButtons::Ok, MsgIcon::None, "Error");
        return false;
    }
    return true;
}

std::optional<LoadFailure> AirbaseTables::BuildAirbaseRunways(std::size_t objectiveIndex)
{
    if (objectiveIndex == 0) {
        return std::nullopt;
    }
    // The station file import keeps the index of an airbase's objective in 16 bits.
    if (objectiveIndex > 32767) {
        return LoadFailure{RunTimeErrorNumber::Overflow,
                           "Overflow: airbase objective " + std::to_string(objectiveIndex) + " is beyond 32767"};
    }
    const ObjectiveRecord& objective = campaign_.Objectives.At(objectiveIndex);
    // Appended before the lookups below, so a failure from here on leaves a partly filled record
    // in the list.
    AirbaseRecord& airbase = Airbases[Airbases.Add(AirbaseRecord{})];
    airbase.StationId = objective.Item.Station;
    airbase.ObjectiveIndex = static_cast<std::int32_t>(objectiveIndex);

    const ObjectDatabase& db = campaign_.Tables;
    // Class indices start at 100: 100 is the first entry of the table. Widening first lets a
    // smaller value go negative, which the range check catches.
    const std::int64_t classIndex = static_cast<std::int64_t>(objective.Item.ClassIndex) - 100;
    if (!Within(db.ClassTable, classIndex)) {
        return OutOfRange(objectiveIndex, "class", classIndex, db.ClassTable.size());
    }
    const std::int32_t dataIndex = db.ClassTable[static_cast<std::size_t>(classIndex)].DataIndex;
    if (!Within(db.ObjectiveClassTable, dataIndex)) {
        return OutOfRange(objectiveIndex, "objective class data", dataIndex, db.ObjectiveClassTable.size());
    }

    std::int64_t h = db.ObjectiveClassTable[static_cast<std::size_t>(dataIndex)].FirstPointHeader;
    // Index 0 ends the chain, so header 0 is never visited. The step limit stops a chain that
    // loops, and with an empty header table no header is read and the ends get "-".
    for (std::size_t steps = 0; h != 0 && steps < PointHeaders.size(); ++steps) {
        if (!Within(PointHeaders, h)) {
            return OutOfRange(objectiveIndex, "point header", h, PointHeaders.size());
        }
        const PointHeader& header = PointHeaders[static_cast<std::size_t>(h)];
        // Advanced before the tests below, so that a skipped header still leads on to the next
        // one.
        h = header.NextHeader;
        if (header.Runway > 1) {
            continue;
        }
        RunwayRecord& runway = airbase.Runways[header.Runway];
        if (header.Kind == RunwayOutlineKind) {
            runway.Present = true;
            continue;
        }
        if (header.Kind != RunwayEndKind) {
            continue;
        }
        // Ends are filled in chain order; a third end header for the same runway is ignored.
        RunwayEnd* end = !runway.Ends[0].Used ? &runway.Ends[0] : !runway.Ends[1].Used ? &runway.Ends[1] : nullptr;
        if (end == nullptr) {
            continue;
        }
        end->Used = true;
        end->Heading = NormalizeHeading(header.Heading);
        end->Designator.clear();
        for (std::int64_t k = 0; k < header.PointCount; ++k) {
            const std::int64_t p = static_cast<std::int64_t>(header.FirstPoint) + k;
            if (!Within(PointData, p)) {
                return OutOfRange(objectiveIndex, "point", p, PointData.size());
            }
            const PointRecord& point = PointData[static_cast<std::size_t>(p)];
            // If several points of one kind belong to an end, the last one counts; points of other
            // types are passed over.
            if (IsTypeOne(point.Type)) {
                end->TypeOneX = point.X;
                end->TypeOneY = point.Y;
            } else if (IsTypeTwo(point.Type)) {
                end->TypeTwoX = point.X;
                end->TypeTwoY = point.Y;
            }
        }
    }
    SetDesignators(airbase);
    return std::nullopt;
}

void AirbaseTables::Release()
{
    PointHeaders.clear();
    PointData.clear();
    Airbases.Clear();
}
