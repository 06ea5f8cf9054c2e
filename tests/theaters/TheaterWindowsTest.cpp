#include "appkit/ScriptedPrompter.h"
#include "common/AtomicFile.h"
#include "display/base/SettingsFiles.h"
#include "display/mapview/RecordingSurface.h"
#include "display/shell/ui/MainWindow.h"
#include "display/theaters/ui/TheaterTools.h"
#include "tests/display/FakeShell.h"
#include "tests/support/TempHome.h"
#include "tests/theaters/TheaterFixtures.h"
#include "tools/simwriters/CampaignWriter.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Map units per kilometre: a bullseye at 100 km lies at 1500 in the view. The window layout uses
// the same factor, so its positions are divided by it to get pixels.
constexpr int T = 15;

using Log = std::vector<std::string>;

// Numbers as the lists show them: with the user's own decimal separator.
QString Local(QString dotted)
{
    return dotted.replace('.', QLocale().decimalPoint());
}

// The main window needs a receiver for its commands. This one ignores them, so whatever changes in
// a test comes from TheaterTools and not from a menu command.
class NoCommands : public MainWindowCommands {
public:
    void RunCommand(const QString&) override {}
    void RunArrayCommand(MenuArray, int) override {}
    void ToggleChanged(ToolWindowId, bool) override {}
    bool CloseRequested() override { return true; }
};

// The call is logged before Fail is looked at, so a failed save still shows in the log. The log is
// held by reference and has to outlive the store.
class LoggingAreas : public AreasStore {
public:
    explicit LoggingAreas(Log& log) : log_(log) {}
    void LoadAreasFile() override { log_.push_back("LoadAreasFile"); }
    Status SaveAreasFile() override
    {
        log_.push_back("SaveAreasFile");
        return Fail ? Status::Fail("areas not written") : Status();
    }
    // With an empty key the entry ends in a blank, and expected logs must contain that blank.
    void RefreshList(const std::string& key) override { log_.push_back("AreasRefreshList " + key); }
    bool Fail = false;

private:
    Log& log_;
};

class LoggingFrequencies : public FrequenciesStore {
public:
    explicit LoggingFrequencies(Log& log) : log_(log) {}
    Status LoadTheaterFrequencies() override
    {
        log_.push_back("LoadTheaterFrequencies");
        return Status();
    }
    Status SaveTheaterFrequencies() override
    {
        log_.push_back("SaveTheaterFrequencies");
        return Status();
    }
    void RefreshList(int tree, int select, const std::string&, bool collapse) override
    {
        // The two numbers are written without a gap, and "C" marks a collapsed tree: "00C" is tree
        // 0, selection 0, collapsed. The text parameter is not logged.
        log_.push_back("FreqRefreshList " + std::to_string(tree) + std::to_string(select) + (collapse ? "C" : ""));
    }
    void UpdateTreeviewCheckBoxes() override { log_.push_back("UpdateTreeviewCheckBoxes"); }

private:
    Log& log_;
};

// The shell's side: the settings are written for real, the rest is logged.
class LoggingHost : public TheaterHost {
public:
    // Log, home and values are held by reference, so the host sees each change a test makes to the
    // settings and must not outlive them.
    LoggingHost(Log& log, const TempHome& home, DisplaySettings& values) : log_(log), home_(home), values_(values) {}
    Status LoadMapPicture() override
    {
        // The picture name shows which theater was current at the moment of loading. A current
        // theater must exist, because the pointer is used without a check.
        log_.push_back("LoadMapPicture " + values_.Settings.CurrentTheater()->Picture);
        return FailPicture ? Status::Fail("bad picture") : Status();
    }
    void LoadViewShortcuts() override { log_.push_back("LoadViewShortcuts"); }
    void LoadTheaterElevation() override { log_.push_back("LoadTheaterElevation"); }
    void ReloadMiniMap() override { log_.push_back("ReloadMiniMap"); }
    Status SaveSettings() override
    {
        log_.push_back("SaveSettings");
        // The leading colons choose the free function; without them the name would be looked up in
        // this class first and find the member.
        return ::SaveSettings(home_.Path(), values_);
    }
    void ShowSavingMessage() override { log_.push_back("ShowSavingMessage"); }
    bool FailPicture = false;
    void HideSavingMessage() override { log_.push_back("HideSavingMessage"); }

private:
    Log& log_;
    const TempHome& home_;
    DisplaySettings& values_;
};

// DisplayName gets " Theater" added, so a test can tell whether a text came from the display name
// or from the data name. The bullseyes are taken by value so that they can be moved into the
// record.
TheaterRecord Theater(const std::string& name, double size, std::vector<BullseyeRecord> bullseyes, int current)
{
    TheaterRecord t;
    t.Name = name;
    t.DisplayName = name + " Theater";
    t.IniFile = name + ".ini";
    t.Picture = name + ".gif";
    t.Size = size;
    t.PicSize = 64;
    for (BullseyeRecord& b : bullseyes) {
        t.Bullseyes.Add(std::move(b));
    }
    t.CurrentBull = static_cast<std::int16_t>(current);
    return t;
}

