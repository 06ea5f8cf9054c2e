/*
 * Exercises window registrations and the directory that reads them, mostly within one process.
 * Register puts a window into a temporary runtime folder, a FileWindowDirectory on that folder
 * finds it and sends to it, and ReceiveMessages takes out what was queued, so tests send first and
 * drain afterwards. On disk a window is a .win text and a .sock socket under "windows", both named
 * after it. Some tests write such files or raw datagrams themselves to reach malformed input, and
 * the last one covers the in-memory FakeWindowDirectory.
 */
#include "platform/sys/WindowDirectory.h"
#include "platform/RegisteredWindow.h"

#include "tests/support/CloseSender.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records a failure and returns null when the registration cannot be created. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value. The caller must keep the
// pointer, since the window is taken down when the registration is destroyed.
std::unique_ptr<WindowRegistration> Register(const std::filesystem::path& folder, const std::string& title,
                                             std::vector<WindowControl> controls = {})
{
    auto reg = WindowRegistration::Create(folder, title, "TestClass", std::move(controls));
    EXPECT_TRUE(reg.Ok()) << reg.Error();
    return reg.Ok() ? std::move(reg).Value() : nullptr;
}

// A panel with mixed children, as the voice client shows one.
std::vector<WindowControl> Panel()
{
    // The number in each entry is its parent: 0 is the window, 1 the first control of this list.
    // Controls are numbered from 1 in list order, so "one" is 2, "Go" is 3, "two" is 4, "outside"
    // is 5 and "three" is 6. Tests use these numbers directly, so a new entry belongs at the end.
    return {{0, "wxWindowClassNR", ""}, {1, "Edit", "one"},     {1, "Button", "Go"},
            {1, "EDIT", "two"},         {0, "Edit", "outside"}, {1, "Edit", "three"}};
}

// Puts the bytes on the socket as they are, without the directory's own formatting, so that a test
// can send what no directory call would.
void SendRaw(const std::filesystem::path& socketPath, const std::string& datagram)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is never written, so the path stays
    // null-terminated; a longer path is cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // A datagram is sent whole or not at all, so the result must be the full size, which is 0 for
    // an empty one.
    ASSERT_EQ(::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(datagram.size()));
    ::close(fd);
}

TEST(WindowDirectoryTest, FindsWindowsChildrenAndTexts)
{
    TempHome home;
    // A second window makes the lookup choose by title instead of taking whatever is there.
    auto other = Register(home.RuntimeDir(), "Other");
    auto panel = Register(home.RuntimeDir(), "IVC Client", Panel());
    FileWindowDirectory dir(home.RuntimeDir());

    const auto window = dir.FindWindow("IVC Client");
    ASSERT_FALSE(window.IsNull());
    EXPECT_EQ(window, panel->Handle());
    EXPECT_EQ(dir.ProcessId(window), static_cast<long>(::getpid()));
    EXPECT_EQ(dir.TopLevelWindows(), (std::vector<WindowHandle>{other->Handle(), panel->Handle()}));

    const auto p = dir.Child(window, "wxwindowclassnr", 1);
    ASSERT_FALSE(p.IsNull());
    // Only direct children of the panel count, in child order, class compared case-blind.
    const auto edits = dir.Children(p, "edit");
    // Of the four edits in Panel(), "outside" hangs on the window and drops out, which leaves
    // "one", "two" and "three".
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(dir.Text(edits[0]), "one");
    EXPECT_EQ(dir.Text(edits[1]), "two");
    EXPECT_EQ(dir.Text(dir.Child(p, "Edit", 3)), "three");
    // Positions run from 1 to 3 here, so 4 lies past the end and 0 before the start.
    EXPECT_TRUE(dir.Child(p, "Edit", 4).IsNull());
    EXPECT_TRUE(dir.Child(p, "Edit", 0).IsNull());
    EXPECT_EQ(dir.Text(window), "IVC Client");

    // Handles taken earlier stay usable, because the text is looked up again on each call. Control
    // 4 is the same one as edits[1], and control 0 is the window, whose text is its title.
    ASSERT_TRUE(panel->SetText(4, "changed"));
    EXPECT_EQ(dir.Text(edits[1]), "changed");
    ASSERT_TRUE(panel->SetText(0, "IVC Client 2"));
    EXPECT_TRUE(dir.FindWindow("IVC Client").IsNull());
    // The # takes the digit 2, and the renamed window still has its old handle.
    EXPECT_EQ(dir.FindWindowMatching("IVC Client #"), window);
}

