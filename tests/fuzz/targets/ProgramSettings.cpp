// The settings files of the programs' folder, all open to hand editing: the display's "Kestrav.ini" with
// its theater list and the theaters' definitions ("Theaters/<name>.ini"), the server's "Dunmarle.ini" with
// its setup list, "FriendlyNames.ini" and a theater's view presets ("<name>_ViewShort.dat"). Whatever they
// hold: what is loaded, saved and loaded again is saved as the same bytes; a save writes nothing outside
// its folder (a theater file named by the text stays in "Theaters/"); every friendly name is one line.
#include "display/base/SettingsFiles.h"
#include "display/base/ViewPresets.h"
#include "display/link/FriendlyNames.h"
#include "server/relay/ServerSettings.h"
#include "server/validation/SetupInfo.h"
#include "tests/fuzz/FuzzTarget.h"

#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An empty folder of the scratch folder.
fs::path FreshFolder(const std::string& name)
{
    // The error code keeps a failed removal from throwing, whereas create_directories has none and
    // does throw, so a folder that cannot be made stops the run.
    const fs::path folder = FuzzScratchFile(name);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

// Every file below folder, relative to it.
std::set<std::string> FilesBelow(const fs::path& folder)
{
    // The set makes the result independent of the order in which the folder is walked, and
    // generic_string gives forward slashes on every platform, which the comparisons with
    // "Theaters/" rely on. Folders are not listed, so an extra empty one goes unnoticed.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.insert(fs::relative(entry.path(), folder).generic_string());
        }
    }
    return files;
}

// Loads from "display", saves into "saved", loads from there and compares the two results by the
// text they would be written as. A failed load ends the check early, but it has to say why.
void CheckDisplaySettings(std::string_view main, std::string_view theater)
{
    const fs::path home = FreshFolder("display");
    WriteFuzzScratchFile("display/" + std::string(MainSettingsFileName), main);
    fs::create_directories(home / "Theaters");
    // This is the one theater definition on disk, so any other name in the main file's theater
    // list refers to a file that is not in the folder.
    WriteFuzzScratchFile("display/Theaters/Korea.ini", theater);
    const SettingsLoad loaded = LoadSettings(home);
    if (loaded.What == SettingsLoad::Outcome::Failed) {
        FUZZ_CHECK(!loaded.Detail.empty());
        return;
    }

    const fs::path saved = FreshFolder("saved");
    (void)SaveSettings(saved, loaded.Values);
    // The listing covers the whole scratch folder and not just "saved", because a theater named
    // "../../x.ini" would climb from "saved/Theaters/" to the scratch root. It depends on the
    // target having emptied that folder before this input.
    const std::set<std::string> files = FilesBelow(FuzzScratchFile(""));
    for (const std::string& file : files) {
        FUZZ_CHECK(file.starts_with("display/") || file.starts_with("saved/"));
    }
    for (const std::string& file : FilesBelow(saved)) {
        // The 9 is the length of "Theaters/", so the search looks for a second slash:
        // "Theaters/Korea.ini" passes and "Theaters/a/b.ini" does not.
        FUZZ_CHECK(file == MainSettingsFileName ||
                   (file.starts_with("Theaters/") && file.find('/', 9) == std::string::npos));
    }
    const SettingsLoad again = LoadSettings(saved);
    FUZZ_CHECK(again.What == loaded.What);
    FUZZ_CHECK(BuildMainSettingsFile(again.Values) == BuildMainSettingsFile(loaded.Values));
    const OneBasedList<TheaterRecord>& maps = loaded.Values.Settings.Maps;
    // The counts are compared first, since the loop indexes both lists, from 1, by the count of
    // one.
    FUZZ_CHECK(again.Values.Settings.Maps.Count() == maps.Count());
    for (std::size_t i = 1; i <= maps.Count(); ++i) {
        FUZZ_CHECK(BuildTheaterSettingsFile(again.Values.Settings.Maps[i]) == BuildTheaterSettingsFile(maps[i]));
    }
}

