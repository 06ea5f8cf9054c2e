#include "appkit/ApplicationQuit.h"
#include "appkit/LogPrompter.h"
#include "appkit/PressingPrompter.h"
#include "appkit/PrompterFactory.h"
#include "appkit/QtPrompter.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/support/StandardErrorToFile.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A host that logs every step of the bracket, with the flag as it stood at that step.
class TracingHost : public ModalHost {
public:
    void HideRestoreToolWindows(bool restore) override
    {
        // As the display program does: nothing while a modal box is up, and no restore while any box or
        // dialog is open.
        if (open_) {
            Steps.push_back(restore ? "restore-ignored" : "hide-ignored");
            return;
        }
        if (restore && RestorePutOff()) {
            Steps.push_back("restore-put-off");
            return;
        }
        Steps.push_back(restore ? "restore" : "hide");
    }
    bool ModalDialogOpen() const override { return open_; }
    void SetModalDialogOpen(bool open) override
    {
        open_ = open;
        Steps.push_back(open ? "flag-on" : "flag-off");
    }
    void ActivationDue() override { Steps.push_back("activation-due"); }
    std::vector<std::string> Steps;

private:
    bool open_ = false;
};

struct DefaultCase {
    MsgButtons Buttons;
    int DefaultButton;
    MsgResult Expected;
};

const DefaultCase DefaultCases[] = {
    {MsgButtons::Ok, 1, MsgResult::Ok},
    {MsgButtons::OkCancel, 2, MsgResult::Cancel},
    {MsgButtons::AbortRetryIgnore, 3, MsgResult::Ignore},
    {MsgButtons::AbortRetryIgnore, 2, MsgResult::Retry},
    {MsgButtons::YesNoCancel, 1, MsgResult::Yes},
    {MsgButtons::YesNoCancel, 3, MsgResult::Cancel},
    {MsgButtons::YesNo, 2, MsgResult::No},
    {MsgButtons::RetryCancel, 1, MsgResult::Retry},
    // A default beyond the box's buttons falls back to the first button.
    {MsgButtons::YesNo, 3, MsgResult::Yes},
    {MsgButtons::Ok, 0, MsgResult::Ok},
};

TEST(PrompterTest, EmptyQueueAnswersTheDefaultButton)
{
    for (const auto& c : DefaultCases) {
        ScriptedPrompter prompter;
        MessageRequest request;
        request.Buttons = c.Buttons;
        request.DefaultButton = c.DefaultButton;
        EXPECT_EQ(prompter.Message(request), c.Expected)
            << "buttons " << static_cast<int>(c.Buttons) << " default " << c.DefaultButton;
    }
}

