// The real message box of the programs under its own X server, with and without a window manager: a box
// whose text is taller than the screen stays within the screen's free area, its frame included, holds the
// whole text in a scrolling area, and a click on its OK button closes it; also after a change of the
// program's font while it is up. A box of a short text is as Qt makes it.
#include "appkit/QtPrompter.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// A box as the test found it up, once the window manager (if any) had placed it.
struct BoxSeen {
    std::optional<QRect> Frame;
    QString Text;
    bool Scrolls = false;
    // The text's label is as tall as its whole text at its width, and no wider than the area it shows in.
    bool TextWhole = false;
    QPoint Button;
    bool Clicked = false;
};

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + ", " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

// Whether the box stands where and as large as the X server has it, framed where a window manager runs, and
// painted: placed for good.
bool Settled(X11Client& x11, QWidget& box)
{
    const std::uint32_t id = static_cast<std::uint32_t>(box.winId());
    return Viewable(id) && (!WindowManagerRuns() || Reparented(id)) &&
           x11.WindowOnScreen(box.windowTitle().toStdString()) == box.geometry() && box.windowHandle()->isExposed();
}

// What the box up in front shows, once it has settled (after change, when given); then a click on its OK button
// through the X server, as a user's. A box still up long after the click is closed, so that the test goes on.
void LookAndClick(X11Client& x11, BoxSeen& seen, const QString& shot, const std::function<void()>& change)
{
    auto* poll = new QTimer(qApp);
    auto changed = std::make_shared<bool>(!change);
    QObject::connect(poll, &QTimer::timeout, qApp, [&x11, &seen, shot, change, poll, changed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !Settled(x11, *box)) {
            return;
        }
        if (!*changed) {
            *changed = true;
            change();
            return;
        }
        poll->stop();
        poll->deleteLater();
        seen.Frame = FrameRootGeometry(static_cast<std::uint32_t>(box->winId()));
        seen.Text = box->text();
        const auto* scroll = box->findChild<QScrollArea*>();
        seen.Scrolls = scroll != nullptr;
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            seen.TextWhole =
                label->height() >= needed && (scroll == nullptr || label->width() <= scroll->viewport()->width());
        }
        if (seen.Frame) {
            QGuiApplication::primaryScreen()
                ->grabWindow(0, seen.Frame->x(), seen.Frame->y(), seen.Frame->width(), seen.Frame->height())
                .save(shot);
        }
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (ok == nullptr) {
            box->reject();
            return;
        }
        seen.Button = ok->mapToGlobal(ok->rect().center());
        QObject::connect(ok, &QAbstractButton::clicked, [&seen] { seen.Clicked = true; });
        x11.Click(seen.Button.x(), seen.Button.y());
        QTimer::singleShot(HangMs(), box, [box] { box->reject(); });
    });
    poll->start(20);
}

} // namespace

TEST(X11MessageBox, ABoxTallerThanTheScreenStaysOnItAndItsButtonCanBeClicked)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    X11Client x11;
    ASSERT_TRUE(x11.Connected());
    const QRect freeArea = QGuiApplication::primaryScreen()->availableGeometry();
    const QFont font = QApplication::font();

    // Two hundred lines that each wrap, such as the notices that name many files by their whole paths.
    QString tall;
    for (int i = 1; i <= 200; ++i) {
        tall += QStringLiteral("Line %1: the theater file \"/home/user/Halvern/Theaters/Theater%1.ini\" is named "
                               "in the folder under two names that differ only in letter case.\n")
                    .arg(i);
    }
    tall += QStringLiteral("The last line.");
    const QString shortText = QStringLiteral("The connection was closed by the server.");

    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.resize(400, 300);
    struct Case {
        const char* Name;
        const QString& Text;
        bool Owned;
        // A bigger font for the program while the box is up: Qt sizes the box anew.
        bool FontChanges;
        bool Scrolls;
    };
    const Case cases[] = {
        {"tall, over its owner", tall, true, false, true},
        {"tall, no window up", tall, false, false, true},
        {"tall, the font changes while it is up", tall, true, true, true},
        {"short", shortText, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Owned) {
            owner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, HangMs()));
        }
        QtPrompter prompter;
        prompter.SetOwner(c.Owned ? &owner : nullptr);
        BoxSeen seen;
        std::function<void()> change;
        if (c.FontChanges) {
            change = [font] {
                QFont bigger = font;
                bigger.setPointSizeF(font.pointSizeF() * 1.5);
                QApplication::setFont(bigger);
            };
        }
        LookAndClick(x11, seen, QStringLiteral("message-box-%1.png").arg(&c - cases), change);
        const MsgResult answer =
            prompter.Message(c.Text, MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Error"));
        QApplication::setFont(font);
        owner.hide();

        EXPECT_EQ(answer, MsgResult::Ok);
        EXPECT_TRUE(seen.Clicked) << "the click at " << seen.Button.x() << ", " << seen.Button.y()
                                  << " did not reach the OK button";
        ASSERT_TRUE(seen.Frame.has_value());
        EXPECT_TRUE(freeArea.contains(*seen.Frame)) << Text(*seen.Frame) << " on " << Text(freeArea);
        EXPECT_TRUE(seen.Frame->contains(seen.Button));
        EXPECT_EQ(seen.Text, c.Text);
        EXPECT_TRUE(seen.TextWhole);
        EXPECT_EQ(seen.Scrolls, c.Scrolls);
    }
}