// The order of the members matters. The log, home, settings and commands come before the objects
// that refer to them, as members are built in this order and destroyed in reverse. The tools come
// last and are made in the constructor body, once the settings are filled.
struct Fixture {
    TempHome home;
    Log log;
    DisplaySettings values;
    ScriptedPrompter prompter;
    NoCommands commands;
    MainWindow main{commands};
    MapView map{std::make_unique<RecordingSurface>(600 * T, 400 * T)};
    ToolWindow bullsWindow{"BullsFrm", "BULLSEYE", {}, values.Settings.BullFormState};
    LoggingAreas areas{log};
    LoggingFrequencies frequencies{log};
    LoggingHost host{log, home, values};
    FakeShell shell;
    std::unique_ptr<TheaterTools> tools;

    Fixture()
    {
        // Balkans is current with B3 as its bullseye. Israel has no bullseyes and a size that is
        // not a whole number, for the cases of an empty menu and of rounding.
        SettingsRecord& s = values.Settings;
        s.Maps.Add(Theater("Korea", 1024, {{"Seoul", 100, 50}, {"Pusan", 300, 200}}, 1));
        s.Maps.Add(Theater("Balkans", 512, {{"B1", 1, 1}, {"B2", 2, 2}, {"B3", 3, 3}, {"B4", 1234.5, 4}}, 3));
        s.Maps.Add(Theater("Israel", 2047.6, {}, 0));
        s.CurrentMap = 2;
        map.Data.Settings = &values.Settings;
        // Puts the settings and the theaters' ini files on disk; the create test later looks for
        // "Korea.ini" there.
        EXPECT_TRUE(::SaveSettings(home.Path(), values));
        tools = std::make_unique<TheaterTools>(
            TheaterContext{home.Path(), values.Settings, prompter, map, host, areas, frequencies, shell});
        // The shell makes its windows: the main window, then the bullseye window's frame.
        shell.Operations = &main;
        shell.Widgets = &main;
        shell.MakeMainWindow();
        shell.SetToolWindow(ToolWindowId::Bull, bullsWindow);
    }

    SettingsRecord& S() { return values.Settings; }
    // A checked entry gets a "*", so captions and check marks are compared in one list.
    QStringList MenuCaptions(MenuArray array) const
    {
        QStringList captions;
        for (QAction* a : main.MenuArrayItems(array)) {
            captions.append(a->text() + (a->isChecked() ? "*" : ""));
        }
        return captions;
    }
    // The first column is read from the row's user data, not from its visible text. A row with an
    // icon, which marks the current record, ends in "*": "D2|Balkans Theater|512*".
    QStringList Rows(const ReportList& list) const
    {
        QStringList rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list.topLevelItem(i);
            QString text = row->data(0, Qt::UserRole).toString();
            for (int c = 1; c < list.columnCount(); ++c) {
                text += "|" + row->text(c);
            }
            rows.append(text + (row->icon(0).isNull() ? "" : "*"));
        }
        return rows;
    }
    // Sends a press and a release to the button, so its clicked signal runs the window's own
    // handler as it would for a user.
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool Exists(const std::string& f) const { return std::filesystem::exists(home.Path() / "Theaters" / f); }
};

} // namespace

TEST(TheaterReload, RunsTheStepsInOrderAndFillsTheMenus)
{
    Fixture f;
    // The reload takes whichever theater is current, so the number is set first. This is done by
    // hand, without the saving that a switch from the list performs.
    f.S().CurrentMap = 1;
    f.tools->ReloadTheater();
    // The areas file comes last of the loads: its store may show a box, and by then everything else in memory
    // is the new theater's.
    const Log expected = {"LoadMapPicture Korea.gif",
                          "LoadViewShortcuts",
                          "LoadTheaterFrequencies",
                          "LoadTheaterElevation",
                          "LoadAreasFile",
                          "AreasRefreshList ",
                          "FreqRefreshList 00C",
                          "UpdateTreeviewCheckBoxes",
                          "ReloadMiniMap"};
    EXPECT_EQ(f.log, expected);
    const MapViewport& v = f.map.View();
    EXPECT_EQ(v.Resolution, 1.0);
    // The view is centred on the theater: half of 1024 km is 512.
    EXPECT_EQ(v.ViewCenterX, 512.0 * T);
    EXPECT_EQ(v.ViewCenterY, 512.0 * T);
    // Bullseye Seoul at 100 km east, 974 km south of the north edge; the measuring starts there.
    EXPECT_EQ(v.BullsX, 100.0 * T);
    // The record counts from the south edge and the view from the north edge, so y is turned over:
    // 1024 - 50 = 974.
    EXPECT_EQ(v.BullsY, 974.0 * T);
    EXPECT_EQ(v.CursorStartX, v.BullsX);
    EXPECT_EQ(v.CursorStartY, v.BullsY);
    // The screen position depends on the view's centre, so it has to be worked out again after the
    // centre has moved.
    EXPECT_EQ(v.BullsScreenX, v.ViewToSurfaceX(v.BullsX, 600 * T));
    EXPECT_EQ(f.tools->Bulls()->Label5->text(), "Seoul");

    EXPECT_EQ(f.MenuCaptions(MenuArray::Theatername),
              QStringList({"Korea Theater*", "Balkans Theater", "Israel Theater"}));
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName), QStringList({"Seoul*", "Pusan"}));
    f.S().CurrentMap = 2;
    f.tools->ReloadNameMenu();
    // The second call shows that the menu entries are replaced and not added once more.
    f.tools->ReloadNameMenu();
    EXPECT_EQ(f.MenuCaptions(MenuArray::Theatername),
              QStringList({"Korea Theater", "Balkans Theater*", "Israel Theater"}));
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName), QStringList({"B1", "B2", "B3*", "B4"}));

    // A theater without bullseyes: an empty menu, and the measuring starts at its centre. Its picture
    // cannot be loaded: that is told, and its data is loaded all the same.
    f.S().CurrentMap = 3;
    f.host.FailPicture = true;
    f.log.clear();
    f.tools->ReloadTheater();
    // As many steps as before: the failed picture does not cut the reload short.
    EXPECT_EQ(f.log.size(), expected.size());
    ASSERT_EQ(f.prompter.Calls().size(), 1u);
    EXPECT_TRUE(f.prompter.Calls()[0].Text.endsWith("bad picture"));
    EXPECT_TRUE(f.MenuCaptions(MenuArray::BullseyesName).isEmpty());
    // Half of 2047.6, so the size goes into the centre without being rounded.
    EXPECT_EQ(v.BullsX, 1023.8 * T);
    EXPECT_EQ(f.tools->Bulls()->Label5->text(), "");
}

