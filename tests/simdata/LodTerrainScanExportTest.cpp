// The terrain, model outline and memory scan exports found by name in the library file, as a caller that
// loads it at run time finds them.
#include "simdata/molvy.h"
#include "tests/support/LodWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Opens the built library, looks up its terrain, model and scan exports by name and, if each was
// found, calls a number of them with small inputs whose results are known. Lookup and calls form
// one test, with the table of pointers local to it. The terrain and scan calls need no set-up,
// while the model calls run between Molvy_Init and Molvy_CleanUp and share the handle that GetLOD
// returns.
struct Api {
    decltype(&::Molvy_Init) Init = nullptr;
    decltype(&::Molvy_CleanUp) CleanUp = nullptr;
    decltype(&::ScanMemory) Scan = nullptr;
    decltype(&::XYToSerial) XY = nullptr;
    decltype(&::SegToSerial) Seg = nullptr;
    decltype(&::ReadLFileC) ReadPosts = nullptr;
    decltype(&::GetMaxHeightC) MaxHeight = nullptr;
    decltype(&::MakeElvPicC) Bands = nullptr;
    decltype(&::GetLOD) Lod = nullptr;
    decltype(&::GetLODLinesNum) LinesNum = nullptr;
    decltype(&::GetLODPointNum) PointNum = nullptr;
    decltype(&::GetLODLines) Lines = nullptr;
    decltype(&::GetLODLines_OnGround) OnGround = nullptr;
};

int calls = 0;

void CountCall(const uint8_t*, int32_t)
{
    ++calls;
}

TEST(LodTerrainScanExportTest, EveryFunctionIsExportedByItsName)
{
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "HALVERN_BIN_DIR names the build's program folder";
    void* library = dlopen((std::filesystem::path(bin) / "libmolvy.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    Api api;
    const auto load = [&](auto& f, const char* name) {
        // decltype(f) is a reference type inside this lambda, and a cast of the looked-up address
        // to it would not compile, so the reference is removed first.
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(library, name));
        EXPECT_NE(f, nullptr) << name;
        return f != nullptr;
    };
    // Every name is looked up, and each missing one reported, before any is used.
    const bool loaded[] = {load(api.Init, "Molvy_Init"),
                           load(api.CleanUp, "Molvy_CleanUp"),
                           load(api.Scan, "ScanMemory"),
                           load(api.XY, "XYToSerial"),
                           load(api.Seg, "SegToSerial"),
                           load(api.ReadPosts, "ReadLFileC"),
                           load(api.MaxHeight, "GetMaxHeightC"),
                           load(api.Bands, "MakeElvPicC"),
                           load(api.Lod, "GetLOD"),
                           load(api.LinesNum, "GetLODLinesNum"),
                           load(api.PointNum, "GetLODPointNum"),
                           load(api.Lines, "GetLODLines"),
                           load(api.OnGround, "GetLODLines_OnGround")};
    // Calling a null pointer would end the program and lose the reports, so the calls wait until
    // each lookup has succeeded.
    const bool all = std::all_of(std::begin(loaded), std::end(loaded), [](bool ok) { return ok; });
    EXPECT_EQ(dlsym(library, "_Z12ReadLodModelR9LodHolderRKNSt10filesystem7__cxx114pathEi"), nullptr)
        << "internal functions stay hidden";
    if (all) {
        TempHome home;
        EXPECT_EQ(api.XY(1024, 1024, 1024), 1048576);
        EXPECT_EQ(api.Seg(2, 1, 1, 1, 1024), 17);
        EXPECT_EQ(api.ReadPosts("/nonexistent/theater.L2", "/nonexistent/theater.O2", 16, nullptr, nullptr), 0);
        EXPECT_EQ(api.MaxHeight("/nonexistent/theater.L2", "/nonexistent/theater.O2", 16), 0);
        calls = 0;
        // The result is 1 although the callback never ran, so the counter and not the result shows
        // that nothing was delivered.
        EXPECT_EQ(api.Scan("No window has this title", CountCall, 0), 1);
        EXPECT_EQ(calls, 0);

        LodModelWriter model;
        // Two vertices one km apart, joined by the index list 0, 1: the line there and the closing
        // line back give 2 segments and 4 points.
        const int root = model.AddVertexNode(1, {{0, 0, 0}, {3280.84f, 0, 0}});
        model.SetChild1(root, model.AddIndexNode(7, {0, 1}));
        const std::string path = home.WriteFile("model.LOD", model.File(8)).string();
        ASSERT_NE(api.Init(), nullptr);
        // 8 must equal the offset passed to File, where the model block starts.
        const MolvyHandle h = api.Lod(path.c_str(), 8);
        EXPECT_EQ(api.LinesNum(h), 2);
        EXPECT_EQ(api.PointNum(h), 4);
        LodSegment out[2] = {};
        EXPECT_EQ(api.OnGround(h, out, 1, 1, 0, 0.001f, 0), 2);
        // The far end lies 1 km from the origin at x = 1, hence 2.
        EXPECT_FLOAT_EQ(out[0].X2, 2);
        EXPECT_EQ(api.LinesNum(h), 0);
        api.CleanUp();
    }
    dlclose(library);
}

} // namespace
