// Push-to-talk under its own X server: another X client has the keyboard focus, the keys are injected
// with XTest, and the display program's keyboard hook takes them from the whole desktop and keys the
// fake voice client running as a separate process.
#include "platform/VirtualKeys.h"
#include "tests/interaction/VoiceClientProgram.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <map>

namespace {

constexpr std::uint32_t KeysymControlL = 0xffe3;

// The program in front: an X client with a focused window of its own, which counts the key presses it
// receives, and injects keys with XTest.
class FrontProgram {
public:
    FrontProgram()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        window_ = xcb_generate_id(conn_);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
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
    ~FrontProgram() { xcb_disconnect(conn_); }

    bool Ready() const { return focused_; }
    void Key(std::uint32_t keysym, bool down)
    {
        xcb_test_fake_input(conn_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes_[keysym], XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    // Key presses that reached this program's window.
    int Presses()
    {
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            presses_ += (ev->response_type & 0x7f) == XCB_KEY_PRESS ? 1 : 0;
            free(ev);
        }
        return presses_;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
    bool focused_ = false;
    int presses_ = 0;
    std::map<std::uint32_t, xcb_keycode_t> codes_;
};

struct Program : VoiceClientProgram {
    explicit Program(std::int32_t uhfCode) : VoiceClientProgram(nullptr, uhfCode, CreateX11KeyboardGrab()) {}
    // What the client logged, once it has logged the key-up of F1.
    std::vector<std::string> ReceivedUntilKeyUp()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto lines = Lines(Log);
                return !lines.empty() && lines.back() == "keyup 0 112";
            },
            10000));
        return Lines(Log);
    }
};

TEST(PushToTalkX11, KeysTheClientWhileAnotherProgramIsInFront)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    struct Case {
        const char* Name;
        std::int32_t Code;
        bool CtrlFirst;
    };
    const Case cases[] = {{"F1 held", 112, false}, {"Ctrl+F1, Ctrl let go first", 200112, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FrontProgram front;
        ASSERT_TRUE(front.Ready());
        Program p(c.Code);
        ASSERT_TRUE(p.Ready());
        ASSERT_EQ(p.App->Start(), 0);
        ASSERT_TRUE(p.Map.Hook()->KeyboardHookInstalled());
        ASSERT_TRUE(p.Map.Hook()->LastError().empty()) << p.Map.Hook()->LastError();
        const int pressesBefore = front.Presses();
        const std::uint32_t f1 = VirtualKeyToKeysym(VkF1);
        if (c.Code > 100000) {
            front.Key(KeysymControlL, true);
        }
        front.Key(f1, true);
        // Held: the keyboard repeats the press.
        front.Key(f1, true);
        front.Key(f1, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.App->Main()->StatusLightPicture(StatusLight::UHF) == 2; }, 5000));

        if (c.CtrlFirst) {
            front.Key(KeysymControlL, false);
        }
        front.Key(f1, false);
        if (!c.CtrlFirst && c.Code > 100000) {
            front.Key(KeysymControlL, false);
        }
        EXPECT_EQ(p.ReceivedUntilKeyUp(), (std::vector<std::string>{"keydown 0 112", "keyup 0 112"}));
        EXPECT_EQ(p.App->Main()->StatusLightPicture(StatusLight::UHF), 1);
        // F1 never reached the program in front (Ctrl did).
        EXPECT_EQ(front.Presses() - pressesBefore, c.Code > 100000 ? 1 : 0);
    }
}

} // namespace
