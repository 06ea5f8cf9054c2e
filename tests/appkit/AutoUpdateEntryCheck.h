// Help > "Auto Check for Update", which the display and the server both have, while "common.ini" cannot take the
// new value: its save fails at the file writer, a folder stands where the file should be, or a save gate on the
// folder refuses the save (also after another program saved the other value meanwhile). From either state the tick
// and the setting become what the file holds as the next start reads it (a folder there holds no value: on), no
// updater starts, and an Exclamation box titled "Error" says that the file could not be written, why, and what is
// in force. Once the file can be written again, the entry works as before. Each program's suite runs it on the
// program as it builds it.
#pragma once

#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UpdateLinks.h"
#include "common/AtomicFile.h"
#include "common/SaveGate.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QAction>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// entry is the program's menu entry, setting reads the program's setting; home is its folder, launcher and prompter
// the ones it was given.
inline void CheckAutoUpdateEntryKeepsWhatCommonIniHolds(QAction& entry, const std::function<bool()>& setting,
                                                        const TempHome& home, const RecordingLauncher& launcher,
                                                        ScriptedPrompter& prompter)
{
    enum class Fault { Writer, Folder, Gate };
    // What the file holds when the save fails, against the tick.
    enum class Holds { Same, On, Other };
    struct Case {
        Fault Kind;
        Holds File;
        const char* Name;
        const char* Why; // in the box
    };
    const Case cases[] = {
        {Fault::Writer, Holds::Same, "the writer fails", "Injected write failure"},
        {Fault::Folder, Holds::On, "a folder stands in the file's place", "is not a file"},
        {Fault::Gate, Holds::Same, "the save gate refuses", "another program holds the folder"},
        {Fault::Gate, Holds::Other, "another program saved the other value, then the save gate refuses",
         "another program holds the folder"},
    };
    const std::filesystem::path ini = home.Path() / "common.ini";
    for (const Case& c : cases) {
        for (const bool on : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (on ? ", switching off" : ", switching on"));
            if (entry.isChecked() != on) {
                entry.trigger();
            }
            ASSERT_EQ(setting(), on);
            ASSERT_EQ(entry.isChecked(), on);
            if (c.File == Holds::Other) {
                // Another program of the folder saved the other value; this one has not seen it.
                ASSERT_TRUE(WriteAutoUpdate(ini, !on));
            }
            const std::string file = home.ReadFile("common.ini");
            const bool holds = c.File == Holds::Same ? on : c.File == Holds::On || !on;
            const std::size_t started = launcher.Calls().size();
            prompter.ClearCalls();
            {
                FailingFileWriter failing;
                std::optional<FileWriterOverride> failingSaves;
                std::optional<SaveGate> gate;
                if (c.Kind == Fault::Writer) {
                    failingSaves.emplace(failing);
                } else if (c.Kind == Fault::Folder) {
                    std::filesystem::remove(ini);
                    std::filesystem::create_directory(ini);
                } else {
                    gate.emplace(home.Path(), [] { return Status::Fail("another program holds the folder"); });
                }
                entry.trigger();
                if (c.Kind == Fault::Folder) {
                    std::filesystem::remove(ini);
                    home.WriteFile("common.ini", file);
                }
            }
            EXPECT_EQ(setting(), holds);
            EXPECT_EQ(entry.isChecked(), holds);
            EXPECT_EQ(home.ReadFile("common.ini"), file);
            EXPECT_EQ(launcher.Calls().size(), started);
            ASSERT_EQ(prompter.Calls().size(), 1u);
            const PromptRecord& box = prompter.Calls()[0];
            EXPECT_EQ(box.Title, QStringLiteral("Error"));
            EXPECT_EQ(box.Icon, MsgIcon::Exclamation);
            EXPECT_TRUE(box.Text.startsWith(QStringLiteral("\"Auto Check for Update\" could not be saved in "
                                                           "\"common.ini\".\n")))
                << box.Text.toStdString();
            EXPECT_TRUE(box.Text.contains(QLatin1String(c.Why))) << box.Text.toStdString();
            const QString state = holds ? QStringLiteral("on") : QStringLiteral("off");
            EXPECT_TRUE(box.Text.endsWith(holds == on ? ".\nIt stays " + state + "."
                                                      : ".\nIt is " + state + ", as \"common.ini\" holds it."))
                << box.Text.toStdString();

            // The file can be written again: the same entry now flips the setting, writes it and starts the
            // updater when it turns on.
            entry.trigger();
            EXPECT_EQ(setting(), !holds);
            EXPECT_EQ(entry.isChecked(), !holds);
            EXPECT_NE(home.ReadFile("common.ini").find(holds ? "AUTOUPDATE=0" : "AUTOUPDATE=1"), std::string::npos);
            EXPECT_EQ(launcher.Calls().size(), started + (holds ? 0 : 1));
            EXPECT_EQ(prompter.Calls().size(), 1u);
        }
    }
}
