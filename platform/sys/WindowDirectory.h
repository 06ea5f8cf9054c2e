// Other programs' windows: a directory of the top-level windows that the programs of the family (and the
// voice client) show, with their controls and texts, and one-way messages to them.
//
// Layout on disk, so that an independent program can take part (the fake voice client does):
//   <runtime folder>/windows/<name>.win    the registration, rewritten atomically (temporary file in the same
//                                          folder renamed over it) whenever a text changes
//   <runtime folder>/windows/<name>.sock   the owner's AF_UNIX datagram socket
// <name> is "<pid>-<number>" of the owner. A registration is text, one record a line, fields separated by
// one blank; a text field is "=" followed by the text's Windows-1252 bytes, every byte below 0x21, 0x25 ('%')
// and 0x7F written as "%XX" (two upper-case hex digits), so an empty text is a lone "=".
//   "HWIN 1"                                   first line, format version
//   "title <text>"
//   "class <text>"
//   "pid <decimal>"
//   "control <number> <parent> <class> <text>" one per control, numbered from 1 in child order; parent 0 is
//                                              the top-level window itself
// A message is one datagram of text, fields separated by one blank:
//   "settext <control> <text>"   control 0 sets the title
//   "click <control>"
//   "keydown <control> <virtual key>" / "keyup <control> <virtual key>"
//   "close 0"
// The owner learns who sent a message from the system (the sender's credentials that the socket passes), not
// from the datagram.
// Registrations of a process that no longer runs are ignored and removed by whoever finds them.
#pragma once

#include "common/Result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One window or control: the registration it belongs to and the control's number (0 = the top-level window).
struct WindowHandle {
    std::string Window;
    int Control = 0;

    bool IsNull() const { return Window.empty(); }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const WindowHandle&) const = default;
};

enum class WindowMessageKind { SetText, Click, KeyDown, KeyUp, Close };

// A message delivered to a window's owner.
struct WindowMessage {
    WindowMessageKind Kind = WindowMessageKind::Click;
    int Control = 0;
    std::string Text;   // SetText only (Windows-1252)
    int VirtualKey = 0; // KeyDown and KeyUp only
    // The process that sent the message, as the system tells it (its credentials); 0 where it is not known.
    long SenderProcessId = 0;
    bool operator==(const WindowMessage&) const = default;
};

// The runtime folder: HALVERN_RUNTIME_DIR, else XDG_RUNTIME_DIR, else "/tmp/halvern-<uid>" (created with
// mode 0700 and refused when it belongs to another user). Created when missing.
Result<std::filesystem::path> RuntimeFolder();

// Title pattern rules of the family's window patterns: the whole title matches the whole pattern, case counts;
// "?" any one character, "*" any run (also none), "#" one digit, "[abc]" / "[a-z]" one of them, "[!...]" one
// character not among them. A malformed bracket (no closing "]") matches nothing.
bool TitleMatchesPattern(const std::string& title, const std::string& pattern);

// The finder's view. Nothing here waits for the owner: reads come from the registrations, sends are one-way.
class WindowDirectory {
public:
    virtual ~WindowDirectory() = default;

    // Every live top-level window, in a stable order (oldest registration first).
    virtual std::vector<WindowHandle> TopLevelWindows() = 0;
    // The direct children of parent with the class (case-blind, as window classes are), in child order.
    virtual std::vector<WindowHandle> Children(const WindowHandle& parent, const std::string& className) = 0;
    // The title of a top-level window or the text of a control; nullopt when it does not exist.
    virtual std::optional<std::string> Text(const WindowHandle& window) = 0;
    // The process that shows the window; 0 when it does not exist.
    virtual long ProcessId(const WindowHandle& window) = 0;

    // One-way messages; false when the window or control does not exist or its owner cannot take the
    // message now (gone, or its queue full: an owner that does not read holds only a few, as many as the
    // system's datagram queue allows, net.unix.max_dgram_qlen). Never blocks.
    virtual bool SetText(const WindowHandle& window, const std::string& text) = 0;
    virtual bool Click(const WindowHandle& window) = 0;
    virtual bool SendKey(const WindowHandle& window, int virtualKey, bool down) = 0;
    // Asks the owner of a top-level window to end.
    virtual bool Close(const WindowHandle& window) = 0;

    // The first top-level window whose title is exactly title; null when none.
    WindowHandle FindWindow(const std::string& title);
    // The first top-level window whose title matches the pattern (TitleMatchesPattern); null when none.
    WindowHandle FindWindowMatching(const std::string& pattern);
    // The index-th (1-based) child of parent with the class; null when there are fewer.
    WindowHandle Child(const WindowHandle& parent, const std::string& className, int index);
};

