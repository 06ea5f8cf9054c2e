#include "tests/airfields/AirfieldFixture.h"

AirfieldFixture::AirfieldFixture()
{
    // An airstrip class whose chain starts at header 11.
    classes.push_back({2, 0, 0, 4}); // 8 airstrip
    objectiveClasses.push_back({"Strip class", 11, 0, 0});
    scenario[0].Field12 = 12; // Kunsan
    CampaignObjectiveSpec strip = ScenarioObjective(15, 108, 30, 10, 2, 2);
    strip.Field12 = 30;
    scenario.push_back(strip); // "Osan" airstrip of Red
    WriteDatabase();
    WriteCampaign();

    // Kunsan's chain 5 6 12 1 7 8 9 10: runway 0 lies 500 ft north of the objective, runway 1 500 ft
    // south; each has an end landing east (heading 90) and one landing west (270, once given as -90).
    // A header of another kind and one of runway 2 stand in the chain. The airstrip's chain is 11 13.
    headers = {
        {},                  // 0: ends a chain
        {1, 2, 45, 0, 2, 7}, // 1: runway 2, ignored
        {},
        {},
        {},
        {8, 0, 0, 0, 0, 6},    // 5: runway 0
        {1, 2, 90, 0, 0, 12},  // 6: runway 0, landing east
        {1, 2, -90, 2, 0, 8},  // 7: runway 0, landing west
        {8, 0, 0, 0, 1, 9},    // 8: runway 1
        {1, 2, 90, 4, 1, 10},  // 9: runway 1, landing east
        {1, 2, 270, 6, 1, 0},  // 10: runway 1, landing west
        {1, 3, 180, 8, 0, 13}, // 11: the airstrip's one end, landing south
        {5, 0, 0, 0, 0, 1},    // 12: a kind of no meaning
        {8, 0, 0, 0, 0, 0},    // 13: the airstrip's runway 0
    };
    // Each end's point of type 2 lies at the runway's end, its point of type 1 1000 ft inwards, so that
    // the course from the one to the other points out along the approach.
    points = {
        {-3000, 500, 1},    {-4000, 500, 258}, // runway 0, landing east: its west end
        {3000, 500, 513},   {4000, 500, 2},    // runway 0, landing west
        {-3000, -500, 257}, {-4000, -500, 514}, {3000, -500, 1}, {4000, -500, 2},
        {0, 0, 1},          {0, 900, 7},        {0, 1000, 2}, // airstrip landing south: its north end, a point of no
                                                              // meaning
    };
    WritePointFiles();
    WriteStations(StationsText());
}

std::string AirfieldFixture::StationsText()
{
    return "# Korea stations\r\n"
           "12 7 X 0 40 0 243000 126200 10990 0 0 0\r\n"
           "\r\n"
           "  99\t 55Y  Y\t0   100 0 251000 0 0 #x\r\n"
           "30\r\n";
}

void AirfieldFixture::WritePointFiles() const
{
    WriteObjectFile("FALCON4.PHD", PointHeaderFile(headers));
    WriteObjectFile("falcon4.pd", PointDataFile(points));
}

void AirfieldFixture::WriteStations(const std::string& text) const
{
    WriteCampaignFile("Stations+ILS.dat", text);
}
