/*
 * Builds settings for tests of the display and writes them out as a folder the program can start
 * from. SampleProgramSettings is the base, and AllToolWindowsShown changes only its tool window
 * places and states. WriteProgramFolder takes either result and writes the text files, the
 * settings and then one picture for each theater. SampleAreasFile only returns text, which the
 * caller has to write into the folder.
 */
#include "tests/display/ProgramFolder.h"

#include "display/base/SettingsFiles.h"
#include "tests/support/AreasFileWriter.h"

#include <QColor>
#include <QImage>

#include <stdexcept>

DisplaySettings SampleProgramSettings()
{
    DisplaySettings d;
    d.Phonebook.Add({"Home server", "127.0.0.1"});
    d.Phonebook.Add({"Club", "10.0.0.7"});
    d.AreaDetailLeft = 1500;
    SettingsRecord& s = d.Settings;
    TheaterRecord korea;
    korea.IniFile = "Korea.ini";
    korea.Name = "Korea";
    korea.DisplayName = "Korea KTO";
    korea.Picture = "korea.png";
    korea.Size = 64;
    korea.PicSize = 64;
    korea.Lat0 = 37.5;
    korea.Lon0 = 124.25;
    korea.CurrentBull = 1;
    korea.Bullseyes.Add({"Alpha", 32, 30});
    // Copied once Korea is complete, so size, coordinates and bullseye are the same and only the
    // names and files differ.
    TheaterRecord balkans = korea;
    balkans.IniFile = "Balkans.ini";
    balkans.Name = "Balkans";
    balkans.DisplayName = "The Balkans";
    balkans.Picture = "balkans.png";
    s.Maps.Add(korea);
    s.Maps.Add(balkans);
    s.CurrentMap = 1;
    // The end-to-end test looks for this port as text in the saved file, so the two must change
    // together.
    s.ConnPort = 6001;
    // Placed so that no two windows overlap on a 1280 x 1024 screen, below the title and menu bar of the main
    // window in its middle.
    s.BullFormState = {1500, 3000, false, false, 255};
    s.CursorFormState = {1500, 6000, true, false, 191};
    s.ViewFormState = {6000, 3000, false, true, 255};
    s.ClientsFormState = {6000, 7500, false, false, 255};
    // Same place as the view window, but with both flags set this one is hidden, so they do not
    // overlap.
    s.AreasFormState = {6000, 3000, true, true, 255};
    s.RecFormState = {1500, 9000, true, false, 255};
    s.MiniMapFormState = {12000, 3000, false, false, 255};
    s.FreqFormState = {12000, 9000, false, true, 64};
    s.AirfIlsDist = 12.5;
    s.AirfIlsAngle = 7.25;
    s.MiniMapScale = 4;
    s.AIColor = 65280;
    return d;
}

DisplaySettings AllToolWindowsShown()
{
    DisplaySettings d = SampleProgramSettings();
    SettingsRecord& s = d.Settings;
    // Takes pixels and stores 15 units for each: at(20, 180) becomes 300, 2700.
    auto at = [](int x, int y) { return ToolWindowState{x * 15, y * 15, false, false, 255}; };
    s.BullFormState = at(20, 180);
    s.CursorFormState = at(300, 180);
    s.RecFormState = at(580, 180);
    s.FreqFormState = at(870, 180);
    s.ClientsFormState = at(20, 520);
    s.AreasFormState = at(270, 520);
    s.ViewFormState = at(520, 520);
    s.MiniMapFormState = at(1000, 520);
    return d;
}

std::string SampleAreasFile()
{
    AreasFileArea first;
    first.Name = "North";
    first.Lines = {{10, 10, 20, 20}, {20, 20, 30, 10}};
    // The bounds are set by hand from the two lines above: x runs from 10 to 30, y from 10 to 20.
    first.MaxX = 30;
    first.MaxY = 20;
    first.MinX = 10;
    first.MinY = 10;
    AreasFileArea second = first;
    second.Name = "South";
    AreasFileGroup group;
    group.Name = "Lines";
    group.Areas = {first, second};
    return AreasFileWriter::V3({group}, {{"Front", -1}});
}

void WriteProgramFolder(const TempHome& home, const DisplaySettings& settings, const char* autoUpdate)
{
    home.WriteFile("update.txt", "APPLICATION=Kestrav\r\nDOCS=https://example.org/docs\r\nMAIL=team@example.org\r\n");
    // Null leaves common.ini out altogether, which differs from "0", where the file is there with
    // AUTOUPDATE=0.
    if (autoUpdate != nullptr) {
        home.WriteFile("common.ini", std::string("[GENERAL]\r\nAUTOUPDATE=") + autoUpdate + "\r\n");
    }
    home.WriteFile("FriendlyNames.ini", "VIPER1\r\nEAGLE2\r\n");
    // The settings go first: QImage::save creates no folder, so "Theaters" must exist before the
    // pictures are saved.
    if (!SaveSettings(home.Path(), settings).Ok()) {
        throw std::runtime_error("cannot write the settings of the test");
    }
    for (const TheaterRecord& t : settings.Settings.Maps) {
        // The size is fixed to match the 64 in the sample theaters and does not follow a changed
        // record.
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        const auto path = home.Path() / "Theaters" / t.Picture;
        if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
            throw std::runtime_error("cannot write a theater picture");
        }
    }
}
