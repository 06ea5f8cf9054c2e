/*
 * Looks at windows and drives input through xcb, past the toolkit of the program under test. The
 * free functions ask about a window by its id over one connection that lasts as long as the
 * process, while X11Client opens its own, on which it shows a window, injects keys and pointer
 * moves and finds other windows by title. Requests are only queued by xcb, so methods that change
 * something end in a reply, a checked request or a flush. Key events for the client's window wait
 * in its connection until Collect counts them for Received and Presses.
 */
#include "tests/support/X11Client.h"
#include "tests/support/RootProperty.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QTest>

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// How long the focus must stay with the window before TakeFocus trusts it.
constexpr int SettleMs = 300;

} // namespace

bool WindowManagerRuns()
{
    // Asked once and kept for the life of the process: a window manager that starts or ends after
    // the first call does not change the answer.
    static const bool runs = [] {
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn) != 0) {
            xcb_disconnect(conn);
            return false;
        }
        // A window manager that follows the EWMH convention keeps this property on the root
        // window; one that does not set it counts as none.
        const bool found = !RootProperty32(conn, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).empty();
        xcb_disconnect(conn);
        return found;
    }();
    return runs;
}

namespace {

// The connection of the questions about the program's own windows; null when there is no X server.
xcb_connection_t* QueryConnection()
{
    // Opened at the first question and kept open, so that polling a window does not connect anew
    // each time. xcb_connect returns an object even when it fails, hence the error test rather
    // than a test for null.
    static xcb_connection_t* const conn = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(conn) != 0 ? nullptr : conn;
}

} // namespace

bool Viewable(std::uint32_t window)
{
    xcb_connection_t* const conn = QueryConnection();
    if (conn == nullptr) {
        return false;
    }
    auto* attributes = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    // Viewable is more than mapped: a mapped window inside an unmapped frame does not count. A
    // window that is gone gives no reply, and so false.
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

bool Reparented(std::uint32_t window)
{
    xcb_connection_t* const conn = QueryConnection();
    if (conn == nullptr) {
        return false;
    }
    auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    // A top-level window starts as a child of the root; another parent means that a window manager
    // has put it into a frame. A window that is gone gives false as well.
    const bool reparented = tree != nullptr && tree->parent != tree->root;
    std::free(tree);
    return reparented;
}

std::optional<QPoint> RootPosition(std::uint32_t window)
{
    xcb_connection_t* const conn = QueryConnection();
    if (conn == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    // The server adds up the offsets of all the parents, so the window's inner corner comes out in
    // root coordinates however deep it sits in frames.
    auto* place = xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, root, 0, 0), nullptr);
    std::optional<QPoint> position;
    if (place != nullptr) {
        position = QPoint(place->dst_x, place->dst_y);
    }
    std::free(place);
    return position;
}

std::optional<QPoint> FrameRootPosition(std::uint32_t window)
{
    const std::optional<QRect> frame = FrameRootGeometry(window);
    return frame ? std::optional(frame->topLeft()) : std::nullopt;
}

std::optional<QRect> FrameRootGeometry(std::uint32_t window)
{
    xcb_connection_t* const conn = QueryConnection();
    if (conn == nullptr) {
        return std::nullopt;
    }
    // Up the tree to the window whose parent is the root: its place is in root coordinates.
    xcb_window_t top = window;
    for (;;) {
        auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, top), nullptr);
        if (tree == nullptr) {
            return std::nullopt;
        }
        // Only the root itself has no parent; without that case, a call with the root's id would
        // climb on to window 0 and get no geometry.
        const bool atRoot = tree->parent == tree->root || tree->parent == XCB_NONE;
        // Copied out, since the reply that holds it is freed before the climb goes on.
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (atRoot) {
            break;
        }
        top = parent;
    }
    auto* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, top), nullptr);
    if (geometry == nullptr) {
        return std::nullopt;
    }
    // X gives the position of the border's outer corner but a size without the border, so the
    // border is added on both sides: 200 wide with a border of 1 makes 202.
    const int border = geometry->border_width;
    const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    std::free(geometry);
    return frame;
}