TEST(WindowDirectoryTest, MessagesArriveInOrderAndSetTextChangesTheControl)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Panel", Panel());
    FileWindowDirectory dir(home.RuntimeDir());
    // A handle is just the registration's name and a control number, so it can be put together
    // without a lookup.
    const WindowHandle edit{panel->Name(), 2};

    ASSERT_TRUE(dir.SetText(edit, "251.500"));
    ASSERT_TRUE(dir.Click({panel->Name(), 3}));
    ASSERT_TRUE(dir.SendKey(panel->Handle(), 112, true));
    ASSERT_TRUE(dir.SendKey(panel->Handle(), 112, false));
    ASSERT_TRUE(dir.Close(panel->Handle()));

    // Each comes with its sender as the system tells it: this process.
    const long self = static_cast<long>(::getpid());
    const std::vector<WindowMessage> expected{{WindowMessageKind::SetText, 2, "251.500", 0, self},
                                              {WindowMessageKind::Click, 3, "", 0, self},
                                              {WindowMessageKind::KeyDown, 0, "", 112, self},
                                              {WindowMessageKind::KeyUp, 0, "", 112, self},
                                              {WindowMessageKind::Close, 0, "", 0, self}};
    // The comparison covers order, kind, control, text, key and sender at once; fields that a kind
    // does not use must be empty or 0.
    EXPECT_EQ(panel->ReceiveMessages(), expected);
    // Read only after the drain, when the owner has handled the SetText message.
    EXPECT_EQ(dir.Text(edit), "251.500");
    // Receiving takes the messages out, so a second call finds none.
    EXPECT_TRUE(panel->ReceiveMessages().empty());
}

TEST(WindowDirectoryTest, TextsKeepEveryByte)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Texts", {{0, "Edit", ""}});
    FileWindowDirectory dir(home.RuntimeDir());
    const WindowHandle edit{panel->Name(), 1};
    // Chosen to upset the escaping used in messages and registration files: percent signs, equals
    // signs, line breaks, outer spaces, bytes above 0x7F and a text that looks like a control
    // line. "%41" must come back as three characters and not as "A". The string with the null byte
    // needs its explicit length, or it would end at that byte and be empty.
    const std::string texts[] = {"",
                                 " ",
                                 "a b  c ",
                                 "100%",
                                 "%41",
                                 "=",
                                 "line\nnext",
                                 "\t",
                                 "caf\xE9",
                                 std::string("\0x", 2),
                                 "control 9 9 =x =y",
                                 "\x7F\xFF"};
    for (const auto& text : texts) {
        ASSERT_TRUE(dir.SetText(edit, text));
        // Draining in each round leaves exactly one message to look at and keeps the queue from
        // filling up.
        const auto received = panel->ReceiveMessages();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].Text, text);
        EXPECT_EQ(dir.Text(edit), text);
        // A title takes any text too, and the registration stays readable.
        ASSERT_TRUE(panel->SetText(0, "T" + text));
        EXPECT_EQ(dir.Text(panel->Handle()), "T" + text);
    }
}

TEST(WindowDirectoryTest, MissingWindowsAndControlsFailCleanly)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Panel", {{0, "Edit", "x"}});
    FileWindowDirectory dir(home.RuntimeDir());
    // In order: a null handle, a name nobody registered, a control past the last one, a negative
    // control, and a name that would lead out of the windows folder.
    const WindowHandle missing[] = {{}, {"999999-1", 0}, {panel->Name(), 2}, {panel->Name(), -1}, {"../x", 0}};
    for (const auto& h : missing) {
        EXPECT_FALSE(dir.Text(h).has_value()) << h.Window << " " << h.Control;
        EXPECT_FALSE(dir.SetText(h, "x"));
        EXPECT_FALSE(dir.Click(h));
        EXPECT_FALSE(dir.SendKey(h, 112, true));
        EXPECT_TRUE(dir.Children(h, "Edit").empty());
    }
    EXPECT_TRUE(dir.FindWindow("Nothing").IsNull());
    EXPECT_TRUE(dir.FindWindowMatching("N*").IsNull());
    EXPECT_FALSE(dir.Close({panel->Name(), 1})) << "only a top-level window can be asked to end";
    // Several of the refused calls named this very window, yet none may have left a message in its
    // queue.
    EXPECT_TRUE(panel->ReceiveMessages().empty());

    // A window that has been taken down is gone at once.
    const auto handle = panel->Handle();
    // Takes the window down; the copied handle remains but now leads nowhere.
    panel.reset();
    EXPECT_FALSE(dir.Text(handle).has_value());
    EXPECT_FALSE(dir.Click(handle));
}

