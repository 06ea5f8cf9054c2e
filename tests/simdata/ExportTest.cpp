// The shared library as its callers see it: loaded by path with dlopen, and called from C.
#include "simdata/molvy.h"
#include "tests/simdata/CampaignFixture.h"
#include "tests/simdata/MolvyFromC.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Opens the built library at run time, resolves its exports by name into a table of function
// pointers, and checks what those pointers return against campaign files written to a temporary
// folder. The fixture fills the table before each of its tests and afterwards runs the clean-up
// and closes the library. Molvy_Init creates the holders and returns the handle that GetTac hands
// back after a read; the path-taking exports work without it. The final test goes through C code
// instead and compares the report it fills with the same campaign data.
struct MolvyApi {
    decltype(&::Molvy_Init) Init = nullptr;
    decltype(&::Molvy_CleanUp) CleanUp = nullptr;
    decltype(&::LZSS_C_Expand) Expand = nullptr;
    decltype(&::LZSS_C_Compress) Compress = nullptr;
    decltype(&::GetTac) Tac = nullptr;
    decltype(&::GetTacCountryNames_New) NamesNew = nullptr;
    decltype(&::GetObjectivesFromTacNew) ObjectivesNew = nullptr;
    decltype(&::GetObjectivesFromTac) Objectives = nullptr;
    decltype(&::GetTacCountryNames) Names = nullptr;
    decltype(&::GetBullseyeFromTac) Bullseye = nullptr;
    decltype(&::ExpandCMP) ExpandCmp = nullptr;
};

class MolvyLibraryFile : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and GoogleTest then skips the test body but still runs
    // TearDown, which is why TearDown tests both pointers for null.
    void SetUp() override
    {
        const char* bin = std::getenv("HALVERN_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "HALVERN_BIN_DIR names the build's program folder";
        const std::string path = (std::filesystem::path(bin) / "libmolvy.so").string();
        // RTLD_NOW binds undefined symbols at this call, so an unresolvable one fails here with a
        // dlerror text and not in the middle of a test. RTLD_LOCAL keeps the library's symbols
        // from serving libraries loaded later.
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        Load(api_.Init, "Molvy_Init");
        Load(api_.CleanUp, "Molvy_CleanUp");
        Load(api_.Expand, "LZSS_C_Expand");
        Load(api_.Compress, "LZSS_C_Compress");
        Load(api_.Tac, "GetTac");
        Load(api_.NamesNew, "GetTacCountryNames_New");
        Load(api_.ObjectivesNew, "GetObjectivesFromTacNew");
        Load(api_.Objectives, "GetObjectivesFromTac");
        Load(api_.Names, "GetTacCountryNames");
        Load(api_.Bullseye, "GetBullseyeFromTac");
        Load(api_.ExpandCmp, "ExpandCMP");
    }

    // Clean-up comes before dlclose because the pointer leads into the library's code, which may
    // be unmapped after the close. Tests that already cleaned up reach this too, so a repeated
    // Molvy_CleanUp has to be harmless.
    void TearDown() override
    {
        if (api_.CleanUp != nullptr) {
            api_.CleanUp();
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }

    template <typename F> void Load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(library_, name));
        EXPECT_NE(f, nullptr) << name;
    }

    // The exports take char paths, and u8string yields char8_t, so the UTF-8 bytes are copied over
    // one by one. This carries a name such as Théâtre/partial.tac through unchanged.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::u8string path = home_.WriteFile(name, bytes).u8string();
        return std::string(path.begin(), path.end());
    }

    // The eight team names and four names of a campaign, through the handle-taking export.
    std::string NamesOf(MolvyHandle handle)
    {
        char teams[8][20];
        char names[4][40];
        // The fill tells two outcomes apart: a refused call leaves 320 Z characters, while an
        // empty holder gives 320 zero bytes.
        std::memset(teams, 'Z', sizeof teams);
        std::memset(names, 'Z', sizeof names);
        api_.NamesNew(handle, teams[0], teams[1], teams[2], teams[3], teams[4], teams[5], teams[6], teams[7], names[0],
                      names[1], names[2], names[3]);
        // Explicit sizes keep zero bytes and names without a terminator. Team k starts at 20 * k,
        // and the four names follow from 160, each 40 long.
        return std::string(&teams[0][0], sizeof teams) + std::string(&names[0][0], sizeof names);
    }

    TempHome home_;
    void* library_ = nullptr;
    MolvyApi api_;
};