// Two setup files exist in the store, and the text may name these, others or none. What is loaded
// must be valid, and must survive a save and a second load with the setups in the same order.
void CheckServerSettings(std::string_view ini)
{
    const fs::path home = FreshFolder("server");
    fs::create_directories(home / "SetupStore");
    WriteFuzzScratchFile("server/SetupStore/a.stp", "A\r\n");
    WriteFuzzScratchFile("server/SetupStore/b c.stp", "B\r\n");
    const fs::path file = WriteFuzzScratchFile("server/Dunmarle.ini", ini);
    OneBasedList<SetupInfo> setups;
    const ServerSettings settings = LoadServerSettings(file, home / "SetupStore", setups);
    // The ports must be valid after any load, even when the text gives one such as 70000, which is
    // above the highest port, 65535.
    FUZZ_CHECK(ValidPort(settings.ValidatorPort) && ValidPort(settings.AwacsPort) &&
               ValidPort(settings.SimulatorPort) && ValidPort(settings.MolvyPort));
    FUZZ_CHECK(ValidTimerInterval(settings.TimerInterval));
    for (const SetupInfo& setup : setups) {
        // Only files that are in the store may be listed. An entry such as "..\a.stp" must not
        // come through with its path.
        FUZZ_CHECK(setup.FileName == "a.stp" || setup.FileName == "b c.stp");
    }
    const fs::path copy = home / "Saved.ini";
    FUZZ_CHECK(SaveServerSettings(copy, settings, setups).Ok());
    OneBasedList<SetupInfo> setupsAgain;
    // The settings and the setups are separate results, the second filled through the last
    // argument, so comparing the settings says nothing about the list and it is checked on its own
    // below.
    FUZZ_CHECK(LoadServerSettings(copy, home / "SetupStore", setupsAgain) == settings);
    FUZZ_CHECK(setupsAgain.Count() == setups.Count());
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        FUZZ_CHECK(setupsAgain[i].FileName == setups[i].FileName && setupsAgain[i].Enabled == setups[i].Enabled);
    }
    // The comparison is with the exact set, so it catches a stray file written by the save as well
    // as a setup file lost from the store.
    FUZZ_CHECK(FilesBelow(home) ==
               (std::set<std::string>{"Dunmarle.ini", "Saved.ini", "SetupStore/a.stp", "SetupStore/b c.stp"}));
}

void CheckFriendlyNames(std::string_view text)
{
    const fs::path home = FreshFolder("friends");
    WriteFuzzScratchFile("friends/" + std::string(FriendlyNamesFileName), text);
    const Result<OneBasedList<std::string>> names = LoadFriendlyNames(home);
    // The file was just written, so the load has no excuse to fail: any text counts as a list of
    // names.
    FUZZ_CHECK(names.Ok());
    std::size_t bytes = 0;
    for (const std::string& name : *names) {
        FUZZ_CHECK(name.find_first_of("\r\n") == std::string::npos);
        bytes += name.size();
    }
    // Taken together, the names cannot be longer than the text they were cut from, so none is
    // repeated or padded beyond it.
    FUZZ_CHECK(bytes <= text.size());
}

// The input may have any length and hold any values, so the written form is not compared with it.
// The presets are written once, and that text must then read back and be written the same.
void CheckViewPresets(double theaterSizeKm, std::string_view bytes)
{
    const ViewShortcutArray presets = ParseViewShortcuts(bytes, theaterSizeKm);
    for (std::size_t i = 1; i < presets.size(); ++i) {
        // The recall takes the zoom's logarithm.
        FUZZ_CHECK(presets[i].Resolution > 0);
    }
    const std::string written = SerializeViewShortcuts(presets);
    FUZZ_CHECK(written.size() == ViewShortFileSize);
    FUZZ_CHECK(SerializeViewShortcuts(ParseViewShortcuts(written, theaterSizeKm)) == written);
}

} // namespace

