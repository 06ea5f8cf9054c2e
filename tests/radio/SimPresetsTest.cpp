/*
 * Checks how radio channels and the two team frequencies pass between a RadioData, a pilot's INI
 * file and the Falcon BMS configuration file, from the patching of text up to the buttons the user
 * clicks. The BmsConfig tests work on strings and a temporary folder. The BmsFolder tests fill an
 * installation's folders with pilots and a configuration before looking them up. In the Buttons
 * tests a click ends at a recorded request for the callsign dialog, and the test calls
 * CallsignChosen itself to play the dialog's Ok.
 */
#include "appkit/ScriptedPrompter.h"
#include "common/FileUtil.h"
#include "display/radio/PresetButtons.h"
#include "display/radio/SimRadioPresets.h"
#include "tests/radio/BmsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Read(const std::filesystem::path& file)
{
    Result<std::string> bytes = ReadWholeFile(file, 1 << 20);
    return bytes ? bytes.Value() : std::string();
}

} // namespace

TEST(BmsConfig, ReadsTheLastSettingOfEachTeam)
{
    const std::string text = BmsConfigFixture();
    struct Case {
        std::string text;
        bool teamOne;
        const char* value;
    };
    // The last recognised line wins. For team two, the fixture's later lines with a tab after set,
    // a leading blank or a lower-case name do not count, so 252000 is read rather than 777777. A
    // comment is cut off and outer blanks go, but inner ones stay, as in 251 000.
    const Case cases[] = {
        {text, true, "253000"},
        {text, false, "252000"},
        {"set g_nF1TeamUiFreq\r\nset g_nF1TeamUiFreq_x 1\r\n", true, ""},
        {"set g_nF2TeamUiFreq  \r\n", false, ""},
        {"set g_nF2TeamUiFreq 251 000 //x\n", false, "251 000"},
        {"", true, ""},
    };
    TempHome home;
    for (const Case& c : cases) {
        const auto file = home.WriteFile("falcon bms.cfg", c.text);
        Result<std::string> value = ReadCfgTeamUiFreq(file, c.teamOne);
        ASSERT_TRUE(value.Ok());
        EXPECT_EQ(value.Value(), c.value) << c.text;
    }
    // A missing file or an empty path counts as no setting and succeeds with an empty text; a
    // folder in the file's place is a read error.
    EXPECT_EQ(ReadCfgTeamUiFreq(home.Path() / "none.cfg", true).Value(), "");
    EXPECT_EQ(ReadCfgTeamUiFreq({}, true).Value(), "");
    std::filesystem::create_directory(home.Path() / "folder.cfg");
    EXPECT_FALSE(ReadCfgTeamUiFreq(home.Path() / "folder.cfg", true).Ok());
}

