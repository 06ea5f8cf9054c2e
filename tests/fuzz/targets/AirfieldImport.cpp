// The airfield import as a whole, over a generated simulator theater: the point headers "Falcon4.phd" and
// the point data "Falcon4.pd" with the walk of each airbase's chain of headers, and the station file
// "stations+ils.dat". Whatever the three files hold, the import ends (a chain that comes back to itself
// too); when it fails the theater's airfields stay as they were, and when it succeeds there is at most one
// airfield per line of the station file, each of a team 0..7, every runway end none ("-" or empty) or a
// runway number of 01..36 with side letters.
#include "display/radio/AirfieldImport.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/airfields/AirfieldFixture.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cctype>

namespace {

class NoWindows : public WindowHooks, public FrequencyTreeView {
public:
    void UnhookWindows() override {}
    void HookWindows() override {}
    void RefreshList(int, int, const std::string&, bool) override {}
    void UpdateTreeviewCheckBoxes() override {}
    void ClearCheckboxes() override {}
};

bool IsRunwayEnd(const std::string& designator)
{
    // No end: "-" on an airbase, nothing on a station that is none.
    if (designator == "-" || designator.empty()) {
        return true;
    }
    // A side letter for each end of the other runway on the same heading: two only where both ends of that
    // runway share one heading (odd data, read as it stands).
    if (designator.size() < 2 || designator.size() > 4 || !std::isdigit(static_cast<unsigned char>(designator[0])) ||
        !std::isdigit(static_cast<unsigned char>(designator[1]))) {
        return false;
    }
    const int number = (designator[0] - '0') * 10 + (designator[1] - '0');
    return number >= 1 && number <= 36 &&
           std::all_of(designator.begin() + 2, designator.end(), [](char c) { return c == 'L' || c == 'R'; });
}

std::string PointFilesInput(const std::string& headers, const std::string& points, const std::string& stations)
{
    return FuzzInputWriter().Chunk(headers).Chunk(points).Bytes(stations).Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AirfieldFixture theater;
    static NoWindows windows;
    static RadioStore radio(RadioContext{theater.home.Path(), [] { return nullptr; }});
    static AirfieldImport import(radio, [] {});
    static ScriptedPrompter prompts;
    static const bool attached = [] {
        radio.SetTreeView(&windows);
        import.Attach(prompts, windows);
        return true;
    }();
    (void)attached;
    prompts.ClearCalls();

    FuzzInput input(data, size);
    const std::string_view headers = input.Chunk();
    const std::string_view points = input.Chunk();
    const std::string_view stations = input.Rest();
    theater.WriteObjectFile("FALCON4.PHD", std::string(headers));
    theater.WriteObjectFile("falcon4.pd", std::string(points));
    theater.WriteStations(std::string(stations));

    const RadioData before = radio.Data;
    const bool imported = import.Import(theater.folders, theater.CampaignFile());
    if (!imported) {
        FUZZ_CHECK(radio.Data == before);
        return 0;
    }
    const std::size_t lines = static_cast<std::size_t>(std::count(stations.begin(), stations.end(), '\n')) + 1;
    FUZZ_CHECK(radio.Data.Airfields.Count() <= lines);
    for (std::size_t i = 1; i <= radio.Data.Airfields.Count(); ++i) {
        const AirfieldRecord& a = radio.Data.Airfields[i];
        FUZZ_CHECK(a.TeamIndex <= 7);
        for (const std::string& end : a.IlsDes) {
            FUZZ_CHECK(IsRunwayEnd(end));
        }
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const AirfieldFixture f;
    const std::string headers = PointHeaderFile(f.headers);
    const std::string points = PointDataFile(f.points);
    // A chain that comes back to itself, and one that leaves the table.
    std::vector<PointHeaderSpec> loop = f.headers;
    loop[10].NextHeader = 5;
    std::vector<PointHeaderSpec> outside = f.headers;
    outside[6].FirstPoint = 400;
    outside[9].NextHeader = 300;
    return {
        PointFilesInput(headers, points, AirfieldFixture::StationsText()),
        PointFilesInput(PointHeaderFile(loop), points, AirfieldFixture::StationsText()),
        PointFilesInput(PointHeaderFile(outside), points, AirfieldFixture::StationsText()),
        PointFilesInput(PointHeaderFile(f.headers, 90), PointDataFile(f.points, -1), AirfieldFixture::StationsText()),
        PointFilesInput(headers, points, "12 7 X 0 40\r\n99999 1\r\n"),
        PointFilesInput(headers, points, "30 a b c d e f g h i j k l m\n\n\t\n12 x X y\n"),
    };
}
