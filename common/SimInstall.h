// Finding the simulator installations: the registry keys of the two known flavours, their theater lists
// ("theater.lst"), the theater definition files the lists name and each theater's size from its
// "theater.map".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/OneBasedList.h"
#include "common/Registry.h"
#include "common/RegistryStore.h"
#include "common/SimPaths.h"

// The registry keys (under HKEY_LOCAL_MACHINE) of the two flavours.
inline constexpr const char* Falcon4RegistryKey = "SOFTWARE\\Microprose\\Falcon\\4.0";
inline constexpr const char* BmsRegistryKey = "SOFTWARE\\Benchmark Sims\\Falcon BMS 4.32";

// The theater list of each flavour, relative to its base folder.
inline constexpr const char* Falcon4TheaterList = "theater.lst";
inline constexpr const char* BmsTheaterList = "Data\\Terrdata\\theaterdefinition\\theater.lst";

// The Kind values of an installation.
enum SimInstallKind : std::int32_t {
    SimKindNone = 0,           // no install folder known (or, for BMS, no theater list)
    SimKindFalcon4 = 1,        // Falcon 4 flavour without "terrdata\objects\KoreaObj.Dxl"
    SimKindFalcon4WithDxl = 2, // Falcon 4 flavour with that file
    SimKindBms = 4,            // Falcon BMS 4.32 with its theater list
};

// One theater of an installation, from its definition file. Folder fields hold the values as written
// (relative to the list's root).
struct SimTheaterDef {
    std::string Name;
    std::string TdfFile; // the list's line with every "/" turned into "\"
    std::string CampaignDir;
    std::string ObjectDir;
    std::string Description;
    std::string Bitmap;
    std::string TerrainDir;
    std::string ArtDir;
    std::string MovieDir;
    std::string UiSoundDir;
    std::string MiscTexDir;
    std::string Data3dDir;
    std::int16_t MinTacan = 0;
    std::string SoundDir;
    std::string SizeText; // the theater's size in decimal, empty when "theater.map" is missing or short
    std::string SpecialDbDir;
    bool operator==(const SimTheaterDef&) const = default;
};

// One installation.
struct SimInstall {
    std::int32_t Kind = SimKindNone;
    std::string CurTheater;
    std::string PilotCallsign;
    std::string BaseDir; // the registry's baseDir with one "\" appended; kept when a later read finds none
    OneBasedList<SimTheaterDef> Theaters;
};

// The two installations, owned by the application object and written only by DetectSimInstalls.
struct SimInstalls {
    SimInstall Falcon4Install;
    SimInstall BmsInstall;
};

// Whether a reader may use the installation: Falcon 4 with Kind 1 or 2, BMS with Kind 4.
bool IsFalcon4Installed(const SimInstall& install);
bool IsBmsInstalled(const SimInstall& install);

// Shows a message to the user: a box with a critical icon, an OK button, title and text.
using SimMessageFn = std::function<void(const std::string& title, const std::string& text)>;

// Rereads the registry and rebuilds both theater lists: ReadSimRegistry, the Kind decision,
// ReadTheaterLists, ReadTheaterDefinitions, ReadTheaterSizes. The installations' files are found through
// paths. A theater list entry whose file cannot be opened is reported through message (once per entry and
// call) and left out.
void DetectSimInstalls(SimInstalls& installs, RegistryStore& store, const SimPaths& paths, const SimMessageFn& message);

// Fills BaseDir, CurTheater and PilotCallsign of both installations.
void ReadSimRegistry(SimInstalls& installs, RegistryStore& store);
// Rebuild Theaters of both installations from their lists, their definition files and their maps. An
// installation without BaseDir has no theaters.
void ReadTheaterLists(SimInstalls& installs, const SimPaths& paths, const SimMessageFn& message);
void ReadTheaterDefinitions(SimInstalls& installs, const SimPaths& paths);
void ReadTheaterSizes(SimInstalls& installs, const SimPaths& paths);

// The value valueName of key subkey under root: text (as stored, with its terminating zero byte), a 32-bit
// integer, or empty when the key, the value or its type does not serve. The key is opened for reading only.
RegVariant ReadRegValue(RegistryStore& store, std::int32_t root, const std::string& subkey,
                        const std::string& valueName);
// Queries one value: RegSz as its stored text (terminating zero included), RegDword as a 32-bit integer.
// Returns the store's code, or -1 for another type; value is untouched unless the result is 0.
std::int32_t QueryRegValue(RegistryStore& store, std::int32_t root, const std::string& subkey,
                           const std::string& valueName, RegVariant& value);

// text with every "/" turned into "\".
std::string FixSlashes(const std::string& text);

// A definition line cut at its first space (character 32; tabs do not separate), after trimming spaces:
// part 1 is the text before that space (the whole line when there is none), part 2 the text after it
// with spaces trimmed (empty when there is none); any other part gives an empty text.
std::string SplitKeyValue(const std::string& line, std::int16_t part);
