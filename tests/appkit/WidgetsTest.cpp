/*
 * Runs the real Qt widgets: the about box, the window icons, and the message box and font dialog
 * behind QtPrompter. The about box is driven by mouse events, with a RecordingUrlOpener catching
 * the mail link. Message and ChooseFont do not return until their dialog is closed, so those tests
 * call OnModal first; its timer fires inside the dialog's own event loop, looks at the dialog and
 * closes it. What the action saw comes back through captured locals, which are checked once the
 * call has returned.
 */
#include "appkit/AboutFrm.h"
#include "appkit/QtPrompter.h"
#include "appkit/UrlOpener.h"
#include "appkit/WindowIcons.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The CR LF in the description is deliberate: the about box is expected to show it as a single
// line feed. The version {1, 0, 12} ends up in the title as "Dunmarle v1.0.12".
AboutTexts ServerTexts(const QString& mail)
{
    AboutTexts texts;
    texts.Title = VersionCaption(QStringLiteral("Dunmarle"), {1, 0, 12});
    texts.Description = QStringLiteral("Member of Halvern.\r\nRelays the air picture.");
    texts.MakerLine = QStringLiteral("Made by the Halvern team");
    texts.MailAddress = mail;
    return texts;
}

TEST(AboutFrmTest, ShowsTheTextsGiven)
{
    RecordingUrlOpener opener;
    AboutFrm about(ServerTexts(QStringLiteral("maker@example.org")), opener);
    const auto text = [&](const char* name) { return about.findChild<QLabel*>(QLatin1String(name))->text(); };
    EXPECT_EQ(text("lblTitle"), QStringLiteral("Dunmarle v1.0.12"));
    EXPECT_EQ(text("lblDescription"), QStringLiteral("Member of Halvern.\nRelays the air picture."));
    EXPECT_EQ(text("lblMaker"), QStringLiteral("Made by the Halvern team"));
    EXPECT_EQ(text("lblEmail"), QStringLiteral("mail:maker@example.org"));
    ASSERT_NE(about.findChild<QLabel*>(QStringLiteral("Image1")), nullptr);
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().size(), QSize(128, 128));
    EXPECT_EQ(about.findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("OK"));
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(AboutFrmTest, MailClickOpensANewMailAndOkCloses)
{
    struct Case {
        QString Mail;
        const char* Label;
        const char* Url;
    };
    // Without an address the label still shows "mail:", and a click on it still opens an empty
    // mail.
    const Case cases[] = {
        {QStringLiteral("maker@example.org"), "mail:maker@example.org", "mailto:maker@example.org"},
        {QString(), "mail:", "mailto:"},
    };
    for (const auto& c : cases) {
        RecordingUrlOpener opener;
        AboutFrm about(ServerTexts(c.Mail), opener);
        about.show();
        // The window has to be on screen before mouse clicks are sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, HangMs()));
        EXPECT_EQ(about.lblEmail->text(), QString::fromLatin1(c.Label));
        QTest::mouseClick(about.lblEmail, Qt::LeftButton);
        ASSERT_EQ(opener.Opened().size(), 1U);
        EXPECT_EQ(opener.Opened()[0].toEncoded(), QByteArray(c.Url));
        QTest::mouseClick(about.lblTitle, Qt::LeftButton);
        EXPECT_EQ(opener.Opened().size(), 1U) << "only the mail label opens anything";
        QTest::mouseClick(about.Command1, Qt::LeftButton);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
}

TEST(AboutFrmTest, MailLabelIsUnderlinedWhileThePointerIsOnItOrOnOk)
{
    RecordingUrlOpener opener;
    AboutFrm about(ServerTexts(QStringLiteral("a@b.c")), opener);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, HangMs()));
    // Sends the move straight to the widget, with no button held, so the test does not depend on
    // where the real pointer is. sendEvent returns after the event is handled, so the font can be
    // checked at once.
    const auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(w->rect().center()), w->mapToGlobal(QPointF(w->rect().center())),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    EXPECT_FALSE(about.lblEmail->font().underline());
    moveOver(about.lblEmail);
    EXPECT_TRUE(about.lblEmail->font().underline());
    moveOver(about.Command1);
    EXPECT_TRUE(about.lblEmail->font().underline()) << "the OK button leaves the underline alone";
    for (QWidget* w :
         std::initializer_list<QWidget*>{about.lblTitle, about.Image1, about.lblDescription, about.lblMaker}) {
        // The underline is put back before each widget; otherwise the first one would clear it and
        // the rest would pass without doing anything.
        moveOver(about.lblEmail);
        moveOver(w);
        EXPECT_FALSE(about.lblEmail->font().underline()) << w->objectName().toStdString();
    }
}

