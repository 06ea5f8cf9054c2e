/*
 * Checks how a RegisteredWindow hands queued messages to its handler while a Qt event loop runs.
 * Each test sends through a FileWindowDirectory on the same runtime folder and from the same
 * thread, so the messages wait in the queue until the test spins the loop with qWaitFor.
 */
#include "platform/RegisteredWindow.h"
#include "tests/support/Waits.h"

#include "tests/support/TempHome.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(RegisteredWindowTest, DeliversOnTheEventLoopInOrderWithoutNesting)
{
    TempHome home;
    auto created = RegisteredWindow::Create("Owner", "OwnerClass", {{0, "Edit", "old"}});
    ASSERT_TRUE(created.Ok()) << created.Error();
    auto window = std::move(created).Value();
    FileWindowDirectory dir(home.RuntimeDir());
    const WindowHandle edit = window->Handle(1);

    std::vector<std::string> seen;
    int depth = 0;
    int deepest = 0;
    window->SetHandler([&](const WindowMessage& m) {
        ++depth;
        // Would reach 2 if a message were delivered while nested.exec() runs further down.
        deepest = std::max(deepest, depth);
        seen.push_back(m.Kind == WindowMessageKind::SetText ? "set " + m.Text : "click");
        // Only the first message opens the nested loop. The click is queued by then and "third"
        // joins it, so two messages are waiting during its 50 ms.
        if (seen.size() == 1) {
            // A modal box's nested loop while more messages come in.
            ASSERT_TRUE(dir.SetText(edit, "third"));
            QEventLoop nested;
            QTimer::singleShot(50, &nested, &QEventLoop::quit);
            nested.exec();
            EXPECT_EQ(seen.size(), 1u) << "nothing is delivered inside a handler";
        }
        --depth;
    });
    ASSERT_TRUE(dir.SetText(edit, "first"));
    ASSERT_TRUE(dir.Click(edit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, HangMs()));
    EXPECT_EQ(seen, (std::vector<std::string>{"set first", "click", "set third"}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(dir.Text(edit), "third");
}

TEST(RegisteredWindowTest, AHandlerMayEndTheWindow)
{
    TempHome home;
    auto window = std::move(RegisteredWindow::Create("Closer", "C")).Value();
    FileWindowDirectory dir(home.RuntimeDir());
    const auto handle = window->Handle();
    int calls = 0;
    window->SetHandler([&](const WindowMessage& m) {
        ++calls;
        if (m.Kind == WindowMessageKind::Close) {
            // Destroys the window while its own handler is still running.
            window.reset();
        }
    });
    ASSERT_TRUE(dir.Close(handle));
    ASSERT_TRUE(dir.SendKey(handle, 113, true)); // queued behind the close, never delivered
    EXPECT_TRUE(QTest::qWaitFor([&] { return window == nullptr; }, HangMs()));
    // Gives a wrongly delivered key press time to arrive; calls would then be 2.
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dir.FindWindow("Closer").IsNull());
}

} // namespace
