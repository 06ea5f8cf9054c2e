#include "tests/theaterimport/ImportFixture.h"

#include "common/ByteWriter.h"
#include "tests/support/CampaignWriter.h"
#include "tests/support/TerrainWriter.h"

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
    for (std::size_t i = 0; i < limits.size(); ++i) {
        if (elevation < limits[i]) {
            return static_cast<std::uint8_t>(i + 1);
        }
    }
    return static_cast<std::uint8_t>(limits.size());
}

std::string ImportFixture::MapHeader(std::int32_t blocks, std::size_t bytes)
{
    ByteWriter out;
    out.Zeros(1068);
    out.I32(blocks);
    out.Zeros(1104 - out.Size());
    out.F32(Lon0);
    out.F32(Lat0);
    std::string text = out.Text();
    text.resize(bytes, '\0');
    return text;
}

void ImportFixture::WriteTheaterFiles(std::int32_t size) const
{
    const TerrainFiles terrain = MakeTerrainFiles(size, [](int x, int y) {
        TerrainPostValue post;
        post.TextureCode = IsWater(x, y) ? WaterCode : LandCode;
        post.Elevation = Elevation(x, y);
        return post;
    });
    const std::string terrainDir = "Data\\" + TerrainDir();
    sim.WriteFile(terrainDir + "\\terrain\\theater.L2", terrain.L2);
    sim.WriteFile(terrainDir + "\\terrain\\theater.O2", terrain.O2);
    sim.WriteFile(terrainDir + "\\terrain\\theater.map", MapHeader(size / 16));
    // Set 0 (codes 0-15) is water, set 1 (codes 16-31) land.
    sim.WriteFile(terrainDir + "\\texture\\texture.bin", MakeTextureFile({{1, {{{}, 0}}}, {3, {{{}, 0}}}}));

    CampaignHeaderSpec header;
    header.TeamNames[1] = "USA";
    header.BullseyeX = BullX;
    header.BullseyeY = BullY;
    CampaignWriter campaign;
    campaign.AddHeader("te_new.cmp", header);
    sim.WriteFile("Data\\campaign\\te_new.tac", campaign.Build());
}

void ImportFixture::Detect()
{
    DetectSimInstalls(installs, store, [](const std::string&, const std::string&) {});
}