X11Client::X11Client()
{
    conn_ = xcb_connect(nullptr, nullptr);
    // A failed connection is still an object that must be released. Null in conn_ is then the one
    // sign of "no X server" that the other methods test.
    if (xcb_connection_has_error(conn_) != 0) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    // Both ends count: keycodes 8 to 255 make 248, which still fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    // The connection stays usable without the map; codes_ is then empty and Code answers 0 for any
    // keysym.
    if (map == nullptr) {
        return;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int k = 0; k < count; ++k) {
        // The table has keysyms_per_keycode entries for each key, and only the first, the one
        // without modifiers, is taken. With 7 per key and a lowest keycode of 8, k = 2 reads entry
        // 14 for keycode 10. A symbol that needs Shift is therefore not found, and of two keys
        // with the same symbol the lower keycode is kept.
        const xcb_keysym_t sym = syms[k * map->keysyms_per_keycode];
        if (sym != 0 && codes_.count(sym) == 0) {
            codes_[sym] = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        }
    }
    std::free(map);
}

X11Client::~X11Client()
{
    if (conn_ != nullptr) {
        xcb_disconnect(conn_);
    }
}

bool X11Client::ShowFocusedWindow(int width, int height)
{
    if (conn_ == nullptr) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    // Without this mask the server would not send the window's key events to this connection, and
    // Collect would have nothing to count.
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(conn_, window_);
    // A window manager takes the map request and maps the window (in its frame) when it is ready; the
    // focus can only be given to a window that is viewable.
    QDeadlineTimer deadline(HangMs());
    for (;;) {
        auto* attributes = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window_), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable) {
            break;
        }
        // Tested after the look at the window, so that even a bound of 1 ms leaves one look.
        if (deadline.hasExpired()) {
            return false;
        }
        // Waits in Qt's event loop, so that windows of this same process go on being served
        // meanwhile.
        QTest::qWait(10);
    }
    return TakeFocus();
}

bool X11Client::HasFocus()
{
    auto* focus = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    // Only the window itself counts, not its frame or a child that holds the focus.
    const bool ours = focus != nullptr && focus->focus == window_;
    std::free(focus);
    return ours;
}

bool X11Client::TakeFocus()
{
    if (conn_ == nullptr || window_ == 0) {
        return false;
    }
    QDeadlineTimer deadline(HangMs());
    // One request is not enough: a window manager may give the focus elsewhere just after. So each
    // round sets it, waits SettleMs and believes only what the server then says; a lost focus is
    // asked for again until the bound.
    while (!deadline.hasExpired()) {
        // Checked, so that a refusal, as for a window no longer viewable, is taken here and does
        // not land among the events. It is dropped, since HasFocus decides.
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME));
        std::free(error);
        QTest::qWait(SettleMs);
        if (HasFocus()) {
            return true;
        }
    }
    return false;
}

bool X11Client::Repeats(xcb_keycode_t code)
{
    if (conn_ == nullptr || code == 0) {
        return false;
    }
    auto* control = xcb_get_keyboard_control_reply(conn_, xcb_get_keyboard_control(conn_), nullptr);
    // A key repeats only when the global switch and its own bit are both on. The bits are packed
    // eight keycodes to a byte: keycode 38 is bit 6 of byte 4.
    const bool repeats = control != nullptr && control->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON &&
                         (control->auto_repeats[code / 8] & (1u << (code % 8))) != 0;
    std::free(control);
    return repeats;
}

void X11Client::SetAutoRepeat(bool on)
{
    if (conn_ == nullptr) {
        return;
    }
    // With no key named, this is the switch of the whole X server: other clients get the change
    // too, and it does not end with this call.
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(conn_, XCB_KB_AUTO_REPEAT_MODE, &mode);
    Sync();
}

xcb_keycode_t X11Client::Code(std::uint32_t keysym) const
{
    const auto it = codes_.find(keysym);
    // 0 can stand for "no such key" because X keycodes start at 8.
    return it == codes_.end() ? 0 : it->second;
}

