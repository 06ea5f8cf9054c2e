/*
 * Asks the X server, over Qt's own connection, how far a window manager has let go of a window or
 * taken it back, and passes on the events that show a change. The two queries send their requests
 * first and then collect every reply, so neither keeps state between calls apart from the cached
 * WM_STATE atom. The event filter uses the same atom to pick out the property changes that matter.
 * It only observes: Qt still gets each event, and the callback runs later from a timer.
 */
#include "platform/WindowMapping.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// ICCCM's states of a window: let go by its window manager, and shown by it.
constexpr std::uint32_t WithdrawnState = 0;
constexpr std::uint32_t NormalState = 1;

// The connection Qt talks to the X server on; null off X11.
xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

// The WM_STATE atom of the connection, asked for once.
xcb_atom_t WmStateAtom(xcb_connection_t* conn)
{
    // Kept because the event filter needs the atom for each property event, and asking means
    // waiting for the server. A failed request is remembered as XCB_ATOM_NONE for that connection
    // too.
    static xcb_connection_t* known = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (conn != known) {
        known = conn;
        const char* name = "WM_STATE";
        // The 0 for only_if_exists makes the server create the atom when no client has used the
        // name yet, so the value cached stays valid once a window manager starts.
        auto* reply = xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        atom = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
        std::free(reply);
    }
    return atom;
}

// The window's WM_STATE as its window manager set it; nullopt when it has none.
std::optional<std::uint32_t> StateOf(xcb_connection_t* conn, xcb_get_property_cookie_t asked, xcb_atom_t wmState)
{
    // Takes the reply for a cookie from AskState, waiting if needed. Each cookie must come here
    // once, or its reply stays queued in the connection.
    auto* reply = xcb_get_property_reply(conn, asked, nullptr);
    std::optional<std::uint32_t> state;
    // A window without the property still gets a reply, but with no type and no value, so type,
    // format and length are checked before the value is read.
    if (wmState != XCB_ATOM_NONE && reply != nullptr && reply->type == wmState && reply->format == 32 &&
        xcb_get_property_value_length(reply) >= 4) {
        state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return state;
}

// Only sends the request; StateOf waits for it. The length 1 counts 32-bit units, which is the
// state field alone, and the 0 for delete leaves the property in place.
xcb_get_property_cookie_t AskState(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t wmState)
{
    return xcb_get_property(conn, 0, window, wmState, wmState, 0, 1);
}

} // namespace

Withdrawal WithdrawalOf(const QWindow& window)
{
    xcb_connection_t* const conn = QtConnection();
    // The handle is tested before winId() is called, because winId() would create a native window
    // where there is none.
    if (conn == nullptr || window.handle() == nullptr) {
        return Withdrawal::Done;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t wmState = WmStateAtom(conn);
    // Both questions go out together: one round trip.
    const xcb_query_tree_cookie_t treeAsked = xcb_query_tree(conn, id);
    const xcb_get_property_cookie_t stateAsked = AskState(conn, id, wmState);
    auto* tree = xcb_query_tree_reply(conn, treeAsked, nullptr);
    // An unframed top-level window is a direct child of the root; any other parent is taken as a
    // frame. A failed query counts as unframed.
    const bool framed = tree != nullptr && tree->parent != tree->root && tree->parent != XCB_NONE;
    std::free(tree);
    const std::optional<std::uint32_t> state = StateOf(conn, stateAsked, wmState);
    if (framed) {
        return Withdrawal::Framed;
    }
    // A missing state counts as withdrawn, so only a state that is present and not 0, such as
    // NormalState, gives Managed.
    return state.value_or(WithdrawnState) != WithdrawnState ? Withdrawal::Managed : Withdrawal::Done;
}

std::optional<QPoint> ManagedPosition(const QWindow& window)
{
    xcb_connection_t* const conn = QtConnection();
    if (conn == nullptr || window.handle() == nullptr) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t wmState = WmStateAtom(conn);
    const xcb_get_property_cookie_t stateAsked = AskState(conn, id, wmState);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    // Translates the window's own corner (0, 0) to root coordinates, so frame borders are not
    // included. The server answers in order, so this place is never older than the state asked for
    // above.
    const xcb_translate_coordinates_cookie_t placeAsked = xcb_translate_coordinates(conn, id, root, 0, 0);
    auto* place = xcb_translate_coordinates_reply(conn, placeAsked, nullptr);
    std::optional<QPoint> position;
    if (place != nullptr) {
        position = QPoint(place->dst_x, place->dst_y);
    }
    std::free(place);
    // An absent state also differs from NormalState, so it gives nullopt as well. The test waits
    // until both replies are collected.
    if (StateOf(conn, stateAsked, wmState) != NormalState) {
        return std::nullopt;
    }
    return position;
}

WithdrawalReports::WithdrawalReports(std::function<void()> reported, QObject* parent)
    : QObject(parent), reported_(std::move(reported))
{
    if (QtConnection() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
    }
}

WithdrawalReports::~WithdrawalReports()
{
    if (installed_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool WithdrawalReports::Watch(WId window)
{
    if (installed_) {
        watched_.insert(window);
    }
    return installed_;
}

void WithdrawalReports::Forget(WId window)
{
    // Leaves mapped_ alone, so QtCountsMapped still answers for a window no longer watched.
    watched_.erase(window);
}

bool WithdrawalReports::QtCountsMapped(WId window) const
{
    return mapped_.count(window) != 0;
}

bool WithdrawalReports::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    WId window = 0;
    // The top bit marks events sent by another client; masking it treats them like the server's
    // own.
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
        // Leaves window at 0: a map is recorded for all windows, watched or not, but not reported.
        mapped_.insert(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        break;
    case XCB_UNMAP_NOTIFY:
        window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        mapped_.erase(window);
        break;
    case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
    case XCB_DESTROY_NOTIFY:
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        mapped_.erase(window);
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->atom == WmStateAtom(QtConnection())) {
            window = property->window;
        }
        break;
    }
    default:
        break;
    }
    // While a call is due, further events add none: an unmap, a reparent and a state change in one
    // pass give one report.
    if (window == 0 || watched_.count(window) == 0 || pending_) {
        return false;
    }
    // Told once the pass's events are handled, outside Qt's own reading of them.
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback, so that an event arriving while it runs can schedule the
        // next report.
        pending_ = false;
        if (reported_) {
            reported_();
        }
    });
    return false;
}