TEST(WindowIconsTest, WindowAndOptionallyItsOwnerGetTheIcon)
{
    for (const bool setOwner : {false, true}) {
        QWidget owner;
        // Qt::Window makes the child a window of its own although it has a parent, so it can carry
        // its own icon.
        QWidget child(&owner, Qt::Window);
        SetWindowIcons(&child, QStringLiteral("DEF"), setOwner);
        EXPECT_FALSE(child.windowIcon().isNull());
        EXPECT_FALSE(child.windowIcon().availableSizes().isEmpty());
        EXPECT_TRUE(child.windowIcon().availableSizes().contains(QSize(16, 16)));
        EXPECT_TRUE(child.windowIcon().availableSizes().contains(QSize(32, 32)));
        // Copies of one icon share a cache key. The keys must therefore be equal when setOwner is
        // true and differ when it is false, which shows that the owner was left alone.
        EXPECT_EQ(owner.windowIcon().cacheKey() == child.windowIcon().cacheKey(), setOwner);
    }
}

// Runs Action on the next modal box that comes up (the real dialogs run their own event loop).
void OnModal(std::function<void(QWidget*)> action)
{
    // The timer has no parent and outlives this function, and it deletes itself after the first
    // modal box. Whatever the action captures by reference must stay alive until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, as the action may process events and a further tick
            // would then act on the same box again. The delete is deferred because this lambda
            // belongs to the timer's connection and is still running.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

TEST(QtPrompterTest, RealBoxHasTheButtonsAndAnswersWithTheOneChosen)
{
    struct Case {
        MsgButtons Buttons;
        // Counts from 1 in the order of the set's name: 2 in YesNoCancel is No, and 3 in
        // AbortRetryIgnore is Ignore.
        int DefaultButton;
        QMessageBox::StandardButton Click; // NoButton: press Enter
        MsgResult Expected;
    };
    const Case cases[] = {
        {MsgButtons::YesNoCancel, 2, QMessageBox::NoButton, MsgResult::No},
        {MsgButtons::YesNoCancel, 1, QMessageBox::Cancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, 3, QMessageBox::NoButton, MsgResult::Ignore},
        {MsgButtons::AbortRetryIgnore, 1, QMessageBox::Retry, MsgResult::Retry},
        {MsgButtons::RetryCancel, 1, QMessageBox::NoButton, MsgResult::Retry},
        {MsgButtons::OkCancel, 1, QMessageBox::Cancel, MsgResult::Cancel},
        {MsgButtons::Ok, 1, QMessageBox::NoButton, MsgResult::Ok},
    };
    for (const auto& c : cases) {
        QtPrompter prompter;
        // No box has -1 buttons, so the count check fails if the action never ran.
        int buttonCount = -1;
        QString text;
        OnModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                ADD_FAILURE() << "the modal window is not a message box";
                // The box must be closed on this path too, or Message would wait for an answer
                // forever.
                modal->close();
                return;
            }
            buttonCount = static_cast<int>(box->buttons().size());
            text = box->text();
            if (c.Click == QMessageBox::NoButton) {
                // Return goes to the box and not to a button, so the answer shows which button is
                // the default.
                QTest::keyClick(box, Qt::Key_Return);
            } else if (QAbstractButton* button = box->button(c.Click)) {
                button->click();
            } else {
                ADD_FAILURE() << "the box has no such button";
                box->done(0);
            }
        });
        MessageRequest request;
        request.Text = QStringLiteral("Question?");
        request.Title = QStringLiteral("Confirm");
        request.Buttons = c.Buttons;
        request.DefaultButton = c.DefaultButton;
        request.Icon = MsgIcon::Question;
        EXPECT_EQ(prompter.Message(request), c.Expected) << static_cast<int>(c.Buttons);
        EXPECT_EQ(buttonCount, ButtonsOf(c.Buttons).size());
        EXPECT_EQ(text, QStringLiteral("Question?"));
    }
}

