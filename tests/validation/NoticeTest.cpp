// The box about a verification already running: shown without holding up the server's dispatch.
#include "appkit/QtPrompter.h"
#include "appkit/ScriptedPrompter.h"
#include "server/validation/ui/ServerValidatorServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const std::string Text = "Couldn't start validation on Viper because allready validating...";

std::vector<QMessageBox*> OpenNotices()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

TEST(ValidatorNotice, RealBoxReturnsAtOnceAndStaysOpenWithoutModality)
{
    QtPrompter prompter;
    // A modal box would not return here until it was closed; the test would hang.
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);

    const std::vector<QMessageBox*> boxes = OpenNotices();
    ASSERT_EQ(boxes.size(), 2U);
    for (QMessageBox* box : boxes) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Dunmarle"));
        EXPECT_EQ(box->text(), QString::fromLatin1(Text.c_str()));
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->buttons().size(), 1);
        box->buttons().front()->click();
    }
    QApplication::processEvents();
    EXPECT_TRUE(OpenNotices().empty());
}

TEST(ValidatorNotice, OtherPromptersRecordTheBox)
{
    ScriptedPrompter prompter;
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);
    ASSERT_EQ(prompter.Calls().size(), 1U);
    EXPECT_EQ(prompter.Calls()[0].Kind, PromptKind::Message);
    EXPECT_EQ(prompter.Calls()[0].Title, QStringLiteral("Dunmarle"));
    EXPECT_EQ(prompter.Calls()[0].Text, QString::fromLatin1(Text.c_str()));
    EXPECT_TRUE(OpenNotices().empty());
}

} // namespace