TEST_F(MolvyLibraryFile, ExportsOnlyItsInterface)
{
    // Internal functions and the static layers it links stay hidden.
    EXPECT_EQ(dlsym(library_, "_Z10LzssExpandPKhmPhm"), nullptr);
    // This is the mangled form of ByteReader::U8(). Such a string has to follow a rename or
    // changed parameters, since a stale one also gives null.
    EXPECT_EQ(dlsym(library_, "_ZN10ByteReader2U8Ev"), nullptr);
}

TEST_F(MolvyLibraryFile, LzssExportsKeepTheirContract)
{
    const std::uint8_t run[20] = {0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78,
                                  0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78};
    std::uint8_t packed[23] = {};
    ASSERT_EQ(api_.Compress(run, packed, 20), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(packed, packed + 6),
              (std::vector<std::uint8_t>{0x01, 0x78, 0xF0, 0x01, 0x00, 0x12}));
    std::uint8_t out[20] = {};
    // The result counts packed bytes consumed, 6, and not the 20 bytes produced; a caller can use
    // it to step past the packed data.
    EXPECT_EQ(api_.Expand(packed, out, 20), 6);
    EXPECT_EQ(std::memcmp(out, run, 20), 0);
    // With no output wanted, expansion still reports one packed byte as used, whereas compression
    // of nothing reports 0.
    EXPECT_EQ(api_.Expand(packed, out, 0), 1);
    EXPECT_EQ(api_.Compress(run, packed, 0), 0);
}

