/*
 * Sends key events to a plain widget and checks which of them a keyboard grab takes for its
 * handler and which still reach the widget. A grab gets its handler and its key list first and
 * delivers only between Install and Remove. The second test holds the fake grab to the same rules
 * for installing and for matching keys.
 */
#include "platform/KeyboardGrab.h"
#include "platform/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records the presses the grab let through, in order; a taken key must not show up here.
class KeyCounter : public QWidget {
public:
    std::vector<int> Pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override { Pressed.push_back(event->key()); }
};

struct Delivered {
    GrabbedKey Key;
    bool Down;
    bool operator==(const Delivered&) const = default;
};

// sendEvent delivers before it returns, so the results can be checked without running an event
// loop.
void Send(QWidget& target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
          bool autoRepeat = false)
{
    QKeyEvent event(type, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(&target, &event);
}

TEST(AppKeyboardGrabTest, TakesOnlyTheListedKeysOncePerPress)
{
    KeyCounter widget;
    widget.show();
    auto grab = CreateAppKeyboardGrab();
    std::vector<Delivered> delivered;
    grab->SetHandler([&](const GrabbedKey& k, bool down) { delivered.push_back({k, down}); });
    grab->SetKeys({{VkF1, 0}, {VkF2, GrabShift}});
    ASSERT_TRUE(grab->Install());
    ASSERT_TRUE(grab->Install()); // a second install takes nothing twice

    Send(widget, QEvent::KeyPress, Qt::Key_F1);
    Send(widget, QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, true); // auto-repeat pairs
    Send(widget, QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, true);
    Send(widget, QEvent::KeyRelease, Qt::Key_F1);
    Send(widget, QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
    Send(widget, QEvent::KeyRelease, Qt::Key_F2); // Shift let go first: still the same key's release
    Send(widget, QEvent::KeyPress, Qt::Key_F2);   // plain F2 is not bound
    Send(widget, QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier);

    // Eight events give four deliveries: the auto-repeat pair is swallowed, reaching neither
    // handler nor widget. Plain F2 and Ctrl+F1 do not match the listed modifiers, so they go to
    // the widget.
    const std::vector<Delivered> expected{
        {{VkF1, 0}, true}, {{VkF1, 0}, false}, {{VkF2, GrabShift}, true}, {{VkF2, GrabShift}, false}};
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(widget.Pressed, (std::vector<int>{Qt::Key_F2, Qt::Key_F1}));

    grab->Remove();
    EXPECT_FALSE(grab->Installed());
    Send(widget, QEvent::KeyPress, Qt::Key_F1);
    EXPECT_EQ(delivered.size(), expected.size());
    EXPECT_EQ(widget.Pressed.back(), Qt::Key_F1);
}

TEST(AppKeyboardGrabTest, FakeDeliversOnlyInstalledListedKeys)
{
    FakeKeyboardGrab grab;
    int calls = 0;
    grab.SetHandler([&](const GrabbedKey&, bool) { ++calls; });
    grab.SetKeys({{VkF3, 0}});
    EXPECT_FALSE(grab.Press({VkF3, 0}));
    ASSERT_TRUE(grab.Install());
    ASSERT_TRUE(grab.Install());
    EXPECT_EQ(grab.GrabCount(), 1);
    EXPECT_TRUE(grab.Press({VkF3, 0}));
    // The modifiers must match exactly: F3 is listed without any, so Alt+F3 is refused and the
    // handler count stays at 1.
    EXPECT_FALSE(grab.Press({VkF3, GrabAlt}));
    EXPECT_EQ(calls, 1);
}

} // namespace
