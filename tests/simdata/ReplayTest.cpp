// Replays a small fixed corpus and deterministic mutations of it through the bounded expander and the
// campaign reader. Every buffer is exactly as large as its data, so the sanitizers catch any access past
// it; the checks below catch results that do not fit their inputs.
#include "simdata/CampaignData.h"
#include "simdata/Lzss.h"
#include "tests/simdata/CampaignFixture.h"

#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Flips bits, overwrites bytes with values that make counts and offsets extreme, cuts or extends.
Bytes Mutate(Bytes input, std::mt19937& rng)
{
    static constexpr std::uint8_t extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // One to four edits, each applied to the result of the one before.
    const unsigned edits = 1 + rng() % 4;
    for (unsigned e = 0; e < edits; ++e) {
        const unsigned kind = rng() % 5;
        // An empty input has no byte to change or cut, so only the insertion, kind 4, may run on
        // it.
        if (input.empty() && kind != 4) {
            continue;
        }
        // The modulus is 1 for an empty input, which avoids dividing by zero and gives position 0.
        const std::size_t at = rng() % (input.empty() ? 1 : input.size());
        switch (kind) {
        case 0:
            input[at] = static_cast<std::uint8_t>(input[at] ^ (1u << (rng() % 8)));
            break;
        case 1:
            input[at] = extremes[rng() % std::size(extremes)];
            break;
        case 2:
            // The run stops at the end of the input: with 10 bytes and at = 8, only bytes 8 and 9
            // change.
            for (std::size_t k = at; k < input.size() && k < at + 4; ++k) {
                input[k] = 0xFF;
            }
            break;
        case 3:
            // Because at is below the size, this drops at least one byte, and at = 0 empties the
            // input for the edits that follow.
            input.resize(at);
            break;
        default: {
            // Inserts 0 to 15 copies of one value; with 0 the edit changes nothing.
            const std::size_t count = rng() % 16;
            const auto value = static_cast<std::uint8_t>(rng());
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), count, value);
            break;
        }
        }
    }
    return input;
}

std::vector<Bytes> CampaignCorpus()
{
    std::vector<Bytes> corpus;
    const CampaignFixture f = MakeCampaignFixture(4);
    corpus.push_back(ToBytes(f.Build(CampaignWriter::Layout::DirectoryLast)));
    corpus.push_back(ToBytes(f.Build(CampaignWriter::Layout::DirectoryFirst)));
    // Adds the same header under two names, with the owners between them, so the reader also meets
    // a directory with more than one header entry.
    CampaignWriter twoHeaders;
    twoHeaders.AddHeader("a.cmp", f.Header);
    twoHeaders.AddOwners("a.obd", f.Owners);
    twoHeaders.AddHeader("cmp", f.Header);
    corpus.push_back(ToBytes(twoHeaders.Build(CampaignWriter::Layout::DirectoryFirst)));
    corpus.push_back({});
    corpus.push_back({4, 0, 0, 0, 0, 0, 0, 0});
    return corpus;
}

std::vector<Bytes> LzssCorpus()
{
    const std::string samples[] = {"", "x", std::string(20, 'x'), "bullseye objective airbase bullseye objective",
                                   std::string(5000, '\0')};
    std::vector<Bytes> corpus;
    for (const std::string& s : samples) {
        corpus.push_back(ToBytes(LzssPack(s)));
    }
    // Goes in as raw bytes, without passing through LzssPack.
    corpus.push_back({0x00, 0xF0, 0x00});
    return corpus;
}

TEST(Replay, BoundedExpanderStaysInsideItsBuffers)
{
    // The fixed seed makes each run draw the same values, so a round number in a failure message
    // leads back to its input. Adding or removing a draw changes the rounds after it.
    std::mt19937 rng(20261214);
    const std::vector<Bytes> corpus = LzssCorpus();
    for (int round = 0; round < 20000; ++round) {
        const Bytes& seed = corpus[static_cast<std::size_t>(round) % corpus.size()];
        // The first pass over the corpus uses the seeds unchanged: with six seeds, rounds 0 to 5
        // are intact and round 6 is the first to mutate, starting again at seed 0.
        const Bytes src = round < static_cast<int>(corpus.size()) ? seed : Mutate(seed, rng);
        // Lengths from 0 to 5999 make the output sometimes too short and sometimes too long for
        // the 5000-byte sample.
        const std::size_t outLength = rng() % 6000;
        Bytes dst(outLength);
        const LzssExpandResult r = LzssExpand(src.data(), src.size(), dst.data(), dst.size());
        ASSERT_LE(r.SourceUsed, src.size()) << round;
        ASSERT_LE(r.Produced, outLength) << round;
        // SourceEnded means the input ran out before the output was full, so an exactly filled
        // output must not report it.
        if (r.SourceEnded) {
            ASSERT_LT(r.Produced, outLength) << round;
        }
    }
}

TEST(Replay, CampaignReaderStaysInsideTheFileAndKeepsItsLists)
{
    std::mt19937 rng(6);
    const std::vector<Bytes> corpus = CampaignCorpus();
    for (int round = 0; round < 20000; ++round) {
        const Bytes& seed = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const Bytes file = round < static_cast<int>(corpus.size()) ? seed : Mutate(seed, rng);
        CampaignData data;
        const std::int32_t result = ReadCampaignBytes(data, file);
        ASSERT_TRUE(result == CampaignReadOk || result == CampaignDamaged) << round;
        // Checked for damaged files too, where a list may be shorter than its count but not
        // longer.
        ASSERT_LE(data.Objectives.size(), data.ObjCount) << round;
        ASSERT_LE(data.States.size(), data.ObdCount) << round;
        for (const CompressedSection* s : {&data.Cmp, &data.Obj, &data.Obd}) {
            if (!s->Expanded.empty()) {
                // An expanded section holds 100 bytes more than its stated length: an
                // UnpackedLength of 50 needs a buffer of 150.
                ASSERT_EQ(s->Expanded.size(), static_cast<std::size_t>(s->UnpackedLength) + 100) << round;
                ASSERT_EQ(s->Packed.size(), static_cast<std::size_t>(s->PackedLength)) << round;
            }
        }
        for (const CampaignObjective& o : data.Objectives) {
            // Both list lengths must match their fields whatever the result, so an objective kept
            // from a damaged file is still consistent.
            ASSERT_EQ(o.ByteList.size(), o.Field18);
            ASSERT_EQ(o.Links.size(), o.Field24);
        }
        // Only a successful read promises a complete directory.
        if (result == CampaignReadOk) {
            ASSERT_EQ(data.Directory.size(), data.EntryCount);
        }
    }
}

} // namespace