TEST(TheaterReload, BullseyeAtAGivenPointAndTheTapeSwitch)
{
    Fixture f;
    f.S().CurrentMap = 1;
    // The point is given in kilometres as the record has it, and the conversion is the one used by
    // the full reload. The name shown still comes from the theater's current bullseye.
    f.tools->ReloadBulls(100, 50);
    EXPECT_EQ(f.map.View().BullsX, 100.0 * T);
    EXPECT_EQ(f.map.View().BullsY, 974.0 * T);
    EXPECT_EQ(f.tools->Bulls()->Label5->text(), "Seoul");

    // The argument is the enabled state: false greys out both commands and true brings them back.
    f.tools->DisableBullsAction(false);
    EXPECT_FALSE(f.main.Command("mnuBullseyes")->isEnabled());
    EXPECT_FALSE(f.main.Command("mnuSetNewBulls")->isEnabled());
    f.tools->DisableBullsAction(true);
    EXPECT_TRUE(f.main.Command("mnuBullseyes")->isEnabled());
    EXPECT_TRUE(f.main.Command("mnuSetNewBulls")->isEnabled());
}

TEST(BullseyeWindow, ShowsBearingAndRangeTexts)
{
    Fixture f;
    struct Case {
        int bearing;
        double range;
        QLocale locale;
        QString bearingText;
        QString rangeText;
    };
    // The bearing is padded to three digits, so 5 shows as 005. The range is rounded to two
    // decimals, 3.456 to 3.46 and 0.004 to 0.00, and takes its separator from the default locale,
    // which is why the German case shows a comma.
    const std::vector<Case> cases = {
        {5, 3.456, QLocale::c(), QString("005") + QChar(0xB0), "3.46 NM"},
        {360, 12.5, QLocale::c(), QString("360") + QChar(0xB0), "12.50 NM"},
        {42, 0.004, QLocale::c(), QString("042") + QChar(0xB0), "0.00 NM"},
        {7, 123.456, QLocale(QLocale::German), QString("007") + QChar(0xB0), "123,46 NM"},
        {270, 177.39, QLocale::c(), QString("270") + QChar(0xB0), "177.39 NM"},
        {315, 1563.454, QLocale::c(), QString("315") + QChar(0xB0), "1563.45 NM"},
    };
    // The default locale belongs to the whole process. It is kept here and put back after the
    // loop, or later tests would format numbers with the last case's locale.
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        f.tools->ShowBearingRange(c.bearing, c.range);
        EXPECT_EQ(f.tools->Bulls()->Label4->text(), c.bearingText);
        EXPECT_EQ(f.tools->Bulls()->Label3->text(), c.rangeText);
        // The whole text shows: the read-outs are as wide as their texts need.
        for (const QLabel* label : {f.tools->Bulls()->Label4, f.tools->Bulls()->Label3}) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
        }
    }
    QLocale::setDefault(before);
    EXPECT_EQ(f.tools->Bulls()->Label2->text(), "Current Bulls:");
    // The read-outs stand where the window's layout puts them, in window pixels; the name column stands
    // right of them (further right where this platform's fonts make the read-outs wider).
    BullsFrm& bulls = *f.tools->Bulls();
    // The label's corner is mapped to the window because its own position counts from its parent.
    // 90 / 15 is 6 and 420 / 15 is 28 pixels.
    EXPECT_EQ(bulls.Label4->mapTo(&f.bullsWindow, QPoint(0, 0)), QPoint(90 / T, 420 / T));
    const QPoint name = bulls.Label5->mapTo(&f.bullsWindow, QPoint(0, 0));
    EXPECT_EQ(name.y(), 930 / T);
    // 1800 / 15 = 120 pixels is the least distance. The name must also start beyond the right edge
    // of the range text, which the next check covers.
    EXPECT_GE(name.x(), 1800 / T);
    EXPECT_GT(name.x(), bulls.Label3->mapTo(&f.bullsWindow, QPoint(bulls.Label3->width(), 0)).x());
}