void X11Client::Inject(std::uint8_t type, std::uint32_t detail)
{
    if (conn_ == nullptr) {
        return;
    }
    // The server treats this as input from a real device: a key goes to whichever window has the
    // focus, a button to the window under the pointer. XCB_CURRENT_TIME means without delay.
    xcb_test_fake_input(conn_, type, static_cast<std::uint8_t>(detail), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
}

void X11Client::MovePointer(int x, int y)
{
    if (conn_ == nullptr) {
        return;
    }
    // A detail of 0 makes the coordinates absolute on root_; 1 would make them a move from the
    // present place.
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    Sync();
}

void X11Client::Button(int button, bool down)
{
    Inject(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint32_t>(button));
}

void X11Client::Click(int x, int y, int button)
{
    // The move comes first and is synced, so that the press and the release both happen at the new
    // place.
    MovePointer(x, y);
    Button(button, true);
    Button(button, false);
}

std::string X11Client::Title(xcb_window_t window)
{
    std::string title;
    // The UTF-8 name is preferred; the older property is read only when that one is missing or
    // empty.
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        // The 1 asks for an existing atom only. For a name the server does not know the atom is
        // none, the property request then fails and the loop goes on to the next name.
        auto* atom = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        if (atom == nullptr) {
            continue;
        }
        // The length counts 32-bit units: 1024 of them read at most 4096 bytes, and a longer title
        // comes back cut.
        auto* property = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::free(atom);
        if (property != nullptr) {
            title.assign(static_cast<const char*>(xcb_get_property_value(property)),
                         static_cast<std::size_t>(xcb_get_property_value_length(property)));
            std::free(property);
        }
        if (!title.empty()) {
            break;
        }
    }
    return title;
}

// Searches depth first among the viewable windows below parent. A depth of 0 looks at its children
// only, and each level more goes one generation further; 0 comes back when none has the title.
xcb_window_t X11Client::FindTitled(xcb_window_t parent, const std::string& title, int depth)
{
    auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr);
    if (tree == nullptr) {
        return 0;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    xcb_window_t found = 0;
    // The topmost first: the children come in stacking order, bottom to top.
    for (int i = count - 1; i >= 0 && found == 0; --i) {
        auto* attributes =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        // Nothing below a window that is not viewable can be viewable either, so its whole subtree
        // is skipped.
        if (!viewable) {
            continue;
        }
        if (Title(children[i]) == title) {
            // A match is not searched further, so a frame that bears the title itself is returned
            // in place of the window in it.
            found = children[i];
        } else if (depth > 0) {
            found = FindTitled(children[i], title, depth - 1);
        }
    }
    std::free(tree);
    return found;
}

std::optional<QRect> X11Client::WindowOnScreen(const std::string& title)
{
    if (conn_ == nullptr) {
        return std::nullopt;
    }
    // A window manager puts each top-level window into a frame of its own: look two levels down.
    const xcb_window_t window = FindTitled(root_, title, 2);
    if (window == 0) {
        return std::nullopt;
    }
    auto* geometry = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
    // The geometry's own position is relative to the parent, so the place comes from a
    // translation: a borderless window at (4, 20) in a borderless frame at (100, 50) is reported
    // at (104, 70).
    auto* origin =
        xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window, root_, 0, 0), nullptr);
    std::optional<QRect> rect;
    if (geometry != nullptr && origin != nullptr) {
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    std::free(geometry);
    std::free(origin);
    return rect;
}