TEST(BmsConfig, PatchChangesOnlyTheValueOfEveryMatchingLine)
{
    // Both team one lines take the new value, the one with SET in capitals included. The
    // commented-out line stays, and so does the old number in a trailing comment.
    const std::string patched1 = PatchCfgTeamUiFreq(BmsConfigFixture(), true, "300000");
    EXPECT_EQ(patched1, "// Falcon BMS configuration\r\n"
                        "// set g_nF1TeamUiFreq 100000\r\n"
                        "set g_bEnableVoice 1 // voice on\r\n"
                        "set g_nF1TeamUiFreq 300000\r\n"
                        "set g_nF2TeamUiFreq   252000   // team two, was 251000\r\n"
                        "set\tg_nF2TeamUiFreq 999999\r\n"
                        " set g_nF2TeamUiFreq 888888\r\n"
                        "set g_nf2teamuifreq 777777\r\n"
                        "\r\n"
                        "SET g_nF1TeamUiFreq 300000 // second, was 251000 in g_nF1TeamUiFreq\r\n"
                        "set g_sLastPilot Viper\r\n");
    // The blanks around the old value are kept, three on either side here. As a matching line was
    // found, none is added at the end.
    const std::string patched2 = PatchCfgTeamUiFreq(patched1, false, "260000");
    EXPECT_NE(patched2.find("\r\nset g_nF2TeamUiFreq   260000   // team two, was 251000\r\n"), std::string::npos);
    EXPECT_EQ(patched2.find("Added by"), std::string::npos);
    EXPECT_NE(patched2.find("\r\nset\tg_nF2TeamUiFreq 999999\r\n"), std::string::npos);

    struct Case {
        const char* text;
        const char* expected;
    };
    const std::string added2 = "set g_nF2TeamUiFreq 255000 //Added by Kestrav - Frequency for F2 UI voice comms "
                               "(for Force on Force type missions).\r\n";
    // A lone LF or CR becomes CR LF, and a last line without an ending gets one. When the value is
    // missing, the new one goes after the first blank: of the four before // c, one stays in front
    // and three follow.
    const Case cases[] = {
        {"set g_nF2TeamUiFreq \r\n", "set g_nF2TeamUiFreq 255000\r\n"},
        {"set g_nF2TeamUiFreq    // c", "set g_nF2TeamUiFreq 255000   // c\r\n"},
        {"set g_nF2TeamUiFreq 1\nset x 2", "set g_nF2TeamUiFreq 255000\r\nset x 2\r\n"},
        {"set g_nF2TeamUiFreq 1\rnext", "set g_nF2TeamUiFreq 255000\r\nnext\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatchCfgTeamUiFreq(c.text, false, "255000"), c.expected) << c.text;
    }
    // Not recognised, so the setting is appended.
    for (const std::string text : {"", "set\tg_nF2TeamUiFreq 1\r\n", " set g_nF2TeamUiFreq 1\r\n",
                                   "set g_nf2teamuifreq 1\r\n", "set g_nF2TeamUiFreq\r\n"}) {
        // The old text is kept whole in front of the added line. A name with nothing after it is
        // not recognised, whereas the same name followed by a blank was, above.
        EXPECT_EQ(PatchCfgTeamUiFreq(text, false, "255000"), text + added2) << text;
    }
    // The unfinished last line is closed first, or the new setting would run on into it.
    EXPECT_EQ(PatchCfgTeamUiFreq("set a 1", true, "251000"),
              "set a 1\r\nset g_nF1TeamUiFreq 251000 //Added by Kestrav - Frequency for F1 UI voice comms (for "
              "Force on Force type missions).\r\n");
    // A value cannot add lines of its own.
    EXPECT_EQ(PatchCfgTeamUiFreq("set g_nF1TeamUiFreq 1\r\n", true, "2\r\nset g_evil 1"),
              "set g_nF1TeamUiFreq 2  set g_evil 1\r\n");
}

TEST_F(BmsFolder, ConfigWriteMakesTheBackupOnceAndReplacesTheFile)
{
    const std::string original = BmsConfigFixture();
    const auto cfg = WriteBmsConfig(bms, original);
    ASSERT_TRUE(WriteCfgTeamUiFreq(cfg, true, "300000").Ok());
    EXPECT_EQ(Read(Backup()), original);
    EXPECT_EQ(Read(cfg), PatchCfgTeamUiFreq(original, true, "300000"));
    ASSERT_TRUE(WriteCfgTeamUiFreq(cfg, false, "260000").Ok());
    // Still the text from before the first write: a second backup would hold 300000 and lose the
    // user's original.
    EXPECT_EQ(Read(Backup()), original);
    EXPECT_EQ(ReadCfgTeamUiFreq(cfg, true).Value(), "300000");
    EXPECT_EQ(ReadCfgTeamUiFreq(cfg, false).Value(), "260000");

    // A failed replacement leaves the file and no temporary file behind.
    const std::string before = Read(cfg);
    {
        // Fails at the step that puts the new text in place. The backup exists by now, so this
        // tests the configuration itself and the removal of the temporary file.
        FailingFileWriter failing(FailingFileWriter::Step::Replace);
        EXPECT_FALSE(WriteCfgTeamUiFreq(cfg, true, "111111", failing).Ok());
    }
    EXPECT_EQ(Read(cfg), before);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(cfg.parent_path()), std::filesystem::directory_iterator()),
        2);

    // Without the file nothing is written, not even a backup.
    std::filesystem::remove(cfg);
    std::filesystem::remove(Backup());
    EXPECT_FALSE(WriteCfgTeamUiFreq(cfg, true, "300000").Ok());
    EXPECT_FALSE(std::filesystem::exists(cfg));
    EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(BmsFolder, AFailedBackupChangesNothing)
{
    const auto cfg = WriteBmsConfig(bms, BmsConfigFixture());
    FailingFileWriter failing(FailingFileWriter::Step::Write);
    EXPECT_FALSE(WriteCfgTeamUiFreq(cfg, true, "300000", failing).Ok());
    // One call means that the backup is written first and that its failure stops the work before
    // the configuration is touched.
    EXPECT_EQ(failing.Calls(), 1);
    EXPECT_EQ(Read(cfg), BmsConfigFixture());
    EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(BmsFolder, PilotsWithALogbookAndAnIniFileAreOffered)
{
    const std::string ini = PilotIniText(Channels(300000), Channels(120000));
    WritePilot(bms, "Viper", &ini);
    WritePilot(bms, "Eagle", nullptr);
    WritePilot(bms, "Falcon", &ini, ".LBK");
    WritePilot(bms, "Cobra", nullptr, ".lBk");
    bms.WriteFile("User\\Config\\COBRA.INI", ini);
    bms.WriteFile("User\\Config\\lbk", "");
    bms.WriteFile("User\\Config\\albk", "");
    bms.WriteFile("User\\Config\\.ini", "");
    std::filesystem::create_directories(bms.Base() / "User" / "Config" / "Dir.lbk");
    bms.WriteFile("User\\Config\\Dir.ini", ini);
    WriteBmsConfig(bms, BmsConfigFixture());

    const BmsRadioFiles files = FindBmsRadioFiles(install, paths);
    // Through the prefix's link of drive C.
    EXPECT_TRUE(std::filesystem::equivalent(files.PilotFolder, bms.Base() / "User" / "Config"));
    EXPECT_TRUE(std::filesystem::equivalent(files.ConfigFile, Config()));
    // Extensions match without regard to case, and the callsign is spelled as in the logbook's
    // name. Eagle has no INI file, lbk and albk have no dot, and Dir.lbk is a folder, so these are
    // not offered.
    const OneBasedList<std::string> callsigns = ListPilotCallsigns(files.PilotFolder);
    ASSERT_EQ(callsigns.Count(), 3u);
    EXPECT_EQ(callsigns[1], "Cobra");
    EXPECT_EQ(callsigns[2], "Falcon");
    EXPECT_EQ(callsigns[3], "Viper");
    EXPECT_EQ(callsigns[0], "");
    EXPECT_EQ(PilotIniPath(files.PilotFolder, "Cobra").filename(), "COBRA.INI");

    EXPECT_TRUE(ListPilotCallsigns({}).Empty());
    EXPECT_TRUE(ListPilotCallsigns(home.Path() / "none").Empty());
    // Nothing is found where the installation's Windows path leads nowhere.
    for (const char* baseDir : {"C:\\Nothing\\", "D:\\Falcon BMS 4.32\\", "Falcon BMS 4.32\\", ""}) {
        SimInstall elsewhere = install;
        elsewhere.BaseDir = baseDir;
        // An unknown folder, another drive, a path without a drive and an empty one all give the
        // empty result, not an error.
        EXPECT_EQ(FindBmsRadioFiles(elsewhere, paths), BmsRadioFiles{}) << baseDir;
    }
}

TEST_F(BmsFolder, PresetsLoadAsTheyStandAndWriteIntoTheRadioSection)
{
    std::array<std::string, 20> uhf = Channels(300000);
    // The array counts from 0 and the channels from 1, so this is channel 3, and index 19 is
    // channel 20, which loads as 000000 because its key is missing.
    uhf[2] = "123"; // not a valid channel: loaded as it stands
    uhf[19] = "";   // missing
    std::array<std::string, 20> vhf = Channels(120000);
    const std::string ini = PilotIniText(uhf, vhf);
    WritePilot(bms, "Viper", &ini);
    WriteBmsConfig(bms, BmsConfigFixture());
    const BmsRadioFiles files = FindBmsRadioFiles(install, paths);
    const auto iniPath = PilotIniPath(files.PilotFolder, "Viper");

    RadioData data;
    ASSERT_TRUE(LoadPilotRadioPresets(data, iniPath, files.ConfigFile).Ok());
    EXPECT_EQ(data.CustomUhf[1], "300000");
    EXPECT_EQ(data.CustomUhf[3], "123");
    EXPECT_EQ(data.CustomUhf[20], "000000");
    EXPECT_EQ(data.CustomVhf[20], vhf[19]);
    EXPECT_EQ(data.CustomF1Freq, "253000");
    EXPECT_EQ(data.CustomF2Freq, "252000");

    // Written back with other values: only [Radio]'s channel keys and the two team lines change.
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        data.CustomUhf[n] = std::to_string(250000 + n);
        data.CustomVhf[n] = std::to_string(130000 + n);
    }
    data.CustomF1Freq = "305000";
    data.CustomF2Freq = "306000";
    ASSERT_TRUE(WritePilotRadioPresets(data, iniPath, files.ConfigFile).Ok());
    const std::string written = Read(iniPath);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // lines ahead of the channels keep their place.
    EXPECT_EQ(written.rfind("[Pilot]\r\nName=Test Pilot\r\n[Radio]\r\nVolume=7\r\nUHF_1=250001\r\nVHF_1=130001\r\n", 0),
              0u);
    // UHF_20 was missing and is added at the end of [Radio], ahead of the next section. The UHF_1
    // under [Keys] shows that keys are matched inside their own section.
    EXPECT_NE(written.find("UHF_20=250020\r\n[Keys]\r\nUHF_1=not a channel\r\n"), std::string::npos);
    EXPECT_EQ(Read(Backup()), BmsConfigFixture());
    RadioData back;
    ASSERT_TRUE(LoadPilotRadioPresets(back, iniPath, files.ConfigFile).Ok());
    EXPECT_EQ(back.CustomUhf, data.CustomUhf);
    EXPECT_EQ(back.CustomVhf, data.CustomVhf);
    EXPECT_EQ(back.CustomF1Freq, "305000");
    EXPECT_EQ(back.CustomF2Freq, "306000");

    // A configuration that cannot be read changes nothing in memory; a missing one writes nothing.
    const RadioData kept = back;
    std::filesystem::remove(files.ConfigFile);
    // A folder under that name forces a read error; ReadCfgTeamUiFreq would take a missing file as
    // having no setting. The pilot's file is still readable, so the check below shows that its
    // channels are not stored when the configuration fails.
    std::filesystem::create_directory(files.ConfigFile);
    EXPECT_FALSE(LoadPilotRadioPresets(back, iniPath, files.ConfigFile).Ok());
    EXPECT_EQ(back, kept);
    std::filesystem::remove(files.ConfigFile);
    // The empty path must be refused before the pilot's file is written, or one file would be
    // changed without the other.
    EXPECT_FALSE(WritePilotRadioPresets(data, iniPath, {}).Ok());
    EXPECT_EQ(Read(iniPath), written);
}