TEST(PrompterTest, ScriptedAnswersComeInOrderAndEveryCallIsRecorded)
{
    ScriptedPrompter prompter;
    prompter.QueueMessage(MsgResult::No);
    prompter.QueueInput(std::nullopt);
    prompter.QueueFile(FileChoice{QStringLiteral("/tmp/a.tap"), 2});
    prompter.QueueColor(0x123456);
    FontChoice font{QStringLiteral("Verdana"), 10.5F, true, false, false, true, 0xFF};
    prompter.QueueFont(font);

    EXPECT_EQ(
        prompter.Message(QStringLiteral("Delete?"), MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Confirm")),
        MsgResult::No);
    EXPECT_EQ(prompter.Message(QStringLiteral("Done"), MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Info")),
              MsgResult::Ok);
    EXPECT_EQ(prompter.Input({QStringLiteral("Name?"), QStringLiteral("Ask"), QStringLiteral("x")}), std::nullopt);
    EXPECT_EQ(prompter.Input({QStringLiteral("Name?"), QStringLiteral("Ask"), QStringLiteral("x")}),
              QStringLiteral("x"));
    FileRequest open;
    open.Title = QStringLiteral("Open Tape File...");
    open.Filter = QStringLiteral("Tape Files (*.tap)|*.tap");
    EXPECT_EQ(prompter.OpenFile(open), (FileChoice{QStringLiteral("/tmp/a.tap"), 2}));
    EXPECT_EQ(prompter.SaveFile(open), std::nullopt);
    EXPECT_EQ(prompter.ChooseColor({}), std::optional<std::uint32_t>(0x123456));
    EXPECT_EQ(prompter.ChooseColor({}), std::nullopt);
    EXPECT_EQ(prompter.ChooseFont({}), font);
    EXPECT_EQ(prompter.ChooseFolder({}), std::nullopt);

    const auto& calls = prompter.Calls();
    ASSERT_EQ(calls.size(), 10U);
    EXPECT_EQ(calls[0].Kind, PromptKind::Message);
    EXPECT_EQ(calls[0].Title, QStringLiteral("Confirm"));
    EXPECT_EQ(calls[0].Text, QStringLiteral("Delete?"));
    EXPECT_EQ(calls[0].Buttons, MsgButtons::YesNo);
    EXPECT_EQ(calls[0].Icon, MsgIcon::Question);
    EXPECT_EQ(calls[1].Icon, MsgIcon::Information);
    EXPECT_EQ(calls[2].Kind, PromptKind::Input);
    EXPECT_EQ(calls[2].Text, QStringLiteral("Name?"));
    EXPECT_EQ(calls[4].Kind, PromptKind::OpenFile);
    EXPECT_EQ(calls[4].File.Filter, open.Filter);
    EXPECT_EQ(calls[5].Kind, PromptKind::SaveFile);
    EXPECT_EQ(calls[9].Kind, PromptKind::Folder);
}

struct BracketCase {
    ModalBracket Bracket;
    std::vector<std::string> Steps;
    bool FlagDuring;
};

TEST(PrompterTest, BracketHidesBeforeAndRestoresAfterWithTheFlagSetDuring)
{
    const BracketCase cases[] = {
        {ModalBracket::HideAndFlag, {"hide", "flag-on", "flag-off", "restore"}, true},
        {ModalBracket::HideOnly, {"hide", "restore"}, false},
        {ModalBracket::FlagOnly, {"flag-on", "flag-off", "activation-due"}, true},
        {ModalBracket::None, {}, false},
    };
    for (const auto& c : cases) {
        TracingHost host;
        ScriptedPrompter prompter;
        prompter.SetModalHost(&host);
        MessageRequest request;
        request.Bracket = c.Bracket;
        prompter.Message(request);
        FileRequest file;
        file.Bracket = c.Bracket;
        prompter.OpenFile(file);
        std::vector<std::string> twice = c.Steps;
        twice.insert(twice.end(), c.Steps.begin(), c.Steps.end());
        EXPECT_EQ(host.Steps, twice) << static_cast<int>(c.Bracket);
        ASSERT_EQ(prompter.Calls().size(), 2U);
        EXPECT_EQ(prompter.Calls()[0].FlagDuringCall, c.FlagDuring);
        EXPECT_EQ(prompter.Calls()[1].FlagDuringCall, c.FlagDuring);
        EXPECT_FALSE(host.ModalDialogOpen());
    }
}

TEST(PrompterTest, NestedBoxLeavesTheOuterBracketInCharge)
{
    TracingHost host;
    ScriptedPrompter prompter;
    prompter.SetModalHost(&host);
    prompter.QueueMessage(MsgResult::Yes);
    prompter.QueueMessage(MsgResult::Retry);
    MsgResult inner = MsgResult::Ok;
    bool flagAfterInner = false;
    prompter.OnNextCall([&] {
        inner = prompter.Message(QStringLiteral("inner"), MsgButtons::RetryCancel, MsgIcon::Critical,
                                 QStringLiteral("Error"));
        flagAfterInner = host.ModalDialogOpen();
    });
    const MsgResult outer =
        prompter.Message(QStringLiteral("outer"), MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Confirm"));

    EXPECT_EQ(outer, MsgResult::Yes);
    EXPECT_EQ(inner, MsgResult::Retry);
    EXPECT_TRUE(flagAfterInner) << "the inner box must not clear the outer box's flag";
    const std::vector<std::string> expected = {"hide",
                                               "flag-on",
                                               "hide-ignored",
                                               "flag-on",
                                               "flag-on", // the inner bracket puts the flag back on
                                               "restore-ignored",
                                               "flag-off",
                                               "restore"};
    EXPECT_EQ(host.Steps, expected);
    ASSERT_EQ(prompter.Calls().size(), 2U);
    EXPECT_TRUE(prompter.Calls()[1].FlagDuringCall);
}

namespace {

// The steps of a box with the outer bracket during which a box with the inner bracket opens and closes.
std::vector<std::string> NestedSteps(ModalBracket outerBracket, ModalBracket innerBracket)
{
    TracingHost host;
    ScriptedPrompter prompter;
    prompter.SetModalHost(&host);
    prompter.OnNextCall([&] {
        MessageRequest inner;
        inner.Bracket = innerBracket;
        prompter.Message(inner);
        host.Steps.push_back("inner-closed");
    });
    MessageRequest outer;
    outer.Bracket = outerBracket;
    prompter.Message(outer);
    EXPECT_FALSE(host.ModalDialogOpen());
    return host.Steps;
}

} // namespace

// A flag-only box tells the host once the flag is clear again and no other box or dialog is open; inside
// another box the outer one is in charge: one that restores the tool windows itself leaves nothing to tell,
// and one that does not (a file or font dialog hides without the flag; a box without a bracket) holds the
// news until it closes too.
TEST(PrompterTest, FlagOnlyBoxTellsTheHostWhenTheFlagIsClearAgain)
{
    struct Case {
        ModalBracket Outer;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {ModalBracket::HideAndFlag, {"hide", "flag-on", "flag-on", "flag-on", "inner-closed", "flag-off", "restore"}},
        {ModalBracket::FlagOnly, {"flag-on", "flag-on", "flag-on", "inner-closed", "flag-off", "activation-due"}},
        {ModalBracket::HideOnly, {"hide", "flag-on", "flag-off", "inner-closed", "restore"}},
        {ModalBracket::None, {"flag-on", "flag-off", "inner-closed", "activation-due"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NestedSteps(c.Outer, ModalBracket::FlagOnly), c.Expected) << static_cast<int>(c.Outer);
    }
}

// A box or dialog that hides the tool windows, opened while another is open (the server's box over a font
// or file dialog): the tool windows come back only when the last of them closes. An outer one that hides
// restores them itself; under one that does not, the program is told, as it is by a flag-only box.
TEST(PrompterTest, ToolWindowsComeBackOnlyWhenTheLastOpenBracketCloses)
{
    struct Case {
        ModalBracket Outer;
        ModalBracket Inner;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {ModalBracket::HideOnly,
         ModalBracket::HideAndFlag,
         {"hide", "hide", "flag-on", "flag-off", "restore-put-off", "inner-closed", "restore"}},
        {ModalBracket::HideOnly,
         ModalBracket::HideOnly,
         {"hide", "hide", "restore-put-off", "inner-closed", "restore"}},
        {ModalBracket::HideAndFlag,
         ModalBracket::HideOnly,
         {"hide", "flag-on", "hide-ignored", "restore-ignored", "inner-closed", "flag-off", "restore"}},
        {ModalBracket::FlagOnly,
         ModalBracket::HideOnly,
         {"flag-on", "hide-ignored", "restore-ignored", "inner-closed", "flag-off", "activation-due"}},
        {ModalBracket::FlagOnly,
         ModalBracket::HideAndFlag,
         {"flag-on", "hide-ignored", "flag-on", "flag-on", "restore-ignored", "inner-closed", "flag-off",
          "activation-due"}},
        {ModalBracket::None, ModalBracket::HideOnly, {"hide", "restore-put-off", "inner-closed", "activation-due"}},
        {ModalBracket::None,
         ModalBracket::HideAndFlag,
         {"hide", "flag-on", "flag-off", "restore-put-off", "inner-closed", "activation-due"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NestedSteps(c.Outer, c.Inner), c.Expected)
            << static_cast<int>(c.Outer) << " over " << static_cast<int>(c.Inner);
    }
}

// The program asks for its tool windows back (its activation) while a box or dialog is up: under one that hid
// them, they stay away until it closes and brings them back; under one that did not, the program is told once
// it has closed. Nothing is put off once the last one has closed.
TEST(PrompterTest, ARestoreAskedForWhileABoxIsUpWaitsForItsClose)
{
    struct Case {
        ModalBracket Bracket;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {ModalBracket::HideOnly, {"hide", "restore-put-off", "restore", "restore"}},
        {ModalBracket::HideAndFlag, {"hide", "flag-on", "restore-ignored", "flag-off", "restore", "restore"}},
        {ModalBracket::FlagOnly, {"flag-on", "restore-ignored", "flag-off", "activation-due", "restore"}},
        {ModalBracket::None, {"restore-put-off", "activation-due", "restore"}},
    };
    for (const Case& c : cases) {
        TracingHost host;
        ScriptedPrompter prompter;
        prompter.SetModalHost(&host);
        prompter.OnNextCall([&] { host.HideRestoreToolWindows(true); });
        FontRequest font;
        font.Bracket = c.Bracket;
        prompter.ChooseFont(font);
        host.HideRestoreToolWindows(true);
        EXPECT_EQ(host.Steps, c.Expected) << static_cast<int>(c.Bracket);
    }
}

namespace {

// Asks a log prompter a box and dialogs whose answers differ (a default button that is not the first, an input box's
// default text, a file and a colour dialog cancelled), checks the answers, and returns the records they leave.
std::vector<PrompterLogRecord> AskOfALog(LogPrompter& prompter)
{
    MessageRequest request;
    request.Title = QStringLiteral("Error");
    request.Text = QStringLiteral("Line one\r\nTab\there, back\\slash; é ü");
    request.Buttons = MsgButtons::YesNoCancel;
    request.DefaultButton = 2;
    EXPECT_EQ(prompter.Message(request), MsgResult::No);
    EXPECT_EQ(prompter.Input({QStringLiteral("Value:"), QStringLiteral("Enter"), QStringLiteral("42")}),
              QStringLiteral("42"));
    FileRequest save;
    save.Title = QStringLiteral("Save Criteria Export File");
    save.FileName = QStringLiteral("a.cxp");
    EXPECT_EQ(prompter.SaveFile(save), std::nullopt);
    EXPECT_EQ(prompter.ChooseColor({}), std::nullopt);
    return {
        {QStringLiteral("message"), request.Title, request.Text},
        {QStringLiteral("input"), QStringLiteral("Enter"), QStringLiteral("Value:")},
        {QStringLiteral("save"), save.Title, save.FileName},
        {QStringLiteral("color"), QString(), QString()},
    };
}

} // namespace

TEST(PrompterTest, LogModeAppendsParsableRecordsAndAnswersTheDefault)
{
    TempHome home;
    const auto file = home.Path() / "boxes.log";
    LogPrompter prompter(file);
    std::vector<PrompterLogRecord> expected = AskOfALog(prompter);

    // A second prompter on the same file appends.
    LogPrompter again(file);
    EXPECT_EQ(again.Message(QStringLiteral(""), MsgButtons::OkCancel, MsgIcon::None, QStringLiteral("")),
              MsgResult::Ok);
    expected.push_back({QStringLiteral("message"), QString(), QString()});

    const std::string raw = home.ReadFile("boxes.log");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 5) << "one line per box";
    EXPECT_EQ(ReadPrompterLog(file), expected);
}

TEST(PrompterTest, LogFieldEscapingRoundTrips)
{
    // A box may hold what a site or a file sent: no control character (C0, DEL, C1) is left in a line of the log,
    // which may be the error output and so a terminal.
    const QString samples[] = {QString(),
                               QStringLiteral("\\"),
                               QStringLiteral("\\n"),
                               QStringLiteral("a\tb\nc\rd"),
                               QStringLiteral("ends with \\"),
                               QStringLiteral("\\x1B is text, \\x and \\xZ too"),
                               QStringLiteral("2.0.3\x1b]0;owned\x07\x1b[31m\b\b\x7f") + QChar(0x9b) + QChar(0x85) +
                                   QChar(0x20ac) + QChar(0) + QStringLiteral("end")};
    for (const QString& s : samples) {
        const QString escaped = EscapePrompterField(s);
        for (const QChar c : escaped) {
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) << escaped.toStdString();
        }
        EXPECT_EQ(UnescapePrompterField(escaped), s) << s.toStdString();
    }
    EXPECT_EQ(EscapePrompterField(QStringLiteral("a\x1b[2Jb") + QChar(0x9b)), QStringLiteral("a\\x1B[2Jb\\x9B"));
}

TEST(PrompterTest, MissingLogReadsAsNoRecords)
{
    TempHome home;
    EXPECT_TRUE(ReadPrompterLog(home.Path() / "none.log").empty());
}

TEST(PrompterTest, FactoryChoosesFromTheEnvironment)
{
    TempHome home;
    const std::string file = (home.Path() / "p.log").string();
    struct Case {
        const char* Value; // nullptr: unset
        bool Log;
        int PressMs = -1; // -1: the boxes are not pressed
    };
    const std::string logValue = "log:" + file;
    const Case cases[] = {{nullptr, false},          {logValue.c_str(), true}, {"log:", false},   {"dialogs", false},
                          {"press:250", false, 250}, {"press:0", false, 0},    {"press:", false}, {"press:-5", false},
                          {"press:12x", false},      {"press:999999", false}};
    // Without a display (the server on the offscreen platform) the boxes that would be the real dialogs are
    // written to the standard error output; a log file or pressed boxes stay as chosen.
    for (const bool onScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Value ? c.Value : "(unset)") + (onScreen ? ", on screen" : ", no display"));
            if (c.Value == nullptr) {
                unsetenv("HALVERN_PROMPTER");
            } else {
                setenv("HALVERN_PROMPTER", c.Value, 1);
            }
            const auto prompter = MakePrompter(onScreen);
            const bool realDialogs = !c.Log && c.PressMs < 0;
            const auto* log = dynamic_cast<LogPrompter*>(prompter.get());
            EXPECT_EQ(log != nullptr, c.Log || (realDialogs && !onScreen));
            if (log != nullptr) {
                EXPECT_EQ(log->File().string(), c.Log ? file : std::string());
            } else {
                EXPECT_NE(dynamic_cast<QtPrompter*>(prompter.get()), nullptr);
            }
            const auto* press = dynamic_cast<PressingPrompter*>(prompter.get());
            EXPECT_EQ(press != nullptr ? press->DelayMs() : -1, c.PressMs);
        }
    }
    unsetenv("HALVERN_PROMPTER");
}