TEST_F(MolvyLibraryFile, GlobalHolderServesTheLastCampaignRead)
{
    const CampaignFixture f = MakeCampaignFixture();
    const std::string full = Write("full.tac", f.Build());
    CampaignWriter noOwners;
    noOwners.AddHeader("x.cmp", f.Header);
    noOwners.AddObjectives("x.obj", {f.Objectives[0], f.Objectives[1]});
    const std::string partial = Write("Théâtre/partial.tac", noOwners.Build());

    std::int32_t objectives = -1;
    std::int32_t owners = -1;
    EXPECT_EQ(api_.Tac(full.c_str(), &objectives, &owners), nullptr) << "no holder before Molvy_Init";
    EXPECT_EQ(objectives, 0);
    EXPECT_EQ(owners, 0);
    api_.CleanUp();

    const MolvyHandle handle = api_.Init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(api_.Tac(full.c_str(), &objectives, &owners), handle);
    EXPECT_EQ(objectives, 50);
    EXPECT_EQ(owners, 50);

    // The export gets no array sizes, so the arrays must be as long as the counts GetTac reported.
    std::vector<TacObjective> tac(50);
    std::vector<ObjectiveOwnerEntry> entries(50);
    api_.ObjectivesNew(handle, tac.data(), entries.data());
    EXPECT_EQ(tac[49].Id, f.Objectives[49].Field2);
    EXPECT_EQ(tac[49].X, f.Objectives[49].Field5);
    EXPECT_EQ(entries[49].Id, f.Owners[49].Id);
    EXPECT_EQ(entries[49].Owner, f.Owners[49].Owner);
    const std::string names = NamesOf(handle);
    // The eighth team starts at 140. Its 20 letters fill the field and leave no room for a
    // terminator.
    EXPECT_EQ(names.substr(7 * 20, 20), "ABCDEFGHIJKLMNOPQRST");

    // Any other handle is refused and nothing is written.
    std::vector<TacObjective> untouched(50);
    std::memset(untouched.data(), 0xCD, 50 * sizeof(TacObjective));
    // A non-null address that Molvy_Init did not return, to show that more than null is refused.
    const auto other = reinterpret_cast<MolvyHandle>(tac.data());
    api_.ObjectivesNew(other, untouched.data(), entries.data());
    api_.ObjectivesNew(nullptr, untouched.data(), entries.data());
    EXPECT_EQ(untouched[0].Id, static_cast<std::int32_t>(0xCDCDCDCD));
    EXPECT_EQ(NamesOf(other), std::string(8 * 20 + 4 * 40, 'Z'));

    // Path-based reads leave the global holder as it is.
    std::int16_t x = 0;
    std::int16_t y = 0;
    // These four calls read the partial file. If one replaced the held campaign, the names or the
    // last objective compared below could no longer match.
    api_.Bullseye(partial.c_str(), &x, &y);
    EXPECT_EQ(api_.Objectives(partial.c_str(), nullptr, nullptr, nullptr, nullptr), 2);
    char team[8][20];
    char name[4][40];
    api_.Names(partial.c_str(), team[0], team[1], team[2], team[3], team[4], team[5], team[6], team[7], name[0],
               name[1], name[2], name[3]);
    const std::string raw = (home_.Path() / "raw.bin").string();
    api_.ExpandCmp(partial.c_str(), raw.c_str(), raw.c_str());
    EXPECT_EQ(NamesOf(handle), names);
    std::vector<TacObjective> again(50);
    api_.ObjectivesNew(handle, again.data(), entries.data());
    EXPECT_EQ(again[49].Id, f.Objectives[49].Field2);

    // A file without owner records reports none, even after one with them.
    EXPECT_EQ(api_.Tac(partial.c_str(), &objectives, &owners), handle);
    EXPECT_EQ(objectives, 2);
    EXPECT_EQ(owners, 0);

    // A path that names no file.
    EXPECT_EQ(api_.Tac((home_.Path() / "none.tac").string().c_str(), &objectives, &owners), handle);
    EXPECT_EQ(objectives, 0);
    EXPECT_EQ(owners, 0);
    EXPECT_EQ(NamesOf(handle), std::string(8 * 20 + 4 * 40, '\0'));

    // After clean-up the old handle is refused.
    api_.CleanUp();
    EXPECT_EQ(NamesOf(handle), std::string(8 * 20 + 4 * 40, 'Z'));
    EXPECT_EQ(api_.Tac(full.c_str(), &objectives, &owners), nullptr);
    api_.CleanUp();
}

TEST_F(MolvyLibraryFile, EachInitGivesFreshHolders)
{
    const CampaignFixture f = MakeCampaignFixture(7);
    const std::string a = Write("a.tac", f.Build());
    const std::string b = Write("b.tac", MakeCampaignFixture(3).Build());
    std::int32_t objectives = 0;
    std::int32_t owners = 0;

    MolvyHandle handle = api_.Init();
    api_.Tac(a.c_str(), &objectives, &owners);
    EXPECT_EQ(objectives, 7);
    api_.CleanUp();
    handle = api_.Init();
    EXPECT_EQ(api_.Tac(b.c_str(), &objectives, &owners), handle);
    EXPECT_EQ(objectives, 3);
    EXPECT_EQ(owners, 3);

    // A second Molvy_Init without clean-up replaces the holders; the new one starts empty.
    const MolvyHandle again = api_.Init();
    ASSERT_NE(again, nullptr);
    // Zero bytes mean the handle is accepted but the names read from b.tac are gone.
    EXPECT_EQ(NamesOf(again), std::string(8 * 20 + 4 * 40, '\0'));
    EXPECT_EQ(api_.Tac(a.c_str(), &objectives, &owners), again);
    EXPECT_EQ(objectives, 7);
}

// The callback gets a count and no context pointer, so it reports through this variable. -1 stands
// for not called yet.
std::int32_t g_count = -1;
void CountCallback(std::int32_t count)
{
    g_count = count;
}

