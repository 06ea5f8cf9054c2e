#include "appkit/ApplicationQuit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// Set on the application object while RunEventLoop runs.
constexpr const char* RunningProperty = "halvernMainLoopRunning";

// How soon the end looks again when it finds itself inside a nested event loop that holds nothing (a modal
// window opened outside the Prompter and the modal bracket); the sweep has closed it, so its loop is ending.
constexpr int NestedLoopRetryMs = 20;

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

ApplicationEnd::Hold& ApplicationEnd::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        Release();
        end_ = other.end_;
        step_ = other.step_;
        box_ = other.box_;
        held_ = other.held_;
        other.held_ = false;
        other.end_ = nullptr;
        other.box_ = nullptr;
    }
    return *this;
}

ApplicationEnd::Hold::Hold(ApplicationEnd* end, bool step, QDialog* box)
    : end_(end), step_(step), box_(box), held_(true)
{
}

void ApplicationEnd::Hold::Release()
{
    if (!held_) {
        return;
    }
    held_ = false;
    if (end_ != nullptr) {
        end_->Let(step_, box_);
    }
    end_ = nullptr;
    box_ = nullptr;
}

ApplicationEnd::ApplicationEnd(std::function<bool(QWidget*)> keep, std::function<void()> end, QObject* parent)
    : QObject(parent), keep_(std::move(keep)), end_(std::move(end))
{
}

void ApplicationEnd::Request(QuitFrom from)
{
    ++requests_;
    outside_ = outside_ || from == QuitFrom::Outside;
    if (state_ != State::Running) {
        // Asked again: the end is not run twice; only a box that is up (the end's own, or one opened before
        // the end could begin) is answered.
        CloseBoxes();
        return;
    }
    state_ = State::Waiting;
    Advance();
}

ApplicationEnd::Hold ApplicationEnd::HoldStep()
{
    ++steps_;
    return Hold(this, true, nullptr);
}

ApplicationEnd::Hold ApplicationEnd::HoldLoop(QDialog* box)
{
    ++loops_;
    if (box != nullptr) {
        boxes_.emplace_back(box);
    }
    if (state_ == State::Waiting) {
        // A window opened after the request: the next look closes it as by its Cancel.
        AdvanceLater(0);
    }
    return Hold(this, false, box);
}

void ApplicationEnd::Let(bool step, QDialog* box)
{
    --(step ? steps_ : loops_);
    if (box != nullptr) {
        boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(),
                                    [box](const QPointer<QDialog>& b) { return b.isNull() || b.data() == box; }),
                     boxes_.end());
    }
    if (state_ == State::Waiting) {
        // The caller is still inside the step or the window's loop: the end looks again from the event loop.
        AdvanceLater(0);
    }
}

void ApplicationEnd::CloseBoxes()
{
    // A copy: rejecting a box may let its hold go, which edits the list.
    const std::vector<QPointer<QDialog>> boxes = boxes_;
    for (const QPointer<QDialog>& box : boxes) {
        if (box != nullptr && box->isVisible()) {
            box->reject();
        }
    }
}

bool ApplicationEnd::InsideNestedLoop() const
{
    const bool mainLoop = qApp != nullptr && qApp->property(RunningProperty).toBool();
    return QThread::currentThread()->loopLevel() > (mainLoop ? 1 : 0);
}

void ApplicationEnd::AdvanceLater(int delayMs)
{
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(delayMs, this, [this] {
        scheduled_ = false;
        Advance();
    });
}

void ApplicationEnd::Advance()
{
    if (state_ != State::Waiting) {
        return;
    }
    if (advancing_) {
        // Reached again from a window closed below: the outer call goes on.
        return;
    }
    advancing_ = true;
    CloseBoxes();
    if (steps_ == 0) {
        // No step under way: every editor and dialog goes as by its Cancel; their loops end once control
        // returns to them.
        CloseWindowsAsCancel(keep_);
    }
    advancing_ = false;
    if (steps_ > 0 || loops_ > 0) {
        return; // the last hold let go brings the end back here
    }
    if (InsideNestedLoop()) {
        AdvanceLater(NestedLoopRetryMs);
        return;
    }
    state_ = State::Ending;
    if (end_) {
        end_();
    }
}