// The size list of the font dialog and the sizes it offers.
QStringList OfferedSizes(QWidget* dialog, QListView** sizes)
{
    // The dialog has other lists besides the sizes, so the size list is known by its content: the
    // first one whose rows are all whole numbers.
    for (QListView* list : dialog->findChildren<QListView*>()) {
        // The cast is unchecked, so it relies on the dialog's list views having a
        // QStringListModel.
        const QStringList rows = static_cast<QStringListModel*>(list->model())->stringList();
        // An empty list has no row to fail the number test and would otherwise be taken for the
        // size list.
        bool numbers = !rows.isEmpty();
        for (const QString& row : rows) {
            bool number = false;
            row.toInt(&number);
            numbers = numbers && number;
        }
        if (numbers) {
            *sizes = list;
            return rows;
        }
    }
    // With no match, *sizes stays as the caller set it, and the empty result fails the caller's
    // check on the offered sizes.
    return {};
}

TEST(QtPrompterTest, FontDialogKeepsWhatTheUserLeavesAsItWasAndOffersOnlyTheSizesItKeeps)
{
    // A face no system has, so that the dialog shows a substitute.
    FontChoice stored;
    stored.Name = QStringLiteral("Halvern Missing Face");
    stored.SizePt = 9;
    stored.Bold = true;
    stored.Underline = true;
    stored.Color = 0x0000FF;
    struct Case {
        const char* What;
        QString ClickSize; // empty: OK at once
        FontChoice Expected;
    };
    // Only the size goes from 9 to 12. The missing face, bold, underline and color must come back
    // as stored, although the dialog shows a substitute face.
    FontChoice resized = stored;
    resized.SizePt = 12;
    const Case cases[] = {{"plain OK", {}, stored}, {"size changed", QStringLiteral("12"), resized}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QtPrompter prompter;
        QStringList offered;
        OnModal([&](QWidget* modal) {
            QListView* sizes = nullptr;
            offered = OfferedSizes(modal, &sizes);
            if (sizes != nullptr && !c.ClickSize.isEmpty()) {
                // The offered sizes are the rows of this same list, so a position in them is also
                // the row to select.
                const QModelIndex row = sizes->model()->index(static_cast<int>(offered.indexOf(c.ClickSize)), 0);
                sizes->setCurrentIndex(row);
            }
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            if (buttons == nullptr) {
                ADD_FAILURE() << "no buttons";
                modal->close();
                return;
            }
            buttons->button(QDialogButtonBox::Ok)->click();
        });
        FontRequest request;
        request.Initial = stored;
        // Compared as an optional, so a dialog that gives back no font fails here as well.
        EXPECT_EQ(prompter.ChooseFont(request), std::optional<FontChoice>(c.Expected));
        // Stops here on an empty list, for which the range loop below would pass without checking
        // anything.
        ASSERT_FALSE(offered.isEmpty());
        for (const QString& size : offered) {
            EXPECT_GE(size.toInt(), 8) << size.toStdString();
            EXPECT_LE(size.toInt(), 72) << size.toStdString();
        }
        // The loop only proves that no size lies outside 8 to 72; these two checks prove that both
        // ends are offered.
        EXPECT_TRUE(offered.contains(QStringLiteral("8")));
        EXPECT_TRUE(offered.contains(QStringLiteral("72")));
    }
}

} // namespace