TEST_F(MolvyLibraryFile, PathFunctionsWorkWithoutInitAndDeliverLittleForAMissingFile)
{
    const CampaignFixture f = MakeCampaignFixture(2);
    const std::string path = Write("c.tac", f.Build());
    const std::string missing = (home_.Path() / "missing.tac").string();

    std::int16_t x = 5;
    std::int16_t y = 5;
    api_.Bullseye(path.c_str(), &x, &y);
    EXPECT_EQ(x, -1234);
    EXPECT_EQ(y, 31000);
    // x and y hold the previous bullseye here, so the zeros prove that a missing file overwrites
    // them.
    api_.Bullseye(missing.c_str(), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    char teams[8][20];
    char names[4][40];
    api_.Names(path.c_str(), teams[0], teams[1], teams[2], teams[3], teams[4], teams[5], teams[6], teams[7], names[0],
               names[1], names[2], names[3]);
    EXPECT_EQ(std::string(teams[1]), "USA");
    EXPECT_EQ(std::string(names[0]), "First name");

    EXPECT_EQ(api_.Objectives(path.c_str(), CountCallback, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(g_count, 2);
    // The count callback runs even for a missing file: g_count was 2 and becomes 0.
    EXPECT_EQ(api_.Objectives(missing.c_str(), CountCallback, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g_count, 0);

    const std::string raw = (home_.Path() / "raw.bin").string();
    const std::string expanded = (home_.Path() / "expanded.bin").string();
    api_.ExpandCmp(path.c_str(), raw.c_str(), expanded.c_str());
    EXPECT_EQ(home_.ReadFile("expanded.bin"), CampaignHeaderBytes(f.Header));
    EXPECT_EQ(home_.ReadFile("raw.bin"), LzssPack(CampaignHeaderBytes(f.Header)));
    // Both outputs already hold data from the call above, so this also shows that they are
    // truncated. The existence check tells an empty file from an absent one.
    api_.ExpandCmp(missing.c_str(), raw.c_str(), expanded.c_str());
    EXPECT_TRUE(std::filesystem::exists(raw));
    EXPECT_EQ(home_.ReadFile("raw.bin"), "");
    EXPECT_EQ(home_.ReadFile("expanded.bin"), "");
}

TEST(MolvyFromCCaller, CallsEveryFunctionThroughTheHeader)
{
    TempHome home;
    const CampaignFixture f = MakeCampaignFixture();
    const std::u8string u8 = home.WriteFile("c.tac", f.Build()).u8string();
    const std::string path(u8.begin(), u8.end());

    MolvyFromCReport report;
    MolvyFromC(path.c_str(), &report);
    EXPECT_GT(report.CompressedLength, 0);
    EXPECT_EQ(report.ExpandUsed, report.CompressedLength);
    EXPECT_TRUE(report.RoundTripEqual);
    EXPECT_TRUE(report.InitGaveHandle);
    EXPECT_TRUE(report.TacGaveSameHandle);
    EXPECT_EQ(report.ObjectiveCount, 50);
    EXPECT_EQ(report.OwnerEntryCount, 50);
    EXPECT_EQ(std::string(report.Team7, 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::string(report.Name3, 40), std::string(40, 'N'));
    EXPECT_EQ(report.LastObjectiveId, f.Objectives[49].Field2);
    EXPECT_EQ(report.LastObjectiveX, f.Objectives[49].Field5);
    EXPECT_EQ(report.LastOwnerId, f.Owners[49].Id);
    EXPECT_EQ(report.LastOwner, f.Owners[49].Owner);
    std::int32_t bytes = 0;
    std::int32_t links = 0;
    // The expected totals are summed from the fixture's lists, so they follow it when its
    // objectives change.
    for (const CampaignObjectiveSpec& o : f.Objectives) {
        bytes += static_cast<std::int32_t>(o.ByteList.size());
        links += static_cast<std::int32_t>(o.Links.size());
    }
    EXPECT_EQ(report.CallbackResult, 50);
    EXPECT_EQ(report.CallbackCount, 50);
    EXPECT_EQ(report.CallbackObjectives, 50);
    EXPECT_EQ(report.CallbackBytes, bytes);
    EXPECT_EQ(report.CallbackLinks, links);
    EXPECT_EQ(report.BullseyeX, -1234);
    EXPECT_EQ(report.BullseyeY, 31000);
}

} // namespace