// The first byte modulo 4 picks the check. The display takes two texts, so its first one is a
// chunk and the second is the rest; the other checks use the rest alone, the view presets after a
// 16-bit size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input starts from an empty scratch folder, so that what a save wrote is told from what an
    // earlier input left.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FuzzScratchFile(""))) {
        fs::remove_all(entry.path(), ec);
    }
    FuzzInput input(data, size);
    switch (input.Byte() % 4) {
    case 0: {
        const std::string_view main = input.Chunk();
        CheckDisplaySettings(main, input.Rest());
        break;
    }
    case 1:
        CheckServerSettings(input.Rest());
        break;
    case 2:
        CheckFriendlyNames(input.Rest());
        break;
    default: {
        // Adding 1 keeps the size above zero: it runs from 1 to 65536, and a seed that writes 1023
        // means a theater of 1024 km.
        const double theaterSizeKm = 1 + input.U16();
        CheckViewPresets(theaterSizeKm, input.Rest());
        break;
    }
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    DisplaySettings values;
    // The file name matches the one CheckDisplaySettings writes the theater text to, so this
    // seed's list leads to a definition that exists.
    TheaterRecord korea{"Korea.ini", "Korea", "Korea KTO", "korea.png", 1024, 2048, {}, 2, 37.5, 124.25};
    korea.Bullseyes.Add({"Alpha", 512, 300});
    values.Settings.Maps.Add(korea);
    // The list counts from 1, so this selects the only theater.
    values.Settings.CurrentMap = 1;
    values.Phonebook.Add({"Home server", "127.0.0.1"});
    const std::string main = BuildMainSettingsFile(values);
    const std::string theater = BuildTheaterSettingsFile(korea);
    // Both map names try to leave the folder, one with each kind of slash, and the current map, 7,
    // lies beyond the two listed.
    const std::string escaping = "[MAPS]\r\nTOTALMAPS=2\r\nMAP1=..\\..\\x.ini\r\nMAP2=../y.ini\r\nCURRENTMAP=7\r\n";
    ViewShortcutArray presets = DefaultViewShortcuts(1024);
    presets[2] = {12.5, -3, 0.25};
    // Each seed writes its parts in the order the target reads them, starting with the byte that
    // picks the check. The last one fills a view file of the right size with 0xff bytes, which are
    // not-a-number when read as floats or doubles, to test that every zoom still ends up above 0.
    return {
        FuzzInputWriter().Byte(0).Chunk(main).Bytes(theater).Text(),
        FuzzInputWriter().Byte(0).Chunk(escaping).Bytes(theater).Text(),
        FuzzInputWriter().Byte(0).Chunk("[MAPS]\r\nTOTALMAPS=0\r\n").Bytes("").Text(),
        FuzzInputWriter()
            .Byte(1)
            .Bytes("[OPTIONS]\r\nDEBUG=-1\r\nVALIDATOR_PORT=6000\r\nKestrav_PORT=70000\r\nTIMER_INTERVAL=250\r\n"
                   "[SETUPLIST]\r\nNUM=4\r\n[SETUPLIST1]\r\nFNAME=a.stp\r\nENABLED=-1\r\n[SETUPLIST2]\r\n"
                   "FNAME=..\\a.stp\r\nENABLED=-1\r\n[SETUPLIST3]\r\nFNAME=b c.stp\r\nENABLED=0\r\n")
            .Text(),
        FuzzInputWriter().Byte(2).Bytes("VIPER1\r\nCOBRA 2\n\r\n\rLAST").Text(),
        FuzzInputWriter().Byte(3).U16(1023).Bytes(SerializeViewShortcuts(presets)).Text(),
        FuzzInputWriter().Byte(3).U16(511).Bytes(std::string(ViewShortFileSize, '\xff')).Text(),
    };
}