TEST(TheaterList, SwitchSavesTheActiveTheaterFirstAndReloadsAfter)
{
    Fixture f;
    f.tools->ShowModifyTheaters();
    MdfTheatersFrm& list = f.tools->Theaters();
    // The size is rounded for display, 2047.6 to 2048, while the record keeps the fraction.
    EXPECT_EQ(f.Rows(*list.ListView1),
              QStringList({"D1|Korea Theater|1024", "D2|Balkans Theater|512*", "D3|Israel Theater|2048"}));
    // From Balkans to Korea and back, so each pass is a real change of theater.
    for (int target : {1, 2}) {
        f.log.clear();
        emit list.ListView1->itemDoubleClicked(list.ListView1->Row(target), 0);
        // Guards the range below, which reads the first six entries.
        ASSERT_GE(f.log.size(), 6u);
        // The saves have to run while the old theater is still current, as they write its data.
        // The first load already names the new theater's picture, so the current number changes
        // between the two.
        EXPECT_EQ(Log(f.log.begin(), f.log.begin() + 6),
                  Log({"ShowSavingMessage", "SaveAreasFile", "SaveTheaterFrequencies", "SaveSettings",
                       "HideSavingMessage", "LoadMapPicture " + f.S().Maps[std::size_t(target)].Picture}));
        EXPECT_NE(std::find(f.log.begin(), f.log.end(), "LoadAreasFile"), f.log.end());
        EXPECT_EQ(f.S().CurrentMap, target);
        EXPECT_EQ(list.SelectedIndex, target);
        // Menu entries count from 0 and theaters from 1.
        EXPECT_TRUE(f.main.MenuArrayItems(MenuArray::Theatername)[target - 1]->isChecked());
    }

    // A store that cannot be saved keeps the active theater: nothing in memory is lost.
    f.areas.Fail = true;
    f.log.clear();
    // Israel is chosen, but the areas store now reports a failure. The switch stops there, since
    // loading would replace areas that have not been written.
    list.SelectedIndex = 3;
    f.tools->TheaterListActivate();
    EXPECT_EQ(f.S().CurrentMap, 2);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "LoadAreasFile"), 0);
    ASSERT_FALSE(f.prompter.Calls().empty());
    EXPECT_EQ(f.prompter.Calls().back().Title, "Error");
}

