#include "display/base/ui/WindowUtilities.h"

#include "appkit/QtColor.h"
#include "display/base/ui/ToolWindow.h"

#include <QApplication>
#include <QMenu>

namespace {

// The main and map windows are recorded but never hidden or shown here.
bool NeverHidden(const QWidget* window)
{
    return window->objectName() == "MDIForm1" || window->objectName() == "MainFrm";
}

} // namespace

void SetFormTopMost(QWidget* window)
{
    if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        const bool shown = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown) {
            window->show();
        }
    }
    if (window->isVisible()) {
        window->raise();
    }
}

void ShowColourSwatch(QWidget* button, std::int32_t colour)
{
    button->setStyleSheet(QString("background-color: %1").arg(ToQColor(static_cast<std::uint32_t>(colour)).name()));
}

WindowUtilities::WindowUtilities(WindowLister lister) : lister_(std::move(lister))
{
    if (!lister_) {
        lister_ = &WindowUtilities::ProgramWindows;
    }
}

QList<QWidget*> WindowUtilities::ProgramWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().isEmpty() || qobject_cast<QMenu*>(w) != nullptr || w->windowType() == Qt::Popup ||
            w->windowType() == Qt::ToolTip) {
            continue;
        }
        windows.append(w);
    }
    return windows;
}

void WindowUtilities::HideRestoreToolWindows(bool restore)
{
    if (busy_ || modalDialogOpen_ || (restore && RestorePutOff())) {
        return;
    }
    busy_ = true;
    const QList<QWidget*> windows = lister_();
    if (restore) {
        if (!hidden_.empty()) {
            // The tool windows first, then the editors and dialogs, which so come back above them.
            for (const bool tools : {true, false}) {
                for (QWidget* w : windows) {
                    if ((qobject_cast<ToolWindow*>(w) != nullptr) != tools) {
                        continue;
                    }
                    const std::string name = w->objectName().toStdString();
                    for (const std::string& entry : hidden_) {
                        if (entry.substr(1) == name && !NeverHidden(w)) {
                            w->setVisible(entry[0] == '1');
                            SetFormTopMost(w);
                        }
                    }
                }
            }
            hidden_.clear();
        }
    } else if (hidden_.empty()) {
        for (QWidget* w : windows) {
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            hidden_.push_back((w->isVisible() ? '1' : '0') + w->objectName().toStdString());
            if (!NeverHidden(w)) {
                w->setVisible(false);
            }
        }
    }
    busy_ = false;
}