// The prompter of a program without a display writes the log's records to the standard error output, one line a
// box, and answers each box as the log does.
TEST(PrompterTest, LogToStandardErrorWritesTheLogsRecordsAndAnswersTheDefault)
{
    TempHome home;
    const auto file = home.Path() / "stderr.txt";
    std::vector<PrompterLogRecord> expected;
    {
        const StandardErrorToFile redirected(file);
        LogPrompter prompter(LogPrompter::StandardError{});
        EXPECT_TRUE(prompter.File().empty());
        expected = AskOfALog(prompter);
    }
    const std::string raw = home.ReadFile("stderr.txt");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 4) << raw;
    EXPECT_EQ(ReadPrompterLog(file), expected);
}

// A program whose questions must not be answered for nobody (the updater) writes the same records, and every box
// takes the answer that changes nothing, whatever its default: Yes is never given for a person who is not there.
// Where a test stands for the person (a log file, pressed boxes), the answers stay the default ones.
TEST(PrompterTest, WhereNobodyCanAnswerTheUpdatersBoxesTakeTheAnswerThatChangesNothing)
{
    TempHome home;
    const auto file = home.Path() / "stderr.txt";
    struct Case {
        MsgButtons Buttons;
        int DefaultButton;
        MsgResult Answer;
    };
    const Case cases[] = {
        {MsgButtons::YesNo, 1, MsgResult::No},           {MsgButtons::YesNoCancel, 1, MsgResult::Cancel},
        {MsgButtons::OkCancel, 1, MsgResult::Cancel},    {MsgButtons::AbortRetryIgnore, 2, MsgResult::Abort},
        {MsgButtons::RetryCancel, 1, MsgResult::Cancel}, {MsgButtons::Ok, 1, MsgResult::Ok},
    };
    {
        const StandardErrorToFile redirected(file);
        LogPrompter prompter(LogPrompter::StandardError{}, LogPrompter::Answers::ChangeNothing);
        for (const Case& c : cases) {
            MessageRequest request;
            request.Title = QStringLiteral("Confirm.");
            request.Text = QStringLiteral("Are you sure?");
            request.Buttons = c.Buttons;
            request.DefaultButton = c.DefaultButton;
            EXPECT_EQ(prompter.Message(request), c.Answer) << static_cast<int>(c.Buttons);
        }
        EXPECT_EQ(prompter.Input({QStringLiteral("Value:"), QStringLiteral("Enter"), QStringLiteral("42")}),
                  std::nullopt);
        EXPECT_EQ(prompter.OpenFile({}), std::nullopt);
    }
    const std::vector<PrompterLogRecord> records = ReadPrompterLog(file);
    ASSERT_EQ(records.size(), std::size(cases) + 2);
    EXPECT_EQ(records[0], (PrompterLogRecord{QStringLiteral("message"), QStringLiteral("Confirm."),
                                             QStringLiteral("Are you sure?")}));

    const std::string logValue = "log:" + (home.Path() / "p.log").string();
    for (const bool onScreen : {true, false}) {
        for (const char* value : {static_cast<const char*>(nullptr), logValue.c_str(), "press:50"}) {
            SCOPED_TRACE(std::string(value != nullptr ? value : "(unset)") + (onScreen ? ", on screen" : ", unseen"));
            if (value == nullptr) {
                unsetenv("HALVERN_PROMPTER");
            } else {
                setenv("HALVERN_PROMPTER", value, 1);
            }
            const auto prompter = MakePrompter(onScreen, LogPrompter::Answers::ChangeNothing);
            const bool nobody = !onScreen && value == nullptr;
            EXPECT_EQ(BoxesGoToErrorOutput(*prompter), nobody);
            const auto* log = dynamic_cast<LogPrompter*>(prompter.get());
            if (log != nullptr) {
                EXPECT_EQ(log->AnswersTaken(),
                          nobody ? LogPrompter::Answers::ChangeNothing : LogPrompter::Answers::Default);
            }
            // The server's and the display's boxes keep their default answers there.
            const auto serverPrompter = MakePrompter(onScreen);
            if (const auto* serverLog = dynamic_cast<LogPrompter*>(serverPrompter.get())) {
                EXPECT_EQ(serverLog->AnswersTaken(), LogPrompter::Answers::Default);
            }
        }
    }
    unsetenv("HALVERN_PROMPTER");
}

