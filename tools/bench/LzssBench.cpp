// LZSS expand and compress throughput beside zlib's inflate and deflate, on the same data in the same run.
#include "simdata/Lzss.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// 1 MiB shaped like campaign data: runs of repeated records with small changes, text, and noise.
const Bytes& SampleData()
{
    // Built on the first call, which the benchmarks make before their timed loops, and then shared
    // by them. The fixed seed gives the same bytes on every run, because the standard pins down
    // the output of mt19937.
    static const Bytes data = [] {
        std::mt19937 rng(42);
        const std::string words[] = {"Kunsan ", "Osan ", "bridge ", "depot ", "radar ", "airbase ", "port "};
        Bytes b;
        b.reserve(1 << 20);
        // Whole blocks are appended until the size is reached, so the last one may overshoot: the
        // text block adds at most 320 bytes, the record block 768 and the noise block 256.
        while (b.size() < (1u << 20)) {
            switch (rng() % 3) {
            case 0:
                for (int i = 0; i < 40; ++i) {
                    const std::string& w = words[rng() % 7];
                    b.insert(b.end(), w.begin(), w.end());
                }
                break;
            case 1:
                for (int i = 0; i < 64; ++i) {
                    // A record is 12 bytes: an id from 1000 to 1049, low byte first, then one
                    // value from 0 to 3 written eight times. Id 1000 becomes E8 03 00 00.
                    const std::uint32_t id = 1000 + rng() % 50;
                    for (int k = 0; k < 4; ++k) {
                        b.push_back(static_cast<std::uint8_t>(id >> (8 * k)));
                    }
                    b.insert(b.end(), 8, static_cast<std::uint8_t>(rng() % 4));
                }
                break;
            default:
                for (int i = 0; i < 256; ++i) {
                    b.push_back(static_cast<std::uint8_t>(rng()));
                }
                break;
            }
        }
        // Cuts off the overshoot, so the input is exactly 1,048,576 bytes.
        b.resize(1 << 20);
        return b;
    }();
    return data;
}

void LzssCompressBench(benchmark::State& state)
{
    const Bytes& input = SampleData();
    // LzssCompress is given no output capacity, so the buffer must have room for the worst case
    // beforehand.
    Bytes out(LzssCompressBound(input.size()));
    std::size_t packed = 0;
    for (auto _ : state) {
        packed = LzssCompress(input.data(), input.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts uncompressed bytes here and in the other three benchmarks, which keeps
    // their rates comparable. A ratio below 1 means the data shrank.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
}

void LzssExpandBench(benchmark::State& state)
{
    const Bytes& input = SampleData();
    Bytes packed(LzssCompressBound(input.size()));
    // Shrinks the buffer to the compressed length, so that packed.size() below is the length of
    // the stream and not the bound.
    packed.resize(LzssCompress(input.data(), input.size(), packed.data()));
    Bytes out(input.size());
    for (auto _ : state) {
        const LzssExpandResult r = LzssExpand(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    // Compared once after the loop, outside the timing. It sees the result of the last pass.
    if (out != input) {
        state.SkipWithError("expansion differs from the input");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void ZlibDeflateBench(benchmark::State& state)
{
    const Bytes& input = SampleData();
    Bytes out(compressBound(static_cast<uLong>(input.size())));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the room available and overwrites it with the compressed length,
        // so it is reset on each pass. Otherwise the second pass would be offered just the length
        // of the first result.
        packed = static_cast<uLongf>(out.size());
        compress2(out.data(), &packed, input.data(), static_cast<uLong>(input.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
}

void ZlibInflateBench(benchmark::State& state)
{
    const Bytes& input = SampleData();
    Bytes packed(compressBound(static_cast<uLong>(input.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedLength, input.data(), static_cast<uLong>(input.size()), Z_DEFAULT_COMPRESSION);
    Bytes out(input.size());
    for (auto _ : state) {
        // Also both capacity and result, hence set again before each call.
        uLongf outLength = static_cast<uLongf>(out.size());
        const int rc = uncompress(out.data(), &outLength, packed.data(), packedLength);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != input) {
        state.SkipWithError("inflate differs from the input");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

} // namespace

// Registered in pairs, so each LZSS result is reported next to its zlib counterpart.
BENCHMARK(LzssExpandBench)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflateBench)->Unit(benchmark::kMillisecond);
BENCHMARK(LzssCompressBench)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflateBench)->Unit(benchmark::kMillisecond);