TEST(TheaterList, CreateFromAPictureSwitchToItAndDeleteIt)
{
    Fixture f;
    WritePicture(GradientPicture(2000, 1000), f.home.Path() / "source.png");
    f.tools->ShowModifyTheaters();
    MdfTheatersFrm& list = f.tools->Theaters();
    TheateDetailsFrm& d = f.tools->TheaterDetails();

    // In this list button 0 creates, 1 edits and 2 deletes. In the details dialog button 1 is OK.
    f.Click(list.Command1[0]);
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), "New Theater");
    EXPECT_EQ(d.Label8->text(), "Picture size: 1024");
    d.Text1->setText("Korea");
    d.Text6->setText("");
    // Typed key by key so that the field's filter sees each character: the minus and the "x" are
    // dropped, the digits and the comma stay.
    QTest::keyClicks(d.Text6, "-12,5x");
    EXPECT_EQ(d.Text6->text(), "12,5");

    // A cancelled file dialog keeps the picture; an unreadable file too, with a message.
    f.prompter.QueueFile(std::nullopt);
    f.Click(d.cmdChange);
    EXPECT_EQ(d.Label8->text(), "Picture size: 1024");
    f.home.WriteFile("broken.png", "no picture");
    f.prompter.QueueFile(FileChoice{QString::fromStdString((f.home.Path() / "broken.png").string()), 1});
    f.Click(d.cmdChange);
    EXPECT_EQ(d.Label8->text(), "Picture size: 1024");
    EXPECT_TRUE(f.prompter.Calls().back().Text.startsWith("Error loading image file."));

    f.prompter.QueueFile(FileChoice{QString::fromStdString((f.home.Path() / "source.png").string()), 1});
    f.Click(d.cmdChange);
    EXPECT_EQ(d.Label8->text(), "Picture size: 2000");
    EXPECT_EQ(f.prompter.Calls().back().File.Title, "Open Map Image");

    // A picture that cannot be written stores nothing and keeps the dialog open.
    {
        // The block limits the failing writer to this one click; the next click on OK has to be
        // able to write.
        FailingFileWriter failing(FailingFileWriter::Step::Replace);
        FileWriterOverride use(failing);
        f.Click(d.Command1[1]);
    }
    EXPECT_TRUE(d.isVisible());
    // The record joins the list only after its picture is on disk, so a failed write leaves no
    // theater without a picture behind.
    EXPECT_EQ(f.S().Maps.Count(), 3u);
    EXPECT_FALSE(f.Exists("Korea(1).gif"));
    EXPECT_TRUE(f.prompter.Calls().back().Text.startsWith("The picture could not be saved"));

    f.log.clear();
    // The same dialog is confirmed again without any new input: the texts and the chosen picture
    // have survived the failed attempt.
    f.Click(d.Command1[1]);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(list.isVisible());
    ASSERT_EQ(f.S().Maps.Count(), 4u);
    const TheaterRecord& created = f.S().Maps[4];
    // "Korea" is taken by the first theater, so the files get the number, while the display name
    // stays as typed.
    EXPECT_EQ(created.IniFile, "Korea(1).ini");
    EXPECT_EQ(created.Picture, "Korea(1).gif");
    EXPECT_EQ(created.DisplayName, "Korea");
    EXPECT_EQ(created.PicSize, 2000);
    // The size in kilometres is independent of the picture's 2000 pixels.
    EXPECT_EQ(created.Size, 1024);
    ASSERT_EQ(created.Bullseyes.Count(), 1u);
    EXPECT_EQ(created.Bullseyes[1], (BullseyeRecord{"Default", 12.5, 0}));
    EXPECT_EQ(f.S().CurrentMap, 2); // the active theater stays; it was saved and reloaded
    EXPECT_NE(std::find(f.log.begin(), f.log.end(), "SaveSettings"), f.log.end());
    EXPECT_EQ(f.log.back(), "ReloadMiniMap");
    EXPECT_TRUE(f.Exists("Korea(1).ini"));
    EXPECT_TRUE(f.Exists("Korea.ini")); // the first theater's file, untouched by the new name
    const auto gif = f.home.Path() / "Theaters" / "Korea(1).gif";
    EXPECT_EQ(QImage(QString::fromStdString(gif.string())).size(), QSize(2000, 2000));
    const int colours = ColourCount(gif);
    // The lower bound makes sure the gradient was not flattened to a few colours; the upper one is
    // the limit of a GIF palette.
    EXPECT_GT(colours, 16);
    EXPECT_LE(colours, 256);
    EXPECT_EQ(f.MenuCaptions(MenuArray::Theatername).back(), "Korea");

    // Switch to it and back.
    list.SelectedIndex = 4;
    // Activating works on the list's SelectedIndex, so that is set first.
    f.tools->TheaterListActivate();
    EXPECT_EQ(f.S().CurrentMap, 4);
    EXPECT_EQ(f.tools->Bulls()->Label5->text(), "Default");
    list.SelectedIndex = 2;
    f.tools->TheaterListActivate();
    EXPECT_EQ(f.S().CurrentMap, 2);

    // Delete it: refused while active, asked otherwise; No keeps it, Yes removes only its own files.
    f.home.WriteFile("Theaters/Korea(1)_Areas.dat", "areas");
    // Its name begins with "Korea" like the deleted theater's files, but it belongs to the first
    // theater and has to stay.
    f.home.WriteFile("Theaters/Korea_Areas.dat", "other theater");
    list.SelectedIndex = 2;
    f.Click(list.Command1[2]);
    EXPECT_EQ(f.prompter.Calls().back().Text,
              "The Theater you selected is the currently active Theater. This Theater can't be deleted.");
    // Fills the list again with row 4 selected, which is the new theater and no longer the active
    // one.
    list.RefreshGrid(4);
    f.prompter.QueueMessage(MsgResult::No);
    f.Click(list.Command1[2]);
    // The question is built from the display name, which here is plain "Korea".
    EXPECT_EQ(f.prompter.Calls().back().Text, "Are you sure you want to delete the Korea Theater?");
    EXPECT_EQ(f.S().Maps.Count(), 4u);
    f.prompter.QueueMessage(MsgResult::Yes);
    f.Click(list.Command1[2]);
    EXPECT_EQ(f.S().Maps.Count(), 3u);
    EXPECT_FALSE(f.Exists("Korea(1).ini"));
    EXPECT_FALSE(f.Exists("Korea(1).gif"));
    EXPECT_FALSE(f.Exists("Korea(1)_Areas.dat"));
    EXPECT_TRUE(f.Exists("Korea.ini"));
    EXPECT_TRUE(f.Exists("Korea_Areas.dat"));
    // Row 4 is gone, so the selection falls back to the last remaining row.
    EXPECT_EQ(list.SelectedIndex, 3);
    EXPECT_EQ(f.MenuCaptions(MenuArray::Theatername).size(), 3);
    // The settings on disk were saved at once and agree with the list.
    const SettingsLoad reloaded = LoadSettings(f.home.Path());
    ASSERT_EQ(reloaded.What, SettingsLoad::Outcome::Loaded) << reloaded.Detail;
    EXPECT_EQ(reloaded.Values.Settings.Maps.Count(), 3u);
}

