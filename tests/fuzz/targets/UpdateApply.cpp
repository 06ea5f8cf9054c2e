// An update applied in a sandbox program folder: the folder's "update.txt" (the installed version and the
// application), the package's command list "update.lst" and a "Loader.lst" left by an earlier run, all
// from the input. Whatever they hold: nothing is written outside the sandbox, every file the apply leaves
// in the program folder has a plain name, and when the apply hands over to the loader, "Loader.lst" holds
// exactly the pending operations ("$" or "%" and a plain name, each ended by CR LF; every "$" copy exists),
// or is gone when there are none. An apply that stops leaves no "$" copy of its own behind and says in its closing
// lines whether it changed anything.
#include "appkit/Clock.h"
#include "appkit/ScriptedPrompter.h"
#include "common/FileUtil.h"
#include "common/RegistryMemoryStore.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/UpdatePackageWriter.h"
#include "updater/core/ApplyUpdate.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdaterConfig.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ApplyInput(std::uint8_t mode, const std::string& updateTxt, const std::string& list,
                       const std::string& loaderList, const std::string& data)
{
    return FuzzInputWriter().Byte(mode).Chunk(updateTxt).Chunk(list).Chunk(loaderList).Bytes(data).Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const UpdateMode mode = input.Byte() % 2 == 0 ? UpdateMode::Patch : UpdateMode::MajorUpdate;
    const std::string_view updateTxt = input.Chunk();
    const std::string_view list = input.Chunk();
    const std::string_view loaderList = input.Chunk();
    const std::string file(input.Rest());

    const fs::path sandbox = FuzzScratchFile("sandbox");
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    fs::create_directories(sandbox / "UpdateTemp");
    WriteFuzzScratchFile("sandbox/update.txt", updateTxt);
    WriteFuzzScratchFile("sandbox/Loader.lst", loaderList);
    WriteFuzzScratchFile("sandbox/kestrav", "old program");
    WriteFuzzScratchFile("sandbox/old.dll", "old library");
    const fs::path package = WriteFuzzScratchFile(
        "sandbox/UpdateTemp/patch.zupd",
        UpdatePackage({{"update.lst", std::string(list)}, {"a.bin", file}, {"kestrav", "new program"}}));

    UpdateConfig config;
    const ConfigReadResult read = ReadUpdateConfig(sandbox, config);
    FUZZ_CHECK((read.Outcome == ConfigRead::Invalid) == !read.Problem.empty());
    if (read.Outcome == ConfigRead::Read) {
        FUZZ_CHECK(config.UpdateSiteUrl.empty() || config.UpdateSiteUrl.ends_with('/'));
    }
    ManualClock clock;
    ScriptedPrompter prompts;
    MemoryRegistryStore registry;
    const ApplyContext context{sandbox,
                               sandbox / "UpdateTemp",
                               config,
                               mode,
                               prompts,
                               clock,
                               registry,
                               [](const fs::path& readme) {
                                   return fs::is_regular_file(readme) ? Status() : Status::Fail("no such file"); }};
    const ApplyResult result = ApplyUpdate(context, package);

    // Nothing beside the sandbox, and only plain names in it.
    for (const auto& entry : fs::directory_iterator(sandbox.parent_path())) {
        FUZZ_CHECK(entry.path().filename() == "sandbox");
    }
    for (const auto& entry : fs::directory_iterator(sandbox)) {
        const std::string name = FromFsPath(entry.path().filename());
        FUZZ_CHECK(IsUpdateFileName(name));
        FUZZ_CHECK(entry.is_regular_file() || name == "UpdateTemp");
    }
    if (result.What == ApplyResult::Outcome::Stopped) {
        // A "$" file may stay only when the list itself names it.
        for (const auto& entry : fs::directory_iterator(sandbox)) {
            const std::string name = FromFsPath(entry.path().filename());
            FUZZ_CHECK(!name.starts_with("$") || list.find(name) != std::string_view::npos);
        }
        FUZZ_CHECK(!result.Summary.empty());
        FUZZ_CHECK((result.Summary.front() == NothingChangedLine) == !result.PartlyUpdated);
    }
    if (result.What != ApplyResult::Outcome::HandOver) {
        return 0;
    }
    FUZZ_CHECK(!result.Error);
    if (result.Pending.Empty()) {
        FUZZ_CHECK(!fs::exists(sandbox / LoaderListName));
        return 0;
    }
    std::string expected;
    for (const std::string& line : result.Pending) {
        FUZZ_CHECK(line.size() >= 2 && (line[0] == '$' || line[0] == '%'));
        FUZZ_CHECK(IsUpdateFileName(line.substr(1)));
        FUZZ_CHECK(line[0] == '%' || fs::is_regular_file(sandbox / ToFsPath(line)));
        expected += line + "\r\n";
    }
    FUZZ_CHECK(Slurp(sandbox / LoaderListName) == expected);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string updateTxt = "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nURL=http://127.0.0.1:1/site\r\n"
                                  "APPWINDOWS=Kestrav v*|Dunmarle v*\r\n";
    const std::string data = "new data";
    const std::string list = "VERSION*2.0.3\r\n" + CopyLine("a.bin", data) + "\r\n" +
                             CopyLine("kestrav", "new program") +
                             "\r\ndelete*old.dll\r\nDELETE*gone.dll\r\nMSG*Hello * there\r\nREADME*a.bin\r\n"
                             "ADDTOINI*Kestrav.ini+GENERAL+newkey+ some value\r\n"
                             "HKLM_SZ*SOFTWARE\\Tarnbel+Path+C:\\Games\r\nHKCU_DW*Software\\Tarnbel+Count+42\r\n";
    const std::string escaping = "VERSION*2.0.3\r\nCOPY*..\\a.bin*" + Md5Upper(data) +
                                 "\r\nDELETE*../kestrav\r\nADDTOINI*..\\x.ini+A+B+C\r\nCOPY*UpdateTemp*0\r\n";
    return {
        ApplyInput(0, updateTxt, list, "$stale\r\n", data),
        ApplyInput(1, updateTxt, list, "", data),
        ApplyInput(0, updateTxt, escaping, "%old\r\n", data),
        ApplyInput(0, "VERSION=x.y\r\n\tURL=\r\n# comment\r\n", "VERSION*1.0.0\r\nMSGYN*Go on?\r\n", "", ""),
        ApplyInput(0, "", "VERSION*9.9.9\r\n" + CopyLine("a.bin", "other") + "\r\n", "", data),
    };
}
