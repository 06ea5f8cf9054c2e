// The replay of one fuzz target: its seeds and every finding kept in its folder run through the target
// under the test build's sanitizers, so that what once broke a reader stays mended. With
// "--write-seeds FOLDER" the program writes the seeds as files instead, for the fuzzer to start from.
#include "tests/fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#ifndef HALVERN_FUZZ_FINDINGS
#error "HALVERN_FUZZ_FINDINGS names the folder of the target's kept findings"
#endif

namespace {

void RunInput(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::vector<std::filesystem::path> KeptFindings()
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = HALVERN_FUZZ_FINDINGS;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzReplay, Seeds)
{
    const std::vector<std::string> seeds = FuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE("seed " + std::to_string(i));
        RunInput(seeds[i]);
    }
}

TEST(FuzzReplay, KeptFindings)
{
    for (const std::filesystem::path& file : KeptFindings()) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in.is_open());
        RunInput(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}

int WriteSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::vector<std::string> seeds = FuzzSeeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "Cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        return WriteSeeds(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