namespace {

// Runs the buttons against scripted answers, counting detections and recording dialog requests in
// shown. data starts with values unlike the defaults so that a replacement can be seen.
class Buttons : public BmsFolder {
protected:
    Buttons()
    {
        for (std::size_t n = 1; n <= ChannelCount; ++n) {
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            defaults.DefaultUhf[n] = '2' + std::to_string(40000 + n);
            defaults.DefaultVhf[n] = '1' + std::to_string(20000 + n);
        }
        defaults.DefaultF1Freq = "251000";
        defaults.DefaultF2Freq = "252000";
        data.CustomUhf[1] = "300000";
        data.CustomF1Freq = "mine";
    }
    PresetButtonContext Context()
    {
        return {data,
                defaults,
                prompts,
                "Kestrav v2.0.2",
                [this] {
                    // Returns install as it stands at the time of the click, so a test can change
                    // it beforehand; the count shows whether a click looked for an installation.
                    ++detections;
                    return install;
                },
                paths,
                [this](int mode, const BmsRadioFiles& files) {
                    shown.push_back({mode, files});
                }};
    }
    DefaultFrequencies defaults;
    RadioData data;
    ScriptedPrompter prompts;
    int detections = 0;
    std::vector<std::pair<int, BmsRadioFiles>> shown;
};

} // namespace

