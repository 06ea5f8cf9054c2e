// The settings records of the display program: what "Kestrav.ini" and the theater ini files hold.
#pragma once

#include "common/OneBasedList.h"

#include <array>
#include <cstdint>
#include <string>

// The program's version: the caption, the file headers and the about box show it.
inline constexpr int KestravVersionMajor = 2;
inline constexpr int KestravVersionMinor = 0;
inline constexpr int KestravVersionRevision = 2;

// "Kestrav v2.0.2": the main window's caption and the name it is found by.
std::string MainCaption();

struct FontSpec {
    std::string Name;
    float Size = 10.0f;
    bool Bold = false;
    bool Italic = false;
    bool Strikethru = false;
    bool Underline = false;
    bool operator==(const FontSpec&) const = default;
};

// Placement of one floating tool window. X and Y are screen twips (15 per pixel). Transparency is kept as
// read (a hand-edited file may hold any 16-bit value); it is clamped to 0..255 where it is applied.
struct ToolWindowState {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool Minimized = true;
    bool Hidden = false;
    std::int16_t Transparency = 255;
    bool operator==(const ToolWindowState&) const = default;
};

struct BullseyeRecord {
    std::string Name;
    double X = 0; // map km east of the theater's origin
    double Y = 0; // map km north of the theater's origin
    bool operator==(const BullseyeRecord&) const = default;
};

struct TheaterRecord {
    std::string IniFile; // file name of the theater's settings file inside "Theaters/"
    std::string Name;    // base name of the theater's data files
    std::string DisplayName;
    std::string Picture; // file name of the map picture inside "Theaters/"
    double Size = 0;     // km
    double PicSize = 0;  // pixels
    OneBasedList<BullseyeRecord> Bullseyes;
    std::int16_t CurrentBull = 0;
    double Lat0 = 0;
    double Lon0 = 0;
    bool operator==(const TheaterRecord&) const = default;
};

struct PhonebookEntry {
    std::string Name;
    std::string IP;
    bool operator==(const PhonebookEntry&) const = default;
};

inline constexpr int ShortcutCount = 25;

// The default key code of shortcut action 0..24 (modifiers x 100000 + virtual key); 0 for any other.
std::int32_t DefaultShortcutKey(std::int32_t action);

// The eight tool windows, in the order their keys stand in "Kestrav.ini".
enum class ToolWindowId { Bull, Freq, Clients, Cursor, View, Areas, Rec, MiniMap };
inline constexpr int ToolWindowCount = 8;

struct SettingsRecord {
    std::int32_t ConnPort = 5556;
    std::int16_t CurrentMap = 0;
    OneBasedList<TheaterRecord> Maps;
    ToolWindowState BullFormState;
    ToolWindowState ClientsFormState;
    ToolWindowState CursorFormState;
    ToolWindowState ViewFormState;
    ToolWindowState AreasFormState;
    ToolWindowState RecFormState;
    ToolWindowState MiniMapFormState;
    ToolWindowState FreqFormState;
    bool BullseyeVisible = true;
    bool RealLabelsVisible = true;
    bool AILabelsVisible = true;
    bool RealVisible = true;
    bool AIVisible = true;
    bool ShowHistory = true;
    std::int32_t AIColor = 255;
    std::int32_t AIColorFriends = 16711680;
    std::int16_t RefreshRate = 10;
    bool AutoFriends = true;
    bool ShowAINames = true;
    bool ShowAreaNames = true;
    std::int16_t MiniMapScale = 5; // kept as read; at least 1 where it divides
    bool StaticCursor = false;
    bool ShowGrid = true;
    bool ShowGridSec = true;
    std::int32_t GridPrimColor = 0;
    std::int32_t GridSecColor = 14737632;
    std::int32_t CursorColor = 16711935;
    std::int32_t CursorTextColor = 16711680;
    std::int32_t BullseyeColor = 16711680;
    std::array<std::int32_t, ShortcutCount> ShortcutCodes{};
    bool MapAutofocus = true;
    double AirfIlsDist = 10;
    std::array<std::int32_t, 4> AirfIlsCol{};
    std::int32_t AirfTacanCol = 0;
    std::int32_t AirfTacanIco = 20; // kept as read; 0..31 where an icon is drawn or chosen
    std::int32_t AirfTacanRangeCol = 0;
    bool DrawIlsLabels = true;
    bool DrawIlsLabelsBoxed = true;
    FontSpec IlsLabelFont{"Verdana"};
    double AirfIlsAngle = 5;
    double AirfIlsTailAngle = 60;
    std::int32_t IlsLabelColor = 0;
    bool DrawTacanLabels = true;
    bool DrawTacanIconVisible = true;
    bool DrawTacanRangeVisible = true;
    bool DrawTacanLabelsBoxed = true;
    FontSpec TacanLabelFont{"Verdana"};
    std::int32_t TacanLabelColor = 0;
    std::uint8_t TacanLabelPosition = 0;
    bool AirfShowAllIls = true;
    FontSpec CursorFont{"OCR A Extended", 10.0f, true};
    FontSpec AreaNameFont{"Verdana"};

    SettingsRecord();
    ToolWindowState& State(ToolWindowId id);
    const ToolWindowState& State(ToolWindowId id) const;
    // The current theater, or nullptr when CurrentMap does not name one.
    TheaterRecord* CurrentTheater();
    const TheaterRecord* CurrentTheater() const;
    bool operator==(const SettingsRecord&) const = default;
};

// Everything "Kestrav.ini" holds: the settings record and the further values stored beside it.
struct DisplaySettings {
    SettingsRecord Settings;
    bool DebugLogEnabled = false;
    double AreaDetailListLeft = 0;
    double AreaDetailListTop = 0;
    double AreaDetailLeft = 0;
    double AreaDetailTop = 0;
    double AreaPointLeft = 0;
    double AreaPointTop = 0;
    double AreaPointFpLeft = 0;
    double AreaPointFpTop = 0;
    OneBasedList<PhonebookEntry> Phonebook;
    std::string IvcWindowName = "IVC Client";
    bool operator==(const DisplaySettings&) const = default;
};

// Clamps applied where a stored value is used, so that one bad value in a file never ends the program.
int ClampedAlpha(int transparency);
int ClampedMiniMapScale(int scale);
int ClampedTacanIcon(int icon);
