/*
 * Reports chosen keys going down and up, either from the whole X display or from this program's
 * own windows. The X11 class takes passive grabs on the root window; a socket notifier wakes
 * ReadEvents, which passes presses and releases to OnPress and OnRelease, and these call Deliver.
 * The other class filters the application's Qt events. Both remember the keys they hold, so that
 * auto-repeat does not show up as further presses and a release is matched by key alone.
 * CreateKeyboardGrab picks the X11 class when it can connect. Keys are given with SetKeys and take
 * effect once Install has run.
 */
#include "platform/KeyboardGrab.h"

#include "platform/VirtualKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// ---- X11: passive grabs on a connection of our own ---------------------------------------------------------

constexpr std::uint32_t KeysymNumLock = 0xff7f;
// X fixes no modifier bit for NumLock or Alt, so LoadKeyboard looks for these two keysyms in the
// modifier table to learn their bits.
constexpr std::uint32_t KeysymAltL = 0xffe9;
// A release that the X server's auto-repeat follows at once by a press of the same key carries the press's
// time; the press may be read a little later than the release, so the release waits this long for it.
constexpr int RepeatWindowMs = 40;

// A press is delivered at once, a release after a short wait. While a key is held, X sends pairs
// such as release at 5000 and press at 5000; without the wait each pair would look like the key
// being let go and pressed again.
class X11KeyboardGrab final : public QObject, public KeyboardGrab {
public:
    explicit X11KeyboardGrab(const std::string& displayName)
    {
        // A null name makes xcb use the DISPLAY variable. The call also fills screen_ with the
        // screen number, 1 for ":0.1".
        conn_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screen_);
        if (conn_ == nullptr || xcb_connection_has_error(conn_) != 0) {
            // The constructor can't return a failure, so the text is kept and Grab hands it out
            // when Install is called.
            error_ = "No X display to take the push-to-talk keys from (DISPLAY " +
                     std::string(displayName.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset")
                                                     : displayName) +
                     ").";
            // A connection in an error state still has to be released with xcb_disconnect. Setting
            // conn_ to null afterwards is what the other methods test for, and notifier_ stays
            // null in this case too.
            if (conn_ != nullptr) {
                xcb_disconnect(conn_);
                conn_ = nullptr;
            }
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        auto it = xcb_setup_roots_iterator(setup);
        // The screens come as a list without random access, so the iterator is moved on screen_
        // times; the test of rem stops it at the end.
        for (int i = 0; i < screen_ && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        root_ = it.data->root;
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(conn_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
        releaseTimer_.setSingleShot(true);
        // Events already sent are read before the release is given up: a process that was not run for
        // longer than the wait finds the repeat press waiting behind the release.
        connect(&releaseTimer_, &QTimer::timeout, this, [this] {
            ReadEvents();
            FlushPendingRelease();
        });
    }

    ~X11KeyboardGrab() override
    {
        // The order matters: Remove still needs the connection to give the keys back, and the
        // notifier has to go before the disconnect closes the socket it watches. A read queued by
        // Ungrab is dropped, since this object is its context.
        Remove();
        delete notifier_;
        if (conn_ != nullptr) {
            xcb_disconnect(conn_);
        }
    }

    bool Connected() const { return conn_ != nullptr; }

    // While installed, the old keys are given back before the new ones are taken, so a key dropped
    // from the list is free for other programs again. Before Install the list is just stored.
    void SetKeys(std::vector<GrabbedKey> keys) override
    {
        keys_ = std::move(keys);
        if (installed_) {
            Ungrab();
            Grab();
        }
    }

    Status Install() override
    {
        if (installed_) {
            return {};
        }
        // Set before Grab and kept even if it fails, since some of the keys may have been taken:
        // Remove then still gives them back, and a later SetKeys tries again. A second Install
        // returns success without a new attempt.
        installed_ = true;
        return Grab();
    }

    void Remove() override
    {
        if (!installed_) {
            return;
        }
        installed_ = false;
        Ungrab();
    }

    bool Installed() const override { return installed_; }
    std::string Scope() const override { return "every program on the X display"; }

private:
    // One entry for each keycode taken. The modifiers are stored without CapsLock and NumLock
    // because Match strips these from an event's state before comparing.
    struct Taken {
        xcb_keycode_t Code;
        std::uint16_t Modifiers; // without the lock variants
        GrabbedKey Key;
    };

    // Reads the keyboard layout from the server: which keycodes produce a keysym, and which
    // modifier bits NumLock and Alt have. It runs at the start of each Grab, so a changed layout
    // is picked up the next time the keys are taken.
    void LoadKeyboard()
    {
        codes_.clear();
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const xcb_keycode_t first = setup->min_keycode;
        // Keycodes lie between 8 and 255, so the count is at most 248 and fits the 8-bit field of
        // the request.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            conn_, xcb_get_keyboard_mapping(conn_, first, static_cast<std::uint8_t>(count)), nullptr);
        // Without a reply codes_ stays empty, so Grab finds no keycode for its keys and reports
        // them all as failed.
        if (map == nullptr) {
            return;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        const int total = xcb_get_keyboard_mapping_keysyms_length(map);
        for (int k = 0; k < count; ++k) {
            // The first two columns: the key alone and with Shift (or NumLock on the number pad).
            for (int col = 0; col < std::min(per, 2); ++col) {
                // The reply holds one row of per keysyms for each keycode: with 7 per row, the
                // second column of the third key is at 2 * 7 + 1 = 15.
                const int index = k * per + col;
                // A keysym of 0 marks an unused place. The same keysym may sit on several keys, so
                // a list of keycodes is kept for it.
                if (index < total && syms[index] != 0) {
                    codes_[syms[index]].push_back(static_cast<xcb_keycode_t>(first + k));
                }
            }
        }
        // The reply belongs to the caller, and syms points into it, so it is freed after the loop.
        free(map);

        // The values that hold if the modifier table can't be read or doesn't contain the keys: no
        // NumLock bit, and Alt on Mod1.
        numLockMask_ = 0;
        altMask_ = XCB_MOD_MASK_1;
        xcb_get_modifier_mapping_reply_t* mods =
            xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
        if (mods == nullptr) {
            return;
        }
        const xcb_keycode_t* modCodes = xcb_get_modifier_mapping_keycodes(mods);
        const int perMod = mods->keycodes_per_modifier;
        auto codesOf = [&](std::uint32_t keysym) {
            auto found = codes_.find(keysym);
            return found == codes_.end() ? std::vector<xcb_keycode_t>{} : found->second;
        };
        const auto numLock = codesOf(KeysymNumLock);
        const auto alt = codesOf(KeysymAltL);
        // The table has eight rows in the fixed order Shift, Lock, Control, Mod1 to Mod5, and row
        // m belongs to bit 1 << m. NumLock in row 4 (Mod2) thus gives the mask 16.
        for (int m = 0; m < 8; ++m) {
            for (int i = 0; i < perMod; ++i) {
                const xcb_keycode_t code = modCodes[m * perMod + i];
                if (code == 0) {
                    continue;
                }
                if (std::find(numLock.begin(), numLock.end(), code) != numLock.end()) {
                    numLockMask_ = static_cast<std::uint16_t>(1u << m);
                }
                // Rows 0 to 2 are Shift, Lock and Control; leaving them out keeps altMask_ on one
                // of Mod1 to Mod5.
                if (m >= 3 && std::find(alt.begin(), alt.end(), code) != alt.end()) {
                    altMask_ = static_cast<std::uint16_t>(1u << m);
                }
            }
        }
        free(mods);
    }

    // Needs altMask_ as found by LoadKeyboard, so it is called after it. Ctrl with Alt gives 4 | 8
    // = 12 when Alt is on Mod1.
    std::uint16_t XModifiers(int modifiers) const
    {
        std::uint16_t mask = 0;
        if ((modifiers & GrabShift) != 0) {
            mask |= XCB_MOD_MASK_SHIFT;
        }
        if ((modifiers & GrabCtrl) != 0) {
            mask |= XCB_MOD_MASK_CONTROL;
        }
        if ((modifiers & GrabAlt) != 0) {
            mask |= altMask_;
        }
        return mask;
    }

    Status Grab()
    {
        if (conn_ == nullptr) {
            return Status::Fail(error_);
        }
        LoadKeyboard();
        std::string failed;
        // A passive grab fires just for the exact modifier state, so each key is taken four times,
        // to work with CapsLock and NumLock on or off. For Ctrl with NumLock on Mod2 the states
        // are 4, 6, 20 and 22.
        const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLockMask_,
                                       static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
        for (const auto& key : keys_) {
            const auto sym = codes_.find(VirtualKeyToKeysym(key.VirtualKey));
            // A key that this keyboard lacks is added to the message, and the remaining keys are
            // still taken.
            if (sym == codes_.end()) {
                failed += (failed.empty() ? "" : ", ") + std::to_string(key.VirtualKey);
                continue;
            }
            const std::uint16_t mods = XModifiers(key.Modifiers);
            for (xcb_keycode_t code : sym->second) {
                bool ok = true;
                for (std::uint16_t lock : locks) {
                    // The checked request waits for the server's answer, so a combination that
                    // another program already holds is noticed here and not as a later stray
                    // error. The asynchronous modes keep keyboard and pointer events flowing while
                    // the key is down.
                    xcb_generic_error_t* err = xcb_request_check(
                        conn_, xcb_grab_key_checked(conn_, 0, root_, static_cast<std::uint16_t>(mods | lock), code,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                    if (err != nullptr) {
                        ok = false;
                        free(err);
                    }
                }
                // Recorded even if one of the four variants was refused, because the others may
                // have been granted: Match has to recognise their events.
                taken_.push_back({code, mods, key});
                if (!ok) {
                    failed += (failed.empty() ? "" : ", ") + std::to_string(key.VirtualKey);
                }
            }
        }
        xcb_flush(conn_);
        ReadSoon();
        if (!failed.empty()) {
            return Status::Fail("These push-to-talk keys (virtual key codes) could not be taken, another "
                                "program may hold them: " +
                                failed + ".");
        }
        return {};
    }

    void Ungrab()
    {
        if (conn_ == nullptr) {
            return;
        }
        // Ungrabbing with any modifier also gives back the lock variants.
        for (const auto& t : taken_) {
            // Runs over taken_ and not keys_, since SetKeys has already replaced keys_ by the time
            // it calls this.
            xcb_ungrab_key(conn_, t.Code, root_, XCB_MOD_MASK_ANY);
        }
        taken_.clear();
        // A round trip, as for the grabs: once this returns, the X server has given the keys back, and a
        // key pressed after it reaches the focused window.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        releaseTimer_.stop();
        pendingRelease_.reset();
        // Held keys are forgotten without a release being delivered. If their release still comes
        // in, OnRelease finds no entry and ignores it.
        held_.clear();
        ReadSoon();
    }

    // Waiting for a reply reads the events that came before it off the socket into the connection's
    // queue, where the socket notifier no longer sees them: they are taken from the event loop.
    void ReadSoon()
    {
        QTimer::singleShot(0, this, [this] { ReadEvents(); });
    }

    const Taken* Match(xcb_keycode_t code, std::uint16_t state) const
    {
        // Mouse button bits and CapsLock are left out by the mask, and NumLock is taken away after
        // it. A state of 22 (Ctrl 4, CapsLock 2, NumLock 16) thus becomes 4 and matches a key
        // taken with Ctrl. The comparison is exact, so extra modifiers make a different key.
        const auto mods =
            static_cast<std::uint16_t>(state &
                                       (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                        XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5) &
                                       ~numLockMask_);
        for (const auto& t : taken_) {
            if (t.Code == code && t.Modifiers == mods) {
                return &t;
            }
        }
        return nullptr;
    }

    void ReadEvents()
    {
        if (conn_ == nullptr) {
            return;
        }
        // Take every waiting event first, so a release and the repeat press behind it are seen together.
        std::vector<xcb_generic_event_t*> events;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            events.push_back(ev);
        }
        // The socket of a broken connection stays readable, so the notifier would fire without
        // end; it is switched off. Events already fetched are still handled below.
        if (xcb_connection_has_error(conn_) != 0) {
            notifier_->setEnabled(false);
        }
        for (auto* ev : events) {
            // The top bit marks an event sent by another client with SendEvent; masking it leaves
            // the plain event type.
            const auto type = ev->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
                OnPress(k->detail, k->state, k->time);
            } else if (type == XCB_KEY_RELEASE) {
                const auto* k = reinterpret_cast<xcb_key_release_event_t*>(ev);
                OnRelease(k->detail, k->time);
            }
            // xcb hands over each event as allocated memory that the caller has to free.
            free(ev);
        }
    }

    void OnPress(xcb_keycode_t code, std::uint16_t state, xcb_timestamp_t time)
    {
        // Same key and same time as the waiting release means auto-repeat. After a release at
        // 5000, a press at 5000 cancels it, while a press at 5030 is a new one: the release is
        // delivered first, then the press.
        if (pendingRelease_ && pendingRelease_->first == code && pendingRelease_->second == time) {
            // Auto-repeat: the release before this press never happened for the user.
            releaseTimer_.stop();
            pendingRelease_.reset();
            return;
        }
        FlushPendingRelease();
        if (held_.count(code) != 0) {
            return; // repeat without a release in between
        }
        const Taken* t = Match(code, state);
        if (t == nullptr) {
            return;
        }
        // A copy: the handler may change the key list, and with it the entry t points into.
        const GrabbedKey key = t->Key;
        // Noted before Deliver, so the state is already right if the handler calls back into this
        // object.
        held_[code] = key;
        Deliver(key, true);
    }

    // One release can wait at a time, so an earlier one is delivered first, which keeps the order.
    // The key is looked up by keycode without modifiers: the user may let go of Ctrl before the
    // key itself.
    void OnRelease(xcb_keycode_t code, xcb_timestamp_t time)
    {
        FlushPendingRelease();
        if (held_.count(code) == 0) {
            return;
        }
        pendingRelease_ = std::make_pair(code, time);
        releaseTimer_.start(RepeatWindowMs);
    }

    void FlushPendingRelease()
    {
        if (!pendingRelease_) {
            return;
        }
        releaseTimer_.stop();
        const auto code = pendingRelease_->first;
        // Cleared before Deliver, so a call that comes back here from the handler can't deliver
        // the same release twice.
        pendingRelease_.reset();
        const auto it = held_.find(code);
        if (it == held_.end()) {
            return;
        }
        // Copied because erasing the entry destroys the key it holds.
        const GrabbedKey key = it->second;
        held_.erase(it);
        Deliver(key, false);
    }

    xcb_connection_t* conn_ = nullptr;
    int screen_ = 0;
    xcb_window_t root_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::string error_;
    std::vector<GrabbedKey> keys_;
    bool installed_ = false;
    std::map<std::uint32_t, std::vector<xcb_keycode_t>> codes_;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::vector<Taken> taken_;
    // The keys reported as down, by keycode, each with the form it was pressed in; the release is
    // delivered with that same form.
    std::map<xcb_keycode_t, GrabbedKey> held_;
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> pendingRelease_;
    QTimer releaseTimer_;
};

// ---- elsewhere: an application-wide event filter -----------------------------------------------------------

class AppKeyboardGrab final : public QObject, public KeyboardGrab {
public:
    ~AppKeyboardGrab() override { Remove(); }

    // Takes effect with the next press, since nothing has to be taken from a server. A key held at
    // this moment keeps its entry in held_, so its release is still delivered even if it is no
    // longer in the list.
    void SetKeys(std::vector<GrabbedKey> keys) override { keys_ = std::move(keys); }

    Status Install() override
    {
        if (installed_) {
            return {};
        }
        if (QCoreApplication::instance() == nullptr) {
            return Status::Fail("No application to take the push-to-talk keys in.");
        }
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
        return {};
    }

    void Remove() override
    {
        if (!installed_) {
            return;
        }
        // The application object may already be gone when this runs during shutdown; there is then
        // no filter left to remove.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
        installed_ = false;
        held_.clear();
    }

    bool Installed() const override { return installed_; }
    std::string Scope() const override
    {
        return "only while a window of this program has the keyboard (no X11 display for a desktop-wide grab)";
    }

protected:
    // Returning true keeps the event from the window that has the focus, false lets it through.
    // Thus a key from the list does not also type into a field, and keys that are not wanted work
    // as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return QObject::eventFilter(watched, event);
        }
        const auto* k = static_cast<QKeyEvent*>(event);
        const int vk = VirtualKeyFromQtKey(k->key(), k->modifiers().testFlag(Qt::KeypadModifier));
        if (vk == 0) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            if (held_.count(vk) != 0) {
                return true; // auto-repeat of a key we hold
            }
            int mods = 0;
            mods |= k->modifiers().testFlag(Qt::ShiftModifier) ? GrabShift : 0;
            mods |= k->modifiers().testFlag(Qt::ControlModifier) ? GrabCtrl : 0;
            mods |= k->modifiers().testFlag(Qt::AltModifier) ? GrabAlt : 0;
            const GrabbedKey key{vk, mods};
            // An auto-repeat of a key that isn't held comes from one that went down before it
            // could count, for example with other modifiers or before Install; it must not start a
            // press now.
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end() || k->isAutoRepeat()) {
                return false;
            }
            held_[vk] = key;
            Deliver(key, true);
            return true;
        }
        // Looked up by key alone, so the release is found even if the modifiers were let go first.
        const auto it = held_.find(vk);
        if (it == held_.end()) {
            return false;
        }
        // Qt also sends releases for auto-repeat. They are swallowed and the key stays held until
        // the real release.
        if (k->isAutoRepeat()) {
            return true;
        }
        const GrabbedKey key = it->second;
        held_.erase(it);
        Deliver(key, false);
        return true;
    }