TEST(TheaterDetails, EditKeepsTheFilesAndReadsCoordinatesFromAMapFile)
{
    Fixture f;
    // A picture of another format under the theater's picture name is read by its content.
    ASSERT_TRUE(GradientPicture(64, 64)
                    .convertToFormat(QImage::Format_Indexed8)
                    .save(QString::fromStdString((f.home.Path() / "Theaters" / "Korea.gif").string()), "PNG"));
    // Kept to show at the end that the file was not written again. It holds PNG data under a
    // ".gif" name, so even a faithful new save as GIF would change its bytes.
    const std::string pictureBytes = f.home.ReadFile("Theaters/Korea.gif");
    f.home.WriteFile("theater.map", MapFileHeaderBytes(124.25f, 37.5f));
    // 100 bytes end long before the origin floats at 1104. Neither this file nor a cancelled file
    // dialog may touch the coordinates already in the fields.
    f.home.WriteFile("short.map", MapFileHeaderBytes(124.25f, 37.5f, 100));
    f.tools->ShowModifyTheaters();
    MdfTheatersFrm& list = f.tools->Theaters();
    TheateDetailsFrm& d = f.tools->TheaterDetails();
    list.SelectedIndex = 1;
    f.Click(list.Command1[1]);
    EXPECT_EQ(d.windowTitle(), "Theater: Korea Theater");
    EXPECT_EQ(d.Label4->text(), "Theater INI file: Korea.ini");
    EXPECT_EQ(d.Label8->text(), "Picture size: 64");
    EXPECT_EQ(d.txtCoordLat->text(), "0.00000000");

    f.prompter.QueueFile(FileChoice{QString::fromStdString((f.home.Path() / "short.map").string()), 1});
    f.Click(d.cmdGetCoords);
    EXPECT_EQ(d.txtCoordLat->text(), "0.00000000");
    f.prompter.QueueFile(std::nullopt);
    f.Click(d.cmdGetCoords);
    EXPECT_EQ(d.txtCoordLat->text(), "0.00000000");
    f.prompter.QueueFile(FileChoice{QString::fromStdString((f.home.Path() / "theater.map").string()), 1});
    f.Click(d.cmdGetCoords);
    // The file dialog already offers the name the simulator uses.
    EXPECT_EQ(f.prompter.Calls().back().File.FileName, "theater.map");
    // Eight decimals are shown, and OK reads the value back from this text.
    EXPECT_EQ(d.txtCoordLat->text(), "37.50000000");
    EXPECT_EQ(d.txtCoordLong->text(), "124.25000000");

    d.Text1->setText("");
    f.Click(d.Command1[1]);
    // The empty name is refused before anything is stored, and the dialog stays open for another
    // try.
    EXPECT_EQ(f.prompter.Calls().back().Text, "Theater needs a name...");
    EXPECT_TRUE(d.isVisible());
    d.Text1->setText("Korea Renamed");
    f.Click(d.Command1[1]);
    const TheaterRecord& t = f.S().Maps[1];
    EXPECT_EQ(t.DisplayName, "Korea Renamed");
    // A rename changes the display name alone. Name and IniFile are what the files on disk are
    // called, so changing them would cut the theater off from its data.
    EXPECT_EQ(t.Name, "Korea");
    EXPECT_EQ(t.IniFile, "Korea.ini");
    EXPECT_EQ(t.Lat0, 37.5);
    EXPECT_EQ(t.Lon0, 124.25);
    EXPECT_EQ(t.PicSize, 64);
    // The picture was not changed, so it is not written: its file stays as it was.
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea.gif"), pictureBytes);
    EXPECT_EQ(f.S().Maps.Count(), 3u);
    EXPECT_EQ(f.MenuCaptions(MenuArray::Theatername).front(), "Korea Renamed");
}

TEST(TheaterDetails, APictureIsWrittenOnlyWhenChosenAndInTheFormatOfItsName)
{
    Fixture f;
    f.S().Maps[1].Picture = "Korea.png";
    WritePicture(GradientPicture(64, 64), f.home.Path() / "Theaters" / "Korea.png");
    // A gradient of 512 close colours (as the shades of a map's antialiased borders are).
    QImage chosen(96, 96, QImage::Format_RGB32);
    for (int y = 0; y < chosen.height(); ++y) {
        for (int x = 0; x < chosen.width(); ++x) {
            // Red takes 32 values (x / 3 for x up to 95) and green 16 (y / 6), which makes 32 * 16
            // = 512 colours, twice what a palette can hold.
            chosen.setPixel(x, y, qRgb(100 + x / 3, 100 + y / 6, 120));
        }
    }
    WritePicture(chosen, f.home.Path() / "chosen.png");
    const int coloursBefore = ColourCount(f.home.Path() / "chosen.png");
    // Asserted because the check for 256 colours further down proves a reduction only if the
    // source has more than that.
    ASSERT_EQ(coloursBefore, 512);
    f.tools->ShowModifyTheaters();
    MdfTheatersFrm& list = f.tools->Theaters();
    TheateDetailsFrm& d = f.tools->TheaterDetails();

    // A new picture under a ".png" name is written as PNG data, quantised to as many as 256 colours.
    list.SelectedIndex = 1;
    f.Click(list.Command1[1]);
    f.prompter.QueueFile(FileChoice{QString::fromStdString((f.home.Path() / "chosen.png").string()), 1});
    f.Click(d.cmdChange);
    f.Click(d.Command1[1]);
    EXPECT_FALSE(d.isVisible());
    // The first four bytes of the PNG signature: the extension of the picture's name decides the
    // format, here not GIF.
    EXPECT_EQ(f.home.ReadFile("Theaters/Korea.png").substr(0, 4), "\x89PNG");
    const auto written = f.home.Path() / "Theaters" / "Korea.png";
    EXPECT_EQ(QImage(QString::fromStdString(written.string())).size(), QSize(96, 96));
    const int coloursAfter = ColourCount(written);
    EXPECT_EQ(coloursAfter, 256) << "of " << coloursBefore;
    EXPECT_LE(coloursAfter, 256);
    EXPECT_EQ(f.S().Maps[1].PicSize, 96);

    // A theater whose picture is missing: the dialog says so, and OK stores the record without making a
    // picture under that name.
    const std::size_t callsBefore = f.prompter.Calls().size();
    // The fixture makes no "Israel.gif", so opening this record meets a missing picture.
    list.SelectedIndex = 3;
    f.Click(list.Command1[1]);
    ASSERT_GT(f.prompter.Calls().size(), callsBefore);
    EXPECT_TRUE(f.prompter.Calls().back().Text.contains("Israel.gif")) << f.prompter.Calls().back().Text.toStdString();
    EXPECT_TRUE(f.prompter.Calls().back().Text.contains("missing")) << f.prompter.Calls().back().Text.toStdString();
    d.Text1->setText("Israel Renamed");
    f.Click(d.Command1[1]);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(f.Exists("Israel.gif"));
    EXPECT_EQ(f.S().Maps[3].DisplayName, "Israel Renamed");
    // Without a picture to measure, the stored side of 64 is kept.
    EXPECT_EQ(f.S().Maps[3].PicSize, 64);

    // A store that cannot be saved keeps the active theater in memory: nothing is reloaded from disk.
    f.areas.Fail = true;
    f.log.clear();
    list.SelectedIndex = 2;
    f.Click(list.Command1[1]);
    // OK on the active theater saves it and would then reload it. The areas store fails, so the
    // reload must not happen.
    f.Click(d.Command1[1]);
    EXPECT_NE(std::find(f.log.begin(), f.log.end(), "SaveAreasFile"), f.log.end());
    // rfind with position 0 finds "Load" at the very start of an entry only, so entries such as
    // "AreasRefreshList" are not counted.
    EXPECT_EQ(std::count_if(f.log.begin(), f.log.end(), [](const std::string& l) { return l.rfind("Load", 0) == 0; }),
              0)
        << "reloaded after a failed save";
    EXPECT_EQ(f.prompter.Calls().back().Title, "Error");
}