TEST(WindowDirectoryTest, AFullQueueNeverBlocksTheSender)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Sleeper", {{0, "Edit", ""}});
    FileWindowDirectory dir(home.RuntimeDir());
    // The owner never reads: sends must start failing instead of waiting.
    int sent = 0;
    // The limit only keeps the loop finite should sends never fail. Reaching it fails the test,
    // and so does a queue that accepts nothing.
    while (sent < 1000000 && dir.SetText({panel->Name(), 1}, std::string(1000, 'x'))) {
        ++sent;
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1000000);
    // What was queued is still delivered intact.
    EXPECT_EQ(panel->ReceiveMessages().size(), static_cast<std::size_t>(sent));
}

// The owner learns the sender of a message from the system, never from the datagram, and the close line says of it
// only what the system tells for sure: the updater is the process that runs the folder's updater program, whatever
// its name; a process merely named so is named, not called the updater; one that has ended keeps the id the system
// gave; a name is shown as text.
TEST(WindowDirectoryTest, AMessageComesWithItsSenderAsTheSystemTellsIt)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Target");
    const auto socketPath = home.RuntimeDir() / "windows" / (panel->Name() + ".sock");
    // The folder's updater: a link to this very test program (the sender runs it), or a program of its own.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::create_directories(home.Path() / "linked");
    std::filesystem::create_symlink(self, home.Path() / "linked" / "pellwick");
    // A plain file that no sender runs, so in the rows that use it the process name is all there
    // is to go by.
    home.WriteFile("own/pellwick", "another program");
    struct Case {
        const char* Name;
        std::string ProcessName; // empty: the test program's own
        const char* Updater;     // the folder's updater program
        bool Ended;              // the sender has ended (and been reaped) before the line is made
        std::string Line;        // "{pid}" stands for the sender's process id
    };
    // The first two rows differ only in the process name and expect the same line, because the
    // program being run decides. In the terminal row the control bytes appear as \x with two hex
    // digits and the byte 0x9B as a question mark. The last row repeats the first with an ended
    // sender, which is then no longer called the updater.
    const Case cases[] = {
        {"the folder's updater", "", "linked/pellwick", false,
         "dunmarle: closed by the updater pellwick (process {pid}) for an update, so it ends."},
        {"the folder's updater under another name", "helper", "linked/pellwick", false,
         "dunmarle: closed by the updater pellwick (process {pid}) for an update, so it ends."},
        {"a process merely named pellwick", "pellwick", "own/pellwick", false,
         "dunmarle: asked to close by process {pid} (named \"pellwick\"), so it ends."},
        {"a name that would act on a terminal", "\x1b[2J\x1b]0;x\x07\x9b", "own/pellwick", false,
         "dunmarle: asked to close by process {pid} (named \"\\x1B[2J\\x1B]0;x\\x07?\"), so it ends."},
        {"a sender that has ended", "pellwick", "own/pellwick", true,
         "dunmarle: asked to close by process {pid}, which has ended since, so it ends."},
        {"the updater, ended", "", "linked/pellwick", true,
         "dunmarle: asked to close by process {pid}, which has ended since, so it ends."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseSender sender(socketPath, c.ProcessName);
        ASSERT_TRUE(sender.Sent());
        const auto received = panel->ReceiveMessages();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], (WindowMessage{WindowMessageKind::Close, 0, "", 0, sender.Pid()}));
        // Ending the sender after its message was received shows that the line depends on the
        // state when it is made, not when the message was sent.
        if (c.Ended) {
            sender.End();
        }
        std::string line = c.Line;
        // Each Line must contain the placeholder: without it find gives npos and replace throws.
        // The 5 is the placeholder's length.
        line.replace(line.find("{pid}"), 5, std::to_string(sender.Pid()));
        EXPECT_EQ(ClosedByLine("dunmarle", received[0], home.Path() / c.Updater), line);
    }
    // A sender id of 0 means that the sender is unknown, so the line gives no process number.
    EXPECT_EQ(
        ClosedByLine("kestrav", WindowMessage{WindowMessageKind::Close, 0, "", 0, 0}, home.Path() / "own/pellwick"),
        "kestrav: asked to close by a process that the system does not name, so it ends.");
}

