// Model outlines: a model block of any content at any offset of the model file, turned and placed by any
// numbers. The walk ends, and neither outline ever has more segments than the count promised.
#include "simdata/Lod.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/LodWriter.h"

// The numbers come off the front of the input in a fixed order, and whatever is left becomes the
// model file, so FuzzSeeds has to write its fields in this same order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const float x = input.F32();
    const float y = input.F32();
    const float angle = input.F32();
    const float tolerance = input.F32();
    const float zMax = input.F32();
    const auto offset = static_cast<std::int32_t>(input.U16());
    const std::filesystem::path path = WriteFuzzScratchFile("KoreaObj.LOD", input.Rest());

    LodHolder model;
    if (!ReadLodModel(model, path, offset)) {
        // A refused read must leave the holder empty, with no nodes and no lines, rather than
        // partly filled.
        FUZZ_CHECK(model.NodeCount == 0 && LodLineCount(model) == 0);
        return 0;
    }
    const std::int32_t count = LodLineCount(model);
    FUZZ_CHECK(count >= 0 && count <= 65536);
    // TakeLodLines empties the model it is given, as the zero count after it shows, so the ground
    // outline needs a copy made before that call.
    LodHolder copy = model;
    // Four floats for each segment, so a count of 3 gives 12. The check on count comes first
    // because a negative one would turn into a huge size here.
    std::vector<float> lines(4 * static_cast<std::size_t>(count));
    TakeLodLines(model, lines, x, y, angle);
    FUZZ_CHECK(LodLineCount(model) == 0);
    std::vector<LodSegment> ground(static_cast<std::size_t>(count));
    // The tolerance and zMax may drop segments, so the result is only bounded by count, which is
    // also the size of the buffer.
    const std::int32_t kept = TakeLodLinesOnGround(copy, ground, x, y, angle, tolerance, zMax);
    FUZZ_CHECK(kept >= 0 && kept <= count);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const LodModelWriter tree = BranchingLodModel();
    std::vector<std::string> seeds;
    // The offset goes in twice, as the number the target reads and as the argument the file is
    // built with, so that both agree on where the model block is.
    const auto seed = [&](const LodModelWriter& model, std::uint16_t offset, float angle, float tolerance) {
        seeds.push_back(FuzzInputWriter()
                            .F32(100)
                            .F32(200)
                            .F32(angle)
                            .F32(tolerance)
                            .F32(4)
                            .U16(offset)
                            .Bytes(model.File(offset))
                            .Text());
    };
    seed(tree, 16, 33, 0.001f);
    seed(tree, 0, 90, 0);
    seed(SelfLinkedLodModel(3, 6), 4, 0, 0.01f);
    return seeds;
}