TEST_F(Buttons, LoadBmsDefaultsAsksFirst)
{
    PresetButtons buttons(Context());
    prompts.QueueMessage(MsgResult::No);
    EXPECT_FALSE(buttons.LoadBmsClicked());
    EXPECT_EQ(data.CustomUhf[1], "300000");
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Confirm");
    EXPECT_EQ(prompts.Calls()[0].Text,
              "All your custom channels will be replaced by BMS default channels. Are you sure?");
    EXPECT_EQ(prompts.Calls()[0].Buttons, MsgButtons::YesNo);

    prompts.QueueMessage(MsgResult::Yes);
    EXPECT_TRUE(buttons.LoadBmsClicked());
    EXPECT_EQ(data.CustomUhf, defaults.DefaultUhf);
    EXPECT_EQ(data.CustomVhf, defaults.DefaultVhf);
    EXPECT_EQ(data.CustomF1Freq, "251000");
    EXPECT_EQ(data.CustomF2Freq, "252000");
    // The defaults come from memory, so this button does not look for an installation.
    EXPECT_EQ(detections, 0);
}

TEST_F(Buttons, WithoutAnInstallationTheButtonsOnlySaySo)
{
    install = SimInstall();
    PresetButtons buttons(Context());
    EXPECT_FALSE(buttons.LoadChannelsClicked());
    buttons.SaveChannelsClicked();
    // The second click detects again, with nothing kept from the first. Saving gives this message
    // in place of its question, so two clicks make two messages.
    EXPECT_EQ(detections, 2);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(prompts.Calls().size(), 2u);
    for (const PromptRecord& call : prompts.Calls()) {
        EXPECT_EQ(call.Text, "No Falcon BMS Installation found on your system");
        EXPECT_EQ(call.Title, "Kestrav v2.0.2");
        EXPECT_EQ(call.Buttons, MsgButtons::Ok);
        EXPECT_EQ(call.Bracket, ModalBracket::HideAndFlag);
    }
}