namespace {

// Runs the program's main loop; a loop still running at the hang bound is ended with code 1 and hung set.
int RunWatchedLoop(bool& hung)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [&hung] {
        hung = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(HangMs());
    return RunEventLoop();
}

} // namespace

// A real box up when the program quits: the main loop and the box's nested loop end, and the box answers
// what changes nothing, never Yes.
TEST(PrompterTest, ABoxUpWhenTheProgramQuitsAnswersWhatChangesNothing)
{
    struct Case {
        MsgButtons Buttons;
        MsgResult Expected;
    };
    const Case cases[] = {
        {MsgButtons::YesNo, MsgResult::No},           {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::OkCancel, MsgResult::Cancel},    {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
        {MsgButtons::RetryCancel, MsgResult::Cancel}, {MsgButtons::Ok, MsgResult::Ok},
    };
    for (const Case& c : cases) {
        QtPrompter prompter;
        std::optional<MsgResult> answer;
        QTimer::singleShot(0, qApp, [&] {
            // The quit comes while the box is up, from within its nested loop.
            QTimer::singleShot(50, qApp, [] { EndApplication(0); });
            answer = prompter.Message("Delete everything?", c.Buttons, MsgIcon::Question, "Question");
        });
        bool hung = false;
        EXPECT_EQ(RunWatchedLoop(hung), 0) << static_cast<int>(c.Buttons);
        EXPECT_FALSE(hung);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.Expected) << static_cast<int>(c.Buttons);
    }
}

