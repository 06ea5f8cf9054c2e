#include "platform/KeyboardGrab.h"
#include "platform/VirtualKeys.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <map>

namespace {

constexpr std::uint32_t KeysymShiftL = 0xffe1;
constexpr std::uint32_t KeysymCapsLock = 0xffe5;
constexpr std::uint32_t KeysymNumLock = 0xff7f;
constexpr std::uint32_t KeysymF5 = 0xffc2;

struct Delivered {
    GrabbedKey Key;
    bool Down;
    bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os)
{
    *os << "{vk " << d.Key.VirtualKey << " mods " << d.Key.Modifiers << (d.Down ? " down}" : " up}");
}

// Another X client: a focused window of its own that counts the key presses and releases it receives, and the
// XTest injector.
class OtherClient {
public:
    OtherClient()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(conn_);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(conn_, window_);
        xcb_generic_error_t* err = xcb_request_check(
            conn_, xcb_set_input_focus_checked(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME));
        focused_ = err == nullptr;
        free(err);

        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count; ++k) {
            const xcb_keysym_t sym = syms[k * map->keysyms_per_keycode];
            if (sym != 0 && codes_.count(sym) == 0) {
                codes_[sym] = static_cast<xcb_keycode_t>(setup->min_keycode + k);
            }
        }
        free(map);
    }
    ~OtherClient() { xcb_disconnect(conn_); }

    bool Ready() const { return focused_; }
    xcb_keycode_t Code(std::uint32_t keysym) const
    {
        const auto it = codes_.find(keysym);
        return it == codes_.end() ? 0 : it->second;
    }

    void Inject(std::uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(conn_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void Press(std::uint32_t keysym) { Inject(XCB_KEY_PRESS, Code(keysym)); }
    void Release(std::uint32_t keysym) { Inject(XCB_KEY_RELEASE, Code(keysym)); }
    void Tap(std::uint32_t keysym)
    {
        Press(keysym);
        Release(keysym);
    }

    // A round trip: every event caused by earlier requests is queued once the reply is in.
    void Sync() { free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // Presses and releases of a key that reached the window since the last call.
    std::pair<int, int> Received(xcb_keycode_t code)
    {
        Sync();
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            const int type = ev->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
                auto& counts = received_[k->detail];
                (type == XCB_KEY_PRESS ? counts.first : counts.second) += 1;
            }
            free(ev);
        }
        return std::exchange(received_[code], {0, 0});
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    bool focused_ = false;
    std::map<std::uint32_t, xcb_keycode_t> codes_;
    std::map<xcb_keycode_t, std::pair<int, int>> received_;
};

class X11KeyboardGrabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
        ASSERT_TRUE(other.Ready());
        grab = CreateKeyboardGrab();
        EXPECT_NE(grab->Scope().find("X display"), std::string::npos) << grab->Scope();
        grab->SetHandler([this](const GrabbedKey& k, bool down) { delivered.push_back({k, down}); });
        grab->SetKeys({{VkF1, 0}, {VkF2, GrabShift}});
        ASSERT_TRUE(grab->Install());
        ASSERT_TRUE(grab->Install()); // installing twice grabs once
    }

    OtherClient other;
    std::unique_ptr<KeyboardGrab> grab;
    std::vector<Delivered> delivered;
};

TEST_F(X11KeyboardGrabTest, GrabbedKeysReachTheGrabberAndNotTheFocusedWindow)
{
    struct Case {
        const char* Name;
        int VirtualKey;
        bool Shift;
        std::vector<std::uint32_t> Locks; // lock keys toggled on around the press
        bool Grabbed;
    };
    const Case cases[] = {
        {"F1", VkF1, false, {}, true},
        {"F1 with CapsLock on", VkF1, false, {KeysymCapsLock}, true},
        {"F1 with NumLock on", VkF1, false, {KeysymNumLock}, true},
        {"Shift+F2", VkF2, true, {}, true},
        {"Shift+F2 with both locks on", VkF2, true, {KeysymCapsLock, KeysymNumLock}, true},
        {"F2 without Shift", VkF2, false, {}, false},
        {"Shift+F1", VkF1, true, {}, false},
        {"F5", 0x74, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::uint32_t sym = VirtualKeyToKeysym(c.VirtualKey);
        const xcb_keycode_t code = other.Code(sym);
        ASSERT_NE(code, 0);
        for (auto lock : c.Locks) {
            other.Tap(lock);
        }
        if (c.Shift) {
            other.Press(KeysymShiftL);
        }
        other.Press(sym);
        other.Release(sym);
        if (c.Shift) {
            other.Release(KeysymShiftL);
        }
        for (auto lock : c.Locks) {
            other.Tap(lock);
        }

        if (c.Grabbed) {
            const GrabbedKey key{c.VirtualKey, c.Shift ? GrabShift : 0};
            EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, 5000));
            EXPECT_EQ(delivered, (std::vector<Delivered>{{key, true}, {key, false}}));
            EXPECT_EQ(other.Received(code), std::make_pair(0, 0));
        } else {
            EXPECT_EQ(other.Received(code), std::make_pair(1, 1));
            QTest::qWait(100);
            EXPECT_TRUE(delivered.empty());
        }
        delivered.clear();
    }
}

TEST_F(X11KeyboardGrabTest, AHeldKeyGivesOnePressAndOneRelease)
{
    // The X server's auto-repeat sends release and press pairs while a key is held.
    const xcb_keycode_t f5 = other.Code(KeysymF5);
    other.Press(KeysymF5);
    QTest::qWait(1200);
    other.Release(KeysymF5);
    const auto unGrabbed = other.Received(f5);
    if (unGrabbed.first < 2) {
        GTEST_SKIP() << "this X server does not repeat held keys";
    }

    other.Press(VirtualKeyToKeysym(VkF1));
    QTest::qWait(1200);
    other.Release(VirtualKeyToKeysym(VkF1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF1, 0}, true}, {{VkF1, 0}, false}}));
}

TEST_F(X11KeyboardGrabTest, RemovedGrabGivesTheKeysBack)
{
    grab->Remove();
    EXPECT_FALSE(grab->Installed());
    other.Tap(VirtualKeyToKeysym(VkF1));
    EXPECT_EQ(other.Received(other.Code(VirtualKeyToKeysym(VkF1))), std::make_pair(1, 1));
    // Keys changed while installed are followed at once.
    ASSERT_TRUE(grab->Install());
    grab->SetKeys({{VkF3, 0}});
    other.Tap(VirtualKeyToKeysym(VkF1));
    other.Tap(VirtualKeyToKeysym(VkF3));
    EXPECT_EQ(other.Received(other.Code(VirtualKeyToKeysym(VkF1))), std::make_pair(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, 5000));
    EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF3, 0}, true}, {{VkF3, 0}, false}}));
}

} // namespace
