#include "appkit/ApplicationQuit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// Set on the application object while RunEventLoop runs.
constexpr const char* RunningProperty = "halvernMainLoopRunning";

std::vector<QPointer<QWidget>> WindowsToClose(const std::function<bool(QWidget*)>& keep)
{
    std::vector<QPointer<QWidget>> windows;
    // Modal windows first, the innermost before the one that opened it: a box goes before its dialog, a
    // dialog before the editor behind it.
    QWidget* modal = QApplication::activeModalWidget();
    for (int depth = 0; modal != nullptr && depth < 16; ++depth) {
        if (!(keep && keep(modal))) {
            windows.emplace_back(modal);
        }
        QWidget* owner = modal->parentWidget() != nullptr ? modal->parentWidget()->window() : nullptr;
        modal = owner != nullptr && owner->isModal() ? owner : nullptr;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !(keep && keep(w)) && std::find(windows.begin(), windows.end(), w) == windows.end()) {
            windows.emplace_back(w);
        }
    }
    return windows;
}

// Closes one window as its close box would; a window that refuses is rejected or hidden.
void CloseAsCancel(const QPointer<QWidget>& window)
{
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    window->close();
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window.data())) {
        dialog->reject();
    }
    if (window != nullptr && window->isVisible()) {
        window->hide();
    }
}

} // namespace

void CloseWindowsAsCancel(const std::function<bool(QWidget*)>& keep)
{
    // Each pass closes at least every window it found, so a few passes suffice; the bound only guards
    // against windows that keep bringing each other back.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<QPointer<QWidget>> windows = WindowsToClose(keep);
        if (windows.empty()) {
            return;
        }
        for (const QPointer<QWidget>& w : windows) {
            CloseAsCancel(w);
        }
    }
}

int RunEventLoop()
{
    qApp->setProperty(RunningProperty, true);
    const int code = QApplication::exec();
    qApp->setProperty(RunningProperty, false);
    return code;
}

void EndApplication(int code)
{
    if (qApp == nullptr || !qApp->property(RunningProperty).toBool()) {
        return;
    }
    QCoreApplication::exit(code);
}