TEST(BullseyeList, AddEditAndDelete)
{
    Fixture f;
    f.tools->ReloadNameMenu();
    f.tools->ShowModifyBullseyes();
    MdfBullsFrm& list = f.tools->BullseyeList();
    BullsDetailsFrm& d = f.tools->BullseyeDetails();
    // B3 carries the "*" as the current bullseye. Local is applied to the numbers alone, as the
    // names hold no decimal separator.
    EXPECT_EQ(f.Rows(*list.ListView1), QStringList({"D1|B1|" + Local("1.00|1.00"), "D2|B2|" + Local("2.00|2.00"),
                                                    "D3|B3|" + Local("3.00|3.00*"), "D4|B4|" + Local("1234.50|4.00")}));

    // Deleting 2 of 4 while 3 is current: three rows, the current record stays current, row 2 selected.
    list.SelectedIndex = 2;
    f.prompter.QueueMessage(MsgResult::Yes);
    f.Click(list.Command1[2]);
    EXPECT_EQ(f.prompter.Calls().back().Text, "Are you sure you want to delete the B2 Bullseye?");
    EXPECT_EQ(f.Rows(*list.ListView1), QStringList({"D1|B1|" + Local("1.00|1.00"), "D2|B3|" + Local("3.00|3.00*"),
                                                    "D3|B4|" + Local("1234.50|4.00")}));
    // B3 has moved from position 3 to 2, and the current number has followed it.
    EXPECT_EQ(f.S().CurrentTheater()->CurrentBull, 2);
    // Row 2 now holds B3, the current bullseye, so the next click on delete is refused without
    // another row being chosen.
    EXPECT_EQ(list.ListView1->SelectedRow(), 2);
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName), QStringList({"B1", "B3*", "B4"}));

    // The current one is refused, No keeps everything.
    f.Click(list.Command1[2]);
    EXPECT_EQ(f.prompter.Calls().back().Text,
              "The Bullseye you selected is the currently active Bullseye. This Bullseye can't be deleted.");
    list.SelectedIndex = 3;
    f.prompter.QueueMessage(MsgResult::No);
    f.Click(list.Command1[2]);
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes.Count(), 3u);

    // Edit and cancel changes nothing and shows the list again.
    list.SelectedIndex = 1;
    f.Click(list.Command1[1]);
    EXPECT_EQ(d.windowTitle(), "Bullseye: B1");
    EXPECT_FALSE(list.isVisible());
    d.Text1->setText("changed");
    // Button 2 is cancel and button 1 is OK. The typed name stays in the dialog and does not reach
    // the record.
    f.Click(d.Command1[2]);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes[1].Name, "B1");

    // Edit and OK.
    list.SelectedIndex = 1;
    f.Click(list.Command1[1]);
    d.Text1->setText("North");
    d.Text2->setText("12,5");
    d.Text3->setText("7.25");
    f.Click(d.Command1[1]);
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes[1], (BullseyeRecord{"North", 12.5, 7.25}));
    // Editing a record that is not current leaves the choice of the current one alone.
    EXPECT_EQ(f.S().CurrentTheater()->CurrentBull, 2);

    // Add: the new one becomes current, with its menu entry checked.
    f.Click(list.Command1[0]);
    EXPECT_EQ(d.windowTitle(), "New Bullseye");
    EXPECT_EQ(d.Text1->text(), "New");
    EXPECT_EQ(d.Text2->text(), "0");
    // Only x is filled in; y keeps the "0" the dialog starts with.
    d.Text2->setText("100");
    f.Click(d.Command1[1]);
    // The new record goes to the end, behind the three that are left, and becomes current. Menu,
    // bullseye window and map view have to follow at once.
    EXPECT_EQ(f.S().CurrentTheater()->CurrentBull, 4);
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName), QStringList({"North", "B3", "B4", "New*"}));
    EXPECT_EQ(f.tools->Bulls()->Label5->text(), "New");
    EXPECT_EQ(f.map.View().BullsX, 100.0 * T);

    // Double-click makes a bullseye current.
    emit list.ListView1->itemDoubleClicked(list.ListView1->Row(3), 0);
    // Row 3 is B4; the double-click changes the current number and the check mark but not the
    // order of the records.
    EXPECT_EQ(f.S().CurrentTheater()->CurrentBull, 3);
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName), QStringList({"North", "B3", "B4*", "New"}));
}