TEST_F(Buttons, LoadAndSaveOpenTheCallsignDialog)
{
    const std::string ini = PilotIniText(Channels(300000), Channels(120000));
    WritePilot(bms, "Viper", &ini);
    WriteBmsConfig(bms, BmsConfigFixture());
    PresetButtons buttons(Context());

    EXPECT_TRUE(buttons.LoadChannelsClicked());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, CallsignModeLoad);
    EXPECT_TRUE(std::filesystem::equivalent(shown[0].second.PilotFolder, bms.Base() / "User" / "Config"));
    EXPECT_TRUE(prompts.Calls().empty());

    // Loading opened the dialog without a question; saving asks first, and No leaves shown at one
    // entry.
    prompts.QueueMessage(MsgResult::No);
    buttons.SaveChannelsClicked();
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Attention");
    EXPECT_EQ(prompts.Calls()[0].Text,
              "The Channels in your Falcon installation will be replaced. This means that, unless everyone has the "
              "same values in a multiplayer environment, you won't be able to communicate using channels. Are you "
              "sure?");
    prompts.QueueMessage(MsgResult::Yes);
    buttons.SaveChannelsClicked();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, CallsignModeSave);

    // The dialog's Ok: load, then save, then a failure told to the user.
    buttons.CallsignChosen(CallsignModeLoad, shown[0].second, "Viper");
    EXPECT_EQ(data.CustomUhf[2], "300025");
    EXPECT_EQ(data.CustomF1Freq, "253000");
    data.CustomF2Freq = "262000";
    buttons.CallsignChosen(CallsignModeSave, shown[1].second, "Viper");
    EXPECT_EQ(ReadCfgTeamUiFreq(Config(), false).Value(), "262000");
    prompts.ClearCalls();
    std::filesystem::remove(Config());
    buttons.CallsignChosen(CallsignModeSave, shown[1].second, "Viper");
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Error");
    // Names the dialog cannot offer do nothing.
    prompts.ClearCalls();
    // A callsign with a path in it and an empty set of files are both ignored without a message,
    // and the loaded channels stay.
    buttons.CallsignChosen(CallsignModeLoad, shown[0].second, "../Viper");
    buttons.CallsignChosen(CallsignModeLoad, BmsRadioFiles{}, "Viper");
    EXPECT_TRUE(prompts.Calls().empty());
    EXPECT_EQ(data.CustomUhf[2], "300025");
}