std::optional<QRect> X11Client::FrameOnScreen(const std::string& title)
{
    if (conn_ == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t window = FindTitled(root_, title, 2);
    // FrameRootGeometry asks over the other connection; that works because window ids are valid
    // across the whole server.
    return window == 0 ? std::nullopt : FrameRootGeometry(window);
}

std::optional<QRect> X11Client::PopupOnScreen()
{
    if (conn_ == nullptr) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const QRect onScreen(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (tree == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::optional<QRect> popup;
    // The topmost first. A window manager keeps windows of its own of this kind too, out of sight.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !popup; --i) {
        auto* attributes =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
        // Override-redirect windows are those a window manager leaves unframed, such as menus and
        // tooltips, so they are direct children of the root and no deeper search is needed.
        const bool candidate = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                               attributes->override_redirect != 0;
        std::free(attributes);
        if (!candidate) {
            continue;
        }
        auto* geometry = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, children[i]), nullptr);
        if (geometry != nullptr) {
            const QRect place(geometry->x, geometry->y, geometry->width, geometry->height);
            // Leaves out windows parked off the screen: one of 1 by 1 at (-100, -100) does not
            // meet the screen's rectangle.
            if (place.intersects(onScreen)) {
                popup = place;
            }
        }
        std::free(geometry);
    }
    std::free(tree);
    return popup;
}

bool X11Client::FocusOn(const std::string& title)
{
    if (conn_ == nullptr) {
        return false;
    }
    QDeadlineTimer deadline(HangMs());
    while (!deadline.hasExpired()) {
        // Looked up anew in each round, since the program may have replaced the window; once none
        // has the title, the wait ends at once with false.
        const xcb_window_t window = FindTitled(root_, title, 2);
        if (window == 0) {
            return false;
        }
        std::free(xcb_request_check(
            conn_, xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
        QTest::qWait(SettleMs);
        auto* focus = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const bool kept = focus != nullptr && focus->focus == window;
        std::free(focus);
        if (kept) {
            return true;
        }
    }
    return false;
}

bool X11Client::AskToClose(const std::string& title)
{
    if (conn_ == nullptr) {
        return false;
    }
    const xcb_window_t window = FindTitled(root_, title, 2);
    if (window == 0) {
        return false;
    }
    auto atom = [this](const char* name) {
        // The 0 creates an atom that does not exist yet, so the message carries valid names even
        // if no client has used them.
        auto* reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window, as a window
    // manager's close button would have it. True therefore means that the request was sent, not
    // that the window has closed.
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(conn_);
    return true;
}

std::pair<std::vector<std::uint32_t>, bool> X11Client::Stacking()
{
    std::vector<std::uint32_t> windows;
    if (conn_ == nullptr) {
        return {windows, false};
    }
    // The window manager's own list, bottom to top. It holds the client windows, whereas the
    // root's children would be their frames.
    windows = RootProperty32(conn_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096);
    if (!windows.empty()) {
        return {windows, true};
    }
    auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (tree == nullptr) {
        return {windows, false};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Without such a list the root's children stand in, also bottom to top, but with popups among
    // them; the false in the result tells the caller which kind it got.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* attributes =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
        if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            windows.push_back(children[i]);
        }
        std::free(attributes);
    }
    std::free(tree);
    return {windows, false};
}

void X11Client::Sync()
{
    if (conn_ != nullptr) {
        // The request is chosen only for having a reply. The server handles one connection's
        // requests in order, so when the reply is here, the earlier ones have been carried out.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
}

void X11Client::Collect()
{
    // The round trip also brings in the events the server sent before the reply, so the loop
    // below, which does not block, finds them queued.
    Sync();
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        // The top bit marks events sent by another client; without the mask those would not match
        // the types.
        const int type = ev->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
            auto& counts = received_[k->detail];
            (type == XCB_KEY_PRESS ? counts.first : counts.second) += 1;
            presses_ += type == XCB_KEY_PRESS ? 1 : 0;
        }
        std::free(ev);
    }
}

std::pair<int, int> X11Client::Received(xcb_keycode_t code)
{
    if (conn_ == nullptr) {
        return {0, 0};
    }
    Collect();
    // Reading clears the key's counts, so the next call tells only what came since. The total in
    // presses_ is kept.
    return std::exchange(received_[code], {0, 0});
}

int X11Client::Presses()
{
    if (conn_ != nullptr) {
        Collect();
    }
    return presses_;
}