TEST(WindowDirectoryTest, RegistrationsOfEndedProcessesAreIgnoredAndRemoved)
{
    TempHome home;
    // A child that has ended and been reaped supplies a process id that was real a moment ago and
    // now belongs to nobody, unless the system has already given it out again.
    const pid_t child = ::fork();
    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // flushes its copied buffers a second time.
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // Without this wait the child would stay a zombie and its id would still exist.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    const auto windows = home.RuntimeDir() / "windows";
    std::filesystem::create_directories(windows);
    const std::string name = std::to_string(child) + "-1";
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before the directory looks at them.
        std::ofstream(windows / (name + ".win")) << "HWIN 1\ntitle =Ghost\nclass =X\npid " << child << "\n";
        std::ofstream(windows / (name + ".sock")) << "";
    }
    FileWindowDirectory dir(home.RuntimeDir());
    EXPECT_TRUE(dir.FindWindow("Ghost").IsNull());
    EXPECT_FALSE(dir.Click({name, 0}));
    EXPECT_FALSE(std::filesystem::exists(windows / (name + ".win")));
    EXPECT_FALSE(std::filesystem::exists(windows / (name + ".sock")));
}

TEST(WindowDirectoryTest, DamagedRegistrationsAreSkipped)
{
    const std::string pid = std::to_string(::getpid());
    // Apart from the empty one, each entry breaks a single rule. Where a valid pid is given it is
    // this live process's, so the entry cannot be passed over for an ended owner. The equals sign
    // before a text tells an empty text from a missing one: "=Edit =" would be complete, "=Edit"
    // is not. Control numbers must start at 1 without gaps.
    const std::string bad[] = {
        "",
        "title =A\nclass =X\npid " + pid + "\n",                              // no header
        "HWIN 2\ntitle =A\nclass =X\npid " + pid + "\n",                      // unknown version
        "HWIN 1\ntitle =A\nclass =X\npid " + pid,                             // cut short
        "HWIN 1\ntitle A\nclass =X\npid " + pid + "\n",                       // text without "="
        "HWIN 1\ntitle =A%4\nclass =X\npid " + pid + "\n",                    // broken escape
        "HWIN 1\ntitle =A\nclass =X\npid x\n",                                // bad pid
        "HWIN 1\ntitle =A\nclass =X\n",                                       // no pid
        "HWIN 1\ntitle =A\nclass =X\npid " + pid + "\ncontrol 2 0 =Edit =\n", // numbering gap
        "HWIN 1\ntitle =A\nclass =X\npid " + pid + "\ncontrol 1 1 =Edit =\n", // own parent
        "HWIN 1\ntitle =A\nclass =X\npid " + pid + "\ncontrol 1 0 =Edit\n",   // missing text
    };
    for (const auto& content : bad) {
        // A new folder for each entry, so that no earlier file can influence the result.
        TempHome home;
        const auto windows = home.RuntimeDir() / "windows";
        std::filesystem::create_directories(windows);
        std::ofstream(windows / (pid + "-7.win"), std::ios::binary) << content;
        std::ofstream(windows / (pid + "-7.sock")) << "";
        FileWindowDirectory dir(home.RuntimeDir());
        EXPECT_TRUE(dir.TopLevelWindows().empty()) << content;
        EXPECT_FALSE(dir.Text({pid + "-7", 0}).has_value());
    }
}

