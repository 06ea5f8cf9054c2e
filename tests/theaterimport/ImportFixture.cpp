/*
 * Builds a fake simulator installation with one theater on disk and detects it, as a base for the
 * import tests. The constructor registers the installation, writes the theater list, definition
 * and files, and runs the detection last, since it works on what the earlier steps wrote. Water,
 * elevation and band are pure functions of a post's column and row, so a test can compute the
 * expected result itself.
 */
#include "tests/theaterimport/ImportFixture.h"

namespace {

constexpr std::int16_t EdgeElevations[] = {0, 0, 99, 100, 499, 500, 999, 1000};

} // namespace

ImportFixture::ImportFixture() : sim(home.Path() / "sim", FakeSimInstall::Flavour::Bms)
{
    sim.Register(store);
    sim.WriteTheaterList({"Korea/korea.tdf"});
    sim.WriteTheaterDefinition("Korea/korea.tdf", {"NAME Korea", "TERRAINDIR Terrdata\\korea", "CAMPAIGNDIR campaign",
                                                   "OBJECTDIR objects", "3DDATADIR 3ddata\\"});
    WriteTheaterFiles();
    Detect();
}

bool ImportFixture::IsWater(int x, int y)
{
    // Post (1, 0) is water while the rest of column 1 is land at elevation 0, so both kinds of
    // zero occur.
    return x == 0 || (x == 1 && y == 0);
}

std::int16_t ImportFixture::Elevation(int x, int y)
{
    if (x < 8) {
        return EdgeElevations[x];
    }
    return static_cast<std::int16_t>(y * 40 + x);
}

std::uint8_t ImportFixture::Band(int x, int y, const std::vector<std::int16_t>& limits)
{
    const std::int16_t elevation = Elevation(x, y);
    if (IsWater(x, y) && elevation == 0) {
        return 0;
    }
    // Limits are exclusive upper bounds: with 100, 500, 1000, elevation 99 gives 1, 100 gives 2,
    // and 1000 falls through to the last band, 3.
    for (std::size_t i = 0; i < limits.size(); ++i) {
        if (elevation < limits[i]) {
            return static_cast<std::uint8_t>(i + 1);
        }
    }
    return static_cast<std::uint8_t>(limits.size());
}

std::string ImportFixture::MapHeader(std::int32_t blocks, std::size_t bytes)
{
    return FakeSimInstall::TheaterMapBytes(blocks, bytes, Lon0, Lat0);
}

void ImportFixture::WriteTheaterFiles(std::int32_t size) const
{
    TheaterTerrainSpec spec;
    spec.TerrainDir = TerrainDir();
    spec.CampaignDir = "campaign";
    spec.Size = size;
    spec.Lon0 = Lon0;
    spec.Lat0 = Lat0;
    spec.BullX = BullX;
    spec.BullY = BullY;
    spec.Post = [](int x, int y) {
        TerrainPostValue post;
        post.TextureCode = IsWater(x, y) ? WaterCode : LandCode;
        post.Elevation = Elevation(x, y);
        return post;
    };
    sim.WriteTheaterTerrain(spec);
}

void ImportFixture::Detect()
{
    DetectSimInstalls(installs, store, SimPaths(), [](const std::string&, const std::string&) {});
}
