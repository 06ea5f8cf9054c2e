// Update packages (".zupd") as the updater unpacks them after a download: whatever the bytes, the files
// land in the work folder under plain names only, and a package that is refused leaves none of its files
// there. Half of the inputs are payloads wrapped in a sound package (digest, length, zlib stream), so that
// the reading of the file list is reached past the digest.
#include "common/FileUtil.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/UpdatePackageWriter.h"
#include "updater/core/Package.h"
#include "updater/core/UpdateFiles.h"

#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool wrapped = input.Byte() % 2 == 1;
    const std::string_view rest = input.Rest();
    const std::filesystem::path package =
        WriteFuzzScratchFile("package.zupd", wrapped ? UpdatePackageOf(std::string(rest)) : std::string(rest));
    const std::filesystem::path folder = FuzzScratchFile("UpdateTemp");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);

    const ExtractResult result = ExtractPackage(package, folder, nullptr);
    const bool unpacked = result.Code == PackageCode::Unpacked && !result.Error;
    if (wrapped) {
        FUZZ_CHECK(unpacked || result.Error);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = FromFsPath(entry.path().filename());
        FUZZ_CHECK(entry.is_regular_file());
        FUZZ_CHECK(IsUpdateFileName(name));
        // The work file of the digest may stay behind a refused package, but no file of the package does.
        FUZZ_CHECK(unpacked || name == "uncompressed.bin" ||
                   (result.Error && result.Error->Number == UpdaterErrorNumber::FileAccess));
    }
    // Nothing lands beside the work folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        const std::string name = entry.path().filename().string();
        FUZZ_CHECK(name == "UpdateTemp" || name == "package.zupd");
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::vector<PackageFile> files = {{"update.lst", "VERSION*1.2.3\r\n" + CopyLine("a.bin", "data")},
                                            {"a.bin", "data"},
                                            {"$b", std::string(300, 'b')}};
    const std::string payload = UpdatePayload(files);
    const std::string bad =
        RawUpdatePayload(2, {{10, "update.lst", 3, "abc"}, {5, "..\\x", 1, "y"}}) + std::string(4, '\0');
    const auto raw = [](const std::string& bytes) { return FuzzInputWriter().Byte(0).Bytes(bytes).Text(); };
    const auto wrapped = [](const std::string& bytes) { return FuzzInputWriter().Byte(1).Bytes(bytes).Text(); };
    return {
        raw(UpdatePackage(files)),
        raw(UpdatePackage(files, PackageFaults{.PayloadLength = 3})),
        raw(UpdatePackage(files, PackageFaults{.Digest = std::string(32, '0')})),
        raw(UpdatePackage(files, PackageFaults{.DamageStream = true})),
        wrapped(payload),
        wrapped(bad),
        wrapped(RawUpdatePayload(1, {{3, "a/b", 1, "x"}})),
    };
}