TEST(WindowDirectoryTest, MalformedDatagramsAreDropped)
{
    TempHome home;
    auto panel = Register(home.RuntimeDir(), "Target", {{0, "Edit", "keep"}});
    const auto socketPath = home.RuntimeDir() / "windows" / (panel->Name() + ".sock");
    // The window has one control, so 2 and -1 are out of range, and 0 and 256 are refused as key
    // codes. The last entry hides a null byte after "click"; its length of 8 is given so that the
    // rest is sent too.
    for (const std::string& d :
         std::vector<std::string>{"", "click", "click x", "click 2", "click -1", "click 1 extra", "settext 1 nofield",
                                  "settext 1 =bad%G0", "settext 1", "keydown 1 0", "keydown 1 256", "keyup 1",
                                  "close 1", "open 0", std::string("click\0 1", 8)}) {
        SendRaw(socketPath, d);
        EXPECT_TRUE(panel->ReceiveMessages().empty()) << d;
    }
    // A correct message must still get through after all the dropped ones.
    SendRaw(socketPath, "click 1");
    const auto received = panel->ReceiveMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (WindowMessage{WindowMessageKind::Click, 1, "", 0, static_cast<long>(::getpid())}));
    // None of the broken settext datagrams may have changed the text.
    EXPECT_EQ(panel->Text(1), "keep");
}

TEST(WindowDirectoryTest, SeparateRuntimeFoldersNeverSeeEachOther)
{
    TempHome first;
    TempHome second;
    auto a = Register(first.RuntimeDir(), "Same Title");
    FileWindowDirectory inFirst(first.RuntimeDir());
    FileWindowDirectory inSecond(second.RuntimeDir());
    // Proves that the window exists, so that finding nothing in the second folder means separation
    // and not a failed registration.
    EXPECT_FALSE(inFirst.FindWindow("Same Title").IsNull());
    EXPECT_TRUE(inSecond.FindWindow("Same Title").IsNull());
    EXPECT_TRUE(inSecond.TopLevelWindows().empty());
    // Open() follows HALVERN_RUNTIME_DIR, which the second TempHome set last.
    auto opened = FileWindowDirectory::Open();
    ASSERT_TRUE(opened.Ok()) << opened.Error();
    EXPECT_TRUE((*opened)->FindWindow("Same Title").IsNull());
}

TEST(WindowDirectoryTest, RuntimeFolderFollowsTheEnvironment)
{
    TempHome home;
    auto folder = RuntimeFolder();
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(*folder, home.RuntimeDir());

    const std::string saved = home.RuntimeDir().string();
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate what getenv returned. The pointer is later only
    // compared with null, which tells an unset variable from an empty one.
    const std::string savedXdg = xdg ? xdg : "";
    // Without this variable the folder becomes "halvern" under XDG_RUNTIME_DIR. Both variables
    // belong to the whole process, so they are put back before the next ASSERT, which could leave
    // the test early and pass the changed values on to later tests.
    unsetenv("HALVERN_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
    folder = RuntimeFolder();
    setenv("HALVERN_RUNTIME_DIR", saved.c_str(), 1);
    if (xdg != nullptr) {
        setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(*folder, home.Path() / "halvern");
    // The folder must already exist on return, so a caller can put files into it at once.
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

// The fake has no owner that must receive anything: SetText changes the text at once, and each
// send is also kept in one list for the test to inspect.
TEST(FakeWindowDirectoryTest, RecordsMessagesAndAppliesTexts)
{
    FakeWindowDirectory dir;
    const auto w = dir.AddWindow("IVC Client");
    const auto panel = dir.AddControl(w, "wxWindowClassNR");
    const auto edit = dir.AddControl(panel, "Edit", "CONNECTED");
    EXPECT_EQ(dir.FindWindow("IVC Client"), w);
    EXPECT_EQ(dir.Child(panel, "edit", 1), edit);
    EXPECT_TRUE(dir.SetText(edit, "x"));
    EXPECT_EQ(dir.Text(edit), "x");
    EXPECT_TRUE(dir.SendKey(w, 112, true));
    ASSERT_EQ(dir.SentMessages().size(), 2u);
    // Entry 0 is the SetText and entry 1 the key press. The sender is left out here and takes its
    // default.
    EXPECT_EQ(dir.SentMessages()[1].Message, (WindowMessage{WindowMessageKind::KeyDown, 0, "", 112}));
    // Removing a window takes its whole tree along: edit lies two levels below it and can no
    // longer be clicked.
    dir.RemoveWindow(w);
    EXPECT_FALSE(dir.Click(edit));
    EXPECT_TRUE(dir.FindWindow("IVC Client").IsNull());
}

} // namespace
