// The callsign dialog as a real window under its own X server.
#include "appkit/ScriptedPrompter.h"
#include "display/radio/ui/ListCallsignsFrm.h"
#include "tests/radio/BmsFixture.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Pilots, a BMS configuration and preset data for the dialog tests. CustomUhf[1] starts as "mine",
// a text that a load replaces with "300000", so a test can tell a load from a dialog that left the
// data alone.
class CallsignWindow : public BmsFolder {
protected:
    CallsignWindow()
    {
        // Channels() steps by 25, so the UHF presets run from 300000 to 300475 and the VHF presets
        // from 120000 to 120475.
        const std::string ini = PilotIniText(Channels(300000), Channels(120000));
        WritePilot(bms, "Viper", &ini);
        // Eagle gets no ini text, and the list below is expected to leave him out.
        WritePilot(bms, "Eagle", nullptr);
        WritePilot(bms, "Cobra", &ini);
        WriteBmsConfig(bms, BmsConfigFixture());
        data.CustomUhf[1] = "mine";
    }
    PresetButtons Buttons()
    {
        // The lambda holds this fixture's address, so the buttons must not outlive the test that
        // asked for them.
        return PresetButtons({data, defaults, prompts, "Kestrav v2.0.2", [this] { return install; }, paths, nullptr});
    }
    DefaultFrequencies defaults;
    RadioData data;
    ScriptedPrompter prompts;
};

// Pixels of the rectangle that differ from the dialog's background.
int Drawn(const QImage& shot, const QRect& r, QRgb background)
{
    int n = 0;
    // QRect's right() and bottom() are the last pixels inside, hence <=: a rectangle at x 10 with
    // width 3 covers 10, 11 and 12.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += shot.pixel(x, y) != background ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST_F(CallsignWindow, ShowsThePilotsAndLoadsTheChosenOne)
{
    PresetButtons buttons = Buttons();
    ListCallsignsFrm dialog(buttons);
    dialog.Populate(FindBmsRadioFiles(install, paths));
    dialog.Mode = CallsignModeLoad;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, HangMs()));
    EXPECT_EQ(dialog.windowTitle(), "Callsigns");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_EQ(dialog.Combo1->count(), 2);
    // Viper was written before Cobra, so the list follows the names and not the order of creation.
    EXPECT_EQ(dialog.Combo1->itemText(0), "Cobra");
    EXPECT_EQ(dialog.Combo1->itemText(1), "Viper");
    EXPECT_EQ(dialog.Combo1->currentIndex(), -1);

    const QRgb background = dialog.palette().color(QPalette::Window).rgb();
    const std::initializer_list<QWidget*> controls{dialog.lblSelectCallsign, dialog.Combo1, dialog.cmdOk,
                                                   dialog.cmdCancel};
    // The screen once the X server shows every control painted (the checks below tell which one is not).
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            // This grabs the whole screen, so controls are looked up by their global position. The
            // image lives outside the lambda: the last grab stays for the checks below even when
            // the wait runs out.
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return std::all_of(controls.begin(), controls.end(), [&](QWidget* w) {
                return Drawn(shot, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), background) > 20;
            });
        },
        HangMs());
    shot.save("callsigns-dialog.png");
    // Every control stands whole inside the dialog and is painted.
    const QRect inside = dialog.rect();
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        // Dialog coordinates serve the containment check; the same rectangle is then shifted by
        // the dialog's global corner to find it in the screen image.
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r));
        EXPECT_GT(Drawn(shot, r.translated(dialog.mapToGlobal(QPoint(0, 0))), background), 20);
    }
    // A control narrower than its size hint would cut off its text.
    EXPECT_GE(dialog.lblSelectCallsign->width(), dialog.lblSelectCallsign->sizeHint().width());
    EXPECT_GE(dialog.cmdCancel->width(), dialog.cmdCancel->sizeHint().width());

    // Ok without a choice changes nothing; with one it loads that pilot.
    QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(data.CustomUhf[1], "mine");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, HangMs()));
    dialog.Combo1->setCurrentIndex(1);
    QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    EXPECT_EQ(data.CustomUhf[1], "300000");
    EXPECT_EQ(data.CustomF1Freq, "253000");
    EXPECT_TRUE(prompts.Calls().empty());
}

TEST_F(CallsignWindow, CancelAndTheModalFlag)
{
    PresetButtons buttons = Buttons();
    BasicModalHost host;
    bool flagWhileUp = false;
    // Queued before ShowModal, which returns only after the dialog has closed; the timer fires
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ListCallsignsFrm*>(w); dialog != nullptr && dialog->isVisible()) {
                flagWhileUp = host.ModalDialogOpen();
                // With a pilot chosen, it is Cancel and not a missing choice that keeps the save
                // from happening.
                dialog->Combo1->setCurrentIndex(0);
                QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
            }
        }
    });
    ListCallsignsFrm::ShowModal(buttons, &host, CallsignModeSave, FindBmsRadioFiles(install, paths));
    EXPECT_TRUE(flagWhileUp);
    EXPECT_FALSE(host.ModalDialogOpen());
    EXPECT_FALSE(std::filesystem::exists(Backup()));
    EXPECT_EQ(data.CustomUhf[1], "mine");
}