TEST(BullseyeDetails, MapClicksFillThePositionWhileOpen)
{
    Fixture f;
    // Opened from the map, the dialog starts at the cursor's position, shown with two decimals:
    // 1.234 becomes 1.23.
    f.map.View().CursorMapX = 1.234;
    f.map.View().CursorMapY = 5.678;
    // The return value tells whether the click was taken. With no dialog open it is false, which
    // leaves the click to the caller.
    EXPECT_FALSE(f.tools->OfferMapClick(1, 2));
    f.tools->CreateBullsAndMakeCurrent();
    BullsDetailsFrm& d = f.tools->BullseyeDetails();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Text2->text(), "1.23");
    EXPECT_EQ(d.Text3->text(), "5.68");
    EXPECT_TRUE(f.tools->OfferMapClick(10.111, 20.222));
    // Each click replaces the one before, so the dialog shows the last point: 30.456 becomes 30.46
    // and 40.004 becomes 40.00.
    EXPECT_TRUE(f.tools->OfferMapClick(30.456, 40.004));
    EXPECT_EQ(d.Text2->text(), "30.46");
    EXPECT_EQ(d.Text3->text(), "40.00");
    f.Click(d.Command1[1]);
    EXPECT_FALSE(f.tools->BullsInputMode());
    EXPECT_FALSE(f.tools->OfferMapClick(1, 2));
    EXPECT_FALSE(f.tools->BullseyeList().isVisible()); // opened from the map, the list stays closed
    // The record is made from the dialog's texts, so it holds the rounded 30.46 and not the
    // clicked 30.456. It is number 5, behind B1 to B4.
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes[5], (BullseyeRecord{"New", 30.46, 40}));
    EXPECT_EQ(f.S().CurrentTheater()->CurrentBull, 5);

    // A theater switch while the dialog is open: the bullseye still goes to the theater it was opened for.
    f.tools->CreateBullsAndMakeCurrent();
    // Changed behind the open dialog, which has to remember its theater. Looking up the current
    // theater only at OK would add the bullseye to Korea.
    f.S().CurrentMap = 1;
    f.Click(d.Command1[1]);
    // Balkans had five after the first add and gets the sixth; Korea keeps its two.
    EXPECT_EQ(f.S().Maps[2].Bullseyes.Count(), 6u);
    EXPECT_EQ(f.S().Maps[1].Bullseyes.Count(), 2u);
    f.S().CurrentMap = 2;

    // The close box is a cancel: input mode ends, nothing is added.
    f.tools->CreateBullsAndMakeCurrent();
    // Input mode has to end on this way out as well, or later map clicks would go on being taken
    // by a closed dialog.
    d.close();
    EXPECT_FALSE(f.tools->BullsInputMode());
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes.Count(), 6u);
}

TEST(CampaignBullseye, AddedAndCurrentOnlyWhenTheFileCanBeRead)
{
    Fixture f;
    CampaignHeaderSpec header;
    header.TeamNames[1] = "USA";
    header.BullseyeX = 500;
    header.BullseyeY = 700;
    CampaignWriter writer;
    writer.AddHeader("campaign.cmp", header);
    const auto good = f.home.WriteFile("te_new.tac", writer.Build());
    // The extension fits the filter but the content is no campaign file, so the refusal has to
    // come from reading it.
    const auto bad = f.home.WriteFile("bad.cam", std::string(500, 'z'));
    f.tools->ShowModifyBullseyes();

    f.prompter.QueueFile(std::nullopt);
    f.tools->GetBullseyeFromCampaign();
    EXPECT_EQ(f.prompter.Calls().back().File.Title, "Open Campaign File");
    EXPECT_EQ(f.prompter.Calls().back().File.Filter, "Falcon tac/cam/trn files|*.tac;*.cam;*.trn");
    f.prompter.QueueFile(FileChoice{QString::fromStdString(bad.string()), 1});
    f.tools->GetBullseyeFromCampaign();
    // Neither the cancelled dialog nor the unreadable file has added a record; the latter is
    // answered with a message.
    EXPECT_EQ(f.S().CurrentTheater()->Bullseyes.Count(), 4u);
    EXPECT_EQ(f.prompter.Calls().back().Kind, PromptKind::Message);

    // The same file is read twice on purpose: a second record of the same name is added as number
    // 6, next to number 5, and becomes current in its turn.
    for (int run = 1; run <= 2; ++run) {
        f.prompter.QueueFile(FileChoice{QString::fromStdString(good.string()), 1});
        f.tools->GetBullseyeFromCampaign();
        const TheaterRecord& t = *f.S().CurrentTheater();
        ASSERT_EQ(t.Bullseyes.Count(), 4u + run);
        EXPECT_EQ(t.Bullseyes[4 + run], (BullseyeRecord{"te_new.tac", 500, 700}));
        EXPECT_EQ(t.CurrentBull, 4 + run);
    }
    EXPECT_EQ(f.MenuCaptions(MenuArray::BullseyesName).back(), "te_new.tac*");
    EXPECT_EQ(f.Rows(*f.tools->BullseyeList().ListView1).back(), "D6|te_new.tac|" + Local("500.00|700.00*"));
    EXPECT_EQ(f.map.View().BullsX, 500.0 * T);
    // 700 km lies beyond the 512 km theater, so the result is negative: (512 - 700) * 15 = -2820.
    // The position is passed on as it is and not pulled back to the edge.
    EXPECT_EQ(f.map.View().BullsY, (512.0 - 700.0) * T);
}