namespace {

// The real boxes; what was answered without showing is kept.
class EndPrompter : public QtPrompter {
public:
    std::vector<QString> NotShownTexts;

protected:
    void NotShown(const char* kind, const QString& title, const QString& text) override
    {
        QtPrompter::NotShown(kind, title, text);
        NotShownTexts.push_back(text);
    }
};

// Runs act on window (found when it is asked for) once the window system has it on the screen, from the event
// loop: a window taken down before that leaves the offscreen platform's later windows unexposed.
void WhenExposed(std::function<QWidget*()> window, std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, window = std::move(window), act = std::move(act)] {
        QWidget* w = window();
        if (w != nullptr && w->isVisible() && w->windowHandle() != nullptr && w->windowHandle()->isExposed()) {
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start(5);
}

// The message box in front with this text.
std::function<QWidget*()> BoxSaying(const QString& text)
{
    return [text]() -> QWidget* {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr && box->text() == text ? box : nullptr;
    };
}

std::string AnswerName(MsgResult answer)
{
    switch (answer) {
    case MsgResult::Ok:
        return "Ok";
    case MsgResult::Cancel:
        return "Cancel";
    case MsgResult::No:
        return "No";
    case MsgResult::Yes:
        return "Yes";
    default:
        return "other";
    }
}

// A state the program is in when the quit comes. Run starts from the main loop and calls request at the
// moment the case is about; events is what happened, in order.
struct EndCase {
    const char* Name;
    std::function<void(EndPrompter&, ModalHost&, std::vector<std::string>&, const std::function<void()>&)> Run;
    std::vector<std::string> Expected;
};

} // namespace

// A quit asked for in each state: the box up answers as cancelled, a later box answers at once without showing,
// a step under way finishes, a dialog closes as by its Cancel; then the end runs once, from the main loop, and a
// second request during the end does not run it again. The end's own box shows when the user asked for the end,
// not when another program did.
TEST(ApplicationEndTest, AQuitWaitsForWhatIsUnderWayAndEndsOnceFromTheMainLoop)
{
    const EndCase cases[] = {
        {"nothing under way",
         [](EndPrompter&, ModalHost&, std::vector<std::string>& events, const std::function<void()>& request) {
             request();
             events.push_back("after the request");
         },
         {"end", "after the request"}},
        {"a box up",
         [](EndPrompter& prompter, ModalHost&, std::vector<std::string>& events, const std::function<void()>& request) {
             // From within the box's nested loop, as a signal comes.
             WhenExposed(BoxSaying("Delete everything?"), [request](QWidget*) { request(); });
             events.push_back("box " + AnswerName(prompter.Message("Delete everything?", MsgButtons::YesNo,
                                                                   MsgIcon::Question, "Question")));
             events.push_back("later box " + AnswerName(prompter.Message("Later?", MsgButtons::OkCancel,
                                                                         MsgIcon::Question, "Question")));
         },
         {"box No", "later box Cancel", "end"}},
        {"a step under way",
         [](EndPrompter& prompter, ModalHost& host, std::vector<std::string>& events,
            const std::function<void()>& request) {
             ApplicationEnd::Hold step = HoldStep(&host);
             request();
             QCoreApplication::processEvents();
             events.push_back("later box " + AnswerName(prompter.Message("Later?", MsgButtons::OkCancel,
                                                                         MsgIcon::Question, "Question")));
             events.push_back("step finished");
         },
         {"later box Cancel", "step finished", "end"}},
        {"a dialog up",
         [](EndPrompter&, ModalHost& host, std::vector<std::string>& events, const std::function<void()>& request) {
             QDialog dialog;
             ModalScope scope(&host, ModalBracket::None);
             WhenExposed([&dialog]() -> QWidget* { return &dialog; }, [request](QWidget*) { request(); });
             events.push_back(dialog.exec() == QDialog::Rejected ? "dialog rejected" : "dialog accepted");
         },
         {"dialog rejected", "end"}},
    };
    for (const EndCase& c : cases) {
        for (const QuitFrom from : {QuitFrom::User, QuitFrom::Outside}) {
            SCOPED_TRACE(std::string(c.Name) + (from == QuitFrom::User ? ", by the user" : ", by another program"));
            BasicModalHost host;
            EndPrompter prompter;
            prompter.SetModalHost(&host);
            std::vector<std::string> events;
            int ends = 0;
            int endLoopLevel = -1;
            std::optional<MsgResult> endBox;
            ApplicationEnd end([](QWidget*) { return false; },
                               [&] {
                                   ++ends;
                                   endLoopLevel = QThread::currentThread()->loopLevel();
                                   events.push_back("end");
                                   // A second signal while the end runs.
                                   end.Request(QuitFrom::User);
                                   if (from == QuitFrom::User) {
                                       WhenExposed(BoxSaying("Saving failed"), [](QWidget* box) {
                                           qobject_cast<QMessageBox*>(box)->defaultButton()->click();
                                       });
                                   }
                                   endBox =
                                       prompter.Message("Saving failed", MsgButtons::Ok, MsgIcon::Critical, "Error");
                                   EndApplication(0);
                               });
            host.SetEnd(&end);
            QTimer::singleShot(0, qApp, [&] { c.Run(prompter, host, events, [&] { end.Request(from); }); });
            bool hung = false;
            EXPECT_EQ(RunWatchedLoop(hung), 0);
            EXPECT_FALSE(hung);
            EXPECT_EQ(events, c.Expected);
            EXPECT_EQ(ends, 1);
            EXPECT_EQ(endLoopLevel, 1) << "the end runs from the main loop";
            ASSERT_TRUE(endBox.has_value());
            const bool endBoxShown = std::find(prompter.NotShownTexts.begin(), prompter.NotShownTexts.end(),
                                               "Saving failed") == prompter.NotShownTexts.end();
            EXPECT_EQ(endBoxShown, from == QuitFrom::User);
            const bool laterBoxShown = std::find(prompter.NotShownTexts.begin(), prompter.NotShownTexts.end(),
                                                 "Later?") == prompter.NotShownTexts.end();
            EXPECT_FALSE(laterBoxShown &&
                         std::find(c.Expected.begin(), c.Expected.end(), "later box Cancel") != c.Expected.end());
            // Events posted for the end that was let go are dropped with it.
            QCoreApplication::processEvents();
        }
    }
}

TEST(PrompterTest, ClassicFiltersBecomeQtNameFilters)
{
    struct Case {
        const char* Classic;
        QStringList Expected;
    };
    const Case cases[] = {
        {"Tape Files (*.tap)|*.tap", {"Tape Files (*.tap)"}},
        {"Images |*.bmp;*.jpg;*.gif;*.png;*.dds", {"Images (*.bmp *.jpg *.gif *.png *.dds)"}},
        {"Falcon tac/cam/trn files|*.tac;*.cam;*.trn", {"Falcon tac/cam/trn files (*.tac *.cam *.trn)"}},
        {"Setup files (*.stp)|*.stp|All Files (*.*)|*.*", {"Setup files (*.stp)", "All Files (*)"}},
        {"ACT File (*.act)|*.act|PAL File (*.pal)|*.pal|", {"ACT File (*.act)", "PAL File (*.pal)"}},
        {"", {}},
        {"Only a description", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtNameFilters(QString::fromLatin1(c.Classic)), c.Expected) << c.Classic;
    }
}

} // namespace
