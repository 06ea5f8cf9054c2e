// The ground outline of a model at the segment cap (65,536 segments): a damaged model whose index node
// links to itself (the same polygon 512 times over), and a model of as many segments with hardly any
// duplicates. Each run loads the model, then turns, places and thins its segments.
#include "simdata/Lod.h"
#include "tests/support/LodWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Segments = 65536;

std::filesystem::path WriteModel(const std::string& name, const std::string& block)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << block;
    return path;
}

// 2,048 ground vertices and 512 index lists of 128 random indices each.
std::string ScatteredModel()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> feet(-30000.0f, 30000.0f);
    std::vector<std::array<float, 3>> vertices(2048);
    for (auto& v : vertices) {
        v = {feet(rng), feet(rng), 0.0f};
    }
    LodModelWriter m;
    const int root = m.AddVertexNode(1, vertices);
    int previous = -1;
    for (std::size_t n = 0; n < Segments / 128; ++n) {
        std::vector<std::int32_t> indices(128);
        for (std::int32_t& i : indices) {
            i = static_cast<std::int32_t>(rng() % vertices.size());
        }
        const int node = m.AddIndexNode(7, indices);
        if (previous < 0) {
            m.SetChild1(root, node);
        } else {
            m.SetNext(previous, node);
        }
        previous = node;
    }
    return m.Block();
}

void GroundOutline(benchmark::State& state, const std::filesystem::path& path)
{
    LodHolder loaded;
    if (!ReadLodModel(loaded, path, 0) || LodLineCount(loaded) != static_cast<std::int32_t>(Segments)) {
        state.SkipWithError("the model did not load");
        return;
    }
    std::vector<LodSegment> out(Segments);
    std::int32_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LodHolder model = loaded;
        state.ResumeTiming();
        kept = TakeLodLinesOnGround(model, out, 100.0f, 200.0f, 33.0f, 0.001f, 10.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Segments));
}

void LodGroundOutlineSelfLinked(benchmark::State& state)
{
    static const std::filesystem::path path =
        WriteModel("halvern-bench-selflinked.LOD", SelfLinkedLodModel(Segments / 128, 128).Block());
    GroundOutline(state, path);
}
BENCHMARK(LodGroundOutlineSelfLinked)->Unit(benchmark::kMillisecond);

void LodGroundOutlineScattered(benchmark::State& state)
{
    static const std::filesystem::path path = WriteModel("halvern-bench-scattered.LOD", ScatteredModel());
    GroundOutline(state, path);
}
BENCHMARK(LodGroundOutlineScattered)->Unit(benchmark::kMillisecond);

} // namespace