private:
    std::vector<GrabbedKey> keys_;
    bool installed_ = false;
    std::map<int, GrabbedKey> held_;
};

} // namespace

// The object is returned even if the display can't be reached; Install then reports the failure.
std::unique_ptr<KeyboardGrab> CreateX11KeyboardGrab(const std::string& displayName)
{
    return std::make_unique<X11KeyboardGrab>(displayName);
}

std::unique_ptr<KeyboardGrab> CreateAppKeyboardGrab()
{
    return std::make_unique<AppKeyboardGrab>();
}

std::unique_ptr<KeyboardGrab> CreateKeyboardGrab()
{
    // The X grab is tried just when Qt itself runs on X11, even if DISPLAY is set under another
    // platform. The empty name selects the display from that variable, and if it can't be reached
    // the event filter is used instead.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto grab = std::make_unique<X11KeyboardGrab>(std::string());
        if (grab->Connected()) {
            return grab;
        }
    }
    return CreateAppKeyboardGrab();
}

Status FakeKeyboardGrab::Install()
{
    // Counts changes from not installed to installed, so a repeated Install leaves grabs_ as it
    // is.
    if (!installed_) {
        installed_ = true;
        ++grabs_;
    }
    return {};
}

// Plays a key event by hand and tells whether it was taken: false if not installed or not in the
// list. Repeats aren't filtered, so two calls with down set deliver two presses.
bool FakeKeyboardGrab::Key(const GrabbedKey& key, bool down)
{
    if (!installed_ || std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
        return false;
    }
    Deliver(key, down);
    return true;
}
