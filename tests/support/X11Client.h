// Another X client for the tests that run under their own X server: a window of its own that takes the
// keyboard focus and counts the keys it receives, and the XTest injector of keys, pointer moves and
// clicks. It works on a bare X server and under a window manager, which maps and focuses windows in its
// own time.
#pragma once

#include <xcb/xcb.h>

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whether a window manager runs on the display: _NET_SUPPORTING_WM_CHECK on the root names its window.
// Under a window manager shown windows get a frame; on a bare X server none ever comes.
bool WindowManagerRuns();
// Whether the X window is viewable: mapped, and every window it sits in (a window manager's frame) too. What
// is drawn into a window that is not viewable is lost.
bool Viewable(std::uint32_t window);
// Whether the X window sits in another window than the root: a window manager has reparented it into its
// frame.
bool Reparented(std::uint32_t window);
// Where the inside of the X window is on the screen, as the X server has it now; nullopt without one.
std::optional<QPoint> RootPosition(std::uint32_t window);
// Where the outer corner of the window's frame is on the screen, as the X server has it now: of the window
// manager's frame the window sits in, or of the window itself when it sits in the root; nullopt without
// one.
std::optional<QPoint> FrameRootPosition(std::uint32_t window);
// The same frame's place and size on the screen.
std::optional<QRect> FrameRootGeometry(std::uint32_t window);

class X11Client {
public:
    X11Client();
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool Connected() const { return conn_ != nullptr; }

    // Maps a window of its own at (0, 0) and gives it the keyboard focus once it is really on the screen
    // (a window manager maps it in its own time). True when the window has the focus.
    bool ShowFocusedWindow(int width = 200, int height = 200);
    // Gives the keyboard focus (back) to the window and waits until it stays there: a window manager
    // still busy with another program's new windows may otherwise take it away again. True when it has it.
    bool TakeFocus();
    bool HasFocus();

    // Whether the X server repeats this key while it is held (its keyboard control: auto-repeat on, for it).
    bool Repeats(xcb_keycode_t code);
    // Turns the X server's auto-repeat of held keys on or off, for every key.
    void SetAutoRepeat(bool on);
    // The key code of a key symbol in the server's keyboard map; 0 when it has none.
    xcb_keycode_t Code(std::uint32_t keysym) const;
    void Press(std::uint32_t keysym) { Inject(XCB_KEY_PRESS, Code(keysym)); }
    void Release(std::uint32_t keysym) { Inject(XCB_KEY_RELEASE, Code(keysym)); }
    void Tap(std::uint32_t keysym)
    {
        Press(keysym);
        Release(keysym);
    }
    // The pointer to (x, y) of the screen; a button (1 left) down or up where the pointer is.
    void MovePointer(int x, int y);
    void Button(int button, bool down);
    void Click(int x, int y, int button = 1);

    // The inside of another program's top-level window with this title (its client area, without a window
    // manager's frame), in screen coordinates; nullopt when no such window shows.
    std::optional<QRect> WindowOnScreen(const std::string& title);
    // The frame of that window on the screen (FrameRootGeometry); nullopt when no such window shows.
    std::optional<QRect> FrameOnScreen(const std::string& title);
    // The topmost popup that shows on the screen (an open menu: a window that its program places itself, over
    // the others and without a window manager's frame); nullopt when none shows.
    std::optional<QRect> PopupOnScreen();
    // Gives the keyboard focus to another program's top-level window with this title and waits until it stays
    // there, so that the keys injected next reach it (a box answers Return with its default button). False
    // when no such window shows or it does not keep the focus.
    bool FocusOn(const std::string& title);
    // Asks another program's top-level window with this title to close, as a window manager does when its
    // close box is clicked (WM_DELETE_WINDOW); works without a window manager too. False when no such
    // window shows.
    bool AskToClose(const std::string& title);

    // The top-level windows from the bottom to the top of the stack: under a window manager its stacking
    // list (_NET_CLIENT_LIST_STACKING, the programs' own windows), on a bare server the root's mapped
    // children. The second value says which of the two it is.
    std::pair<std::vector<std::uint32_t>, bool> Stacking();

    // A round trip: every event caused by earlier requests has been queued once the reply is in.
    void Sync();
    // Presses and releases of a key code that reached the window since the last call.
    std::pair<int, int> Received(xcb_keycode_t code);
    // Key presses of any key that reached the window since it was made.
    int Presses();

private:
    void Inject(std::uint8_t type, std::uint32_t detail);
    void Collect();
    std::string Title(xcb_window_t window);
    xcb_window_t FindTitled(xcb_window_t parent, const std::string& title, int depth);

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    std::map<std::uint32_t, xcb_keycode_t> codes_;
    std::map<xcb_keycode_t, std::pair<int, int>> received_;
    int presses_ = 0;
};