// The directory kept in the runtime folder (see the layout above).
class FileWindowDirectory final : public WindowDirectory {
public:
    // folder is the runtime folder; its "windows" subfolder holds the registrations.
    explicit FileWindowDirectory(std::filesystem::path folder);
    // The directory of RuntimeFolder(); an error when there is none.
    static Result<std::unique_ptr<FileWindowDirectory>> Open();

    std::vector<WindowHandle> TopLevelWindows() override;
    std::vector<WindowHandle> Children(const WindowHandle& parent, const std::string& className) override;
    std::optional<std::string> Text(const WindowHandle& window) override;
    long ProcessId(const WindowHandle& window) override;
    bool SetText(const WindowHandle& window, const std::string& text) override;
    bool Click(const WindowHandle& window) override;
    bool SendKey(const WindowHandle& window, int virtualKey, bool down) override;
    bool Close(const WindowHandle& window) override;

private:
    bool Send(const WindowHandle& window, const std::string& datagram);
    std::filesystem::path windows_;
};

// A control of a registered window: its parent (0 = the top-level window), class and text.
struct WindowControl {
    int Parent = 0;
    std::string ClassName;
    std::string Text;
};

// The name of a running process (what it was started as, /proc/<pid>/comm, at most 15 bytes); empty where the
// process is not there (or the system does not tell).
std::string ProcessName(long processId);
// Whether the process is there (running, or ended and not yet reaped).
bool ProcessExists(long processId);
// Whether the process runs the program file program, as the system tells it (/proc/<pid>/exe is that very file; a
// link to it counts as the file). False where the process is not there or the system does not tell.
bool ProcessRunsProgram(long processId, const std::filesystem::path& program);

// The owner's side: the registration file and the datagram socket of one top-level window. Removed again
// when destroyed. Qt-free; RegisteredWindow (platform/) adds the event-loop notifier.
class WindowRegistration {
public:
    // Registers a window with its controls (numbered from 1 in the order given; a parent must come first).
    static Result<std::unique_ptr<WindowRegistration>> Create(const std::filesystem::path& runtimeFolder,
                                                              std::string title, std::string className,
                                                              std::vector<WindowControl> controls = {});
    ~WindowRegistration();
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    const std::string& Name() const { return name_; }
    WindowHandle Handle(int control = 0) const { return {name_, control}; }
    int ControlCount() const { return static_cast<int>(controls_.size()); }

    // Adds a control; returns its number.
    Result<int> AddControl(WindowControl control);
    // Changes the title (control 0) or a control's text and rewrites the registration.
    Status SetText(int control, const std::string& text);
    std::optional<std::string> Text(int control) const;

    // The socket to watch for readability.
    int SocketFd() const { return fd_; }
    // Every message waiting on the socket, in arrival order, without waiting, each with the process that sent
    // it. Malformed datagrams and those for a control that does not exist are dropped. A SetText is applied to the
    // registration before it is returned, as a text box takes a new text.
    std::vector<WindowMessage> ReceiveMessages();

private:
    WindowRegistration() = default;
    Status Write() const;

    std::filesystem::path folder_;
    std::string name_;
    std::string title_;
    std::string className_;
    std::vector<WindowControl> controls_;
    int fd_ = -1;
};

// In-process directory for tests of the programs: windows and controls are added by the test, messages are
// recorded and a SetText also changes the stored text, as it does on a real text box.
class FakeWindowDirectory final : public WindowDirectory {
public:
    struct Sent {
        WindowHandle Target;
        WindowMessage Message;
    };

    WindowHandle AddWindow(const std::string& title, const std::string& className = "", long processId = 1);
    WindowHandle AddControl(const WindowHandle& parent, const std::string& className, const std::string& text = "");
    void RemoveWindow(const WindowHandle& window);
    // Every message sent so far, in order.
    const std::vector<Sent>& SentMessages() const { return sent_; }
    void ClearSent() { sent_.clear(); }

    std::vector<WindowHandle> TopLevelWindows() override;
    std::vector<WindowHandle> Children(const WindowHandle& parent, const std::string& className) override;
    std::optional<std::string> Text(const WindowHandle& window) override;
    long ProcessId(const WindowHandle& window) override;
    bool SetText(const WindowHandle& window, const std::string& text) override;
    bool Click(const WindowHandle& window) override;
    bool SendKey(const WindowHandle& window, int virtualKey, bool down) override;
    bool Close(const WindowHandle& window) override;

private:
    struct Window {
        std::string Name;
        std::string Title;
        std::string ClassName;
        long ProcessId = 0;
        std::vector<WindowControl> Controls;
    };
    Window* Find(const WindowHandle& handle);
    bool Record(const WindowHandle& target, WindowMessage message);

    std::vector<Window> windows_;
    std::vector<Sent> sent_;
    int next_ = 1;
};
