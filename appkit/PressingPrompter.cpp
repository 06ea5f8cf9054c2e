/*
 * Shows the real Qt dialogs and answers them by timer. Each Do method arms the timer before it
 * calls QtPrompter, because that call returns only after the dialog has closed; the timer fires
 * inside the dialog's nested event loop. PressWhenUp then looks for the active modal widget, and
 * Press accepts or rejects it.
 */
#include "appkit/PressingPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// A modal window still being set up is looked for again this many times before the press is dropped.
constexpr int Attempts = 200;

void Press(QWidget* modal, bool cancel)
{
    // When cancelling, every QDialog ends here; the steps below serve the pressing mode and modal
    // widgets that are not dialogs.
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && cancel) {
        dialog->reject();
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QPushButton* button = box->defaultButton()) {
            button->click();
            return;
        }
    }
    if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        input->accept();
        return;
    }
    // Reached by other dialogs, and by a message box that has no default button set. Hidden or
    // disabled buttons are passed over, as a user could not press them either.
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
}

void PressWhenUp(int delayMs, int attemptsLeft, bool cancel)
{
    // With qApp as context, the callback is dropped if the application object goes first.
    QTimer::singleShot(delayMs, qApp, [delayMs, attemptsLeft, cancel] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            Press(modal, cancel);
        } else if (attemptsLeft > 0) {
            // The wait is at least 10 ms, so a delay of 0 does not use up all attempts at once:
            // 200 further looks then span about two seconds.
            PressWhenUp(std::max(delayMs, 10), attemptsLeft - 1, cancel);
        }
    });
}

// The file, folder, colour and font dialogs are cancelled: no test chooses a file through them.
void CancelModalLater(int delayMs)
{
    PressWhenUp(delayMs, Attempts, true);
}

} // namespace

void PressModalLater(int delayMs)
{
    PressWhenUp(delayMs, Attempts, false);
}

MsgResult PressingPrompter::DoMessage(const MessageRequest& request)
{
    PressModalLater(delayMs_);
    return QtPrompter::DoMessage(request);
}

std::optional<QString> PressingPrompter::DoInput(const InputRequest& request)
{
    PressModalLater(delayMs_);
    return QtPrompter::DoInput(request);
}

std::optional<FileChoice> PressingPrompter::DoOpenFile(const FileRequest& request)
{
    CancelModalLater(delayMs_);
    return QtPrompter::DoOpenFile(request);
}

std::optional<FileChoice> PressingPrompter::DoSaveFile(const FileRequest& request)
{
    CancelModalLater(delayMs_);
    return QtPrompter::DoSaveFile(request);
}

std::optional<QString> PressingPrompter::DoChooseFolder(const FolderRequest& request)
{
    CancelModalLater(delayMs_);
    return QtPrompter::DoChooseFolder(request);
}

std::optional<std::uint32_t> PressingPrompter::DoChooseColor(const ColorRequest& request)
{
    CancelModalLater(delayMs_);
    return QtPrompter::DoChooseColor(request);
}

std::optional<FontChoice> PressingPrompter::DoChooseFont(const FontRequest& request)
{
    CancelModalLater(delayMs_);
    return QtPrompter::DoChooseFont(request);
}
