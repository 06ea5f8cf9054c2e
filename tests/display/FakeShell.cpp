/*
 * Gives a subsystem under test one object behind the context's interfaces and keeps what it does
 * in plain containers the test can read. Context() hands out this object itself, so it must
 * outlive whatever is built on it. A fill asked for before its tool window exists waits in fills_
 * and runs once SetToolWindow() registers the frame; later requests run at once.
 */
#include "tests/display/FakeShell.h"

#include <utility>

// Window is the parent and deletes Surface, so the raw pointer needs no cleanup.
FakeMainWindow::FakeMainWindow() : Surface(new QWidget(&Window))
{
    Window.resize(800, 600);
    Surface->resize(800, 560);
}

void FakeMainWindow::FillMenuArray(MenuArray array, const QStringList& captions, int checked)
{
    Menus[array] = captions;
    std::vector<bool>& checks = MenuChecks[array];
    // Drops old marks and keeps one flag per caption, which Menu() relies on when it indexes both
    // lists together.
    checks.assign(static_cast<std::size_t>(captions.size()), false);
    // Positions count from 1 and 0 marks none: with three captions, checked = 2 sets checks[1].
    // ConnList ignores the argument.
    if (array != MenuArray::ConnList && checked >= 1 && checked <= captions.size()) {
        checks[static_cast<std::size_t>(checked - 1)] = true;
    }
}

void FakeMainWindow::CheckMenuArrayItem(MenuArray array, int n, bool checked)
{
    std::vector<bool>& checks = MenuChecks[array];
    // An array not yet filled has no flags, so the call changes nothing visible.
    if (n >= 1 && static_cast<std::size_t>(n) <= checks.size()) {
        checks[static_cast<std::size_t>(n - 1)] = checked;
    }
}

QStringList FakeMainWindow::Menu(MenuArray array) const
{
    QStringList shown;
    const auto menu = Menus.find(array);
    if (menu == Menus.end()) {
        return shown;
    }
    const std::vector<bool>& checks = MenuChecks.at(array);
    for (qsizetype i = 0; i < menu->second.size(); ++i) {
        shown.append(menu->second[i] + (checks[static_cast<std::size_t>(i)] ? "*" : ""));
    }
    return shown;
}

FakeShell::FakeShell(std::filesystem::path appPath) : AppPath(std::move(appPath)) {}

FakeShell::~FakeShell() = default;

DisplayContext FakeShell::Context()
{
    return DisplayContext{AppPath, Prompts, Modal, *this, *this, *this, *this};
}

ToolWindow& FakeShell::MakeToolWindow(const ToolWindowInfo& info)
{
    ownTools_.push_back(
        std::make_unique<ToolWindow>(info.Name, info.Title, info.Layout, Settings.Settings.State(info.Id)));
    SetToolWindow(info.Id, *ownTools_.back());
    return *ownTools_.back();
}

void FakeShell::SetToolWindow(ToolWindowId window, ToolWindow& frame)
{
    // Registered before the fills run, so a fill that calls Tool() already finds the frame.
    tools_[window] = &frame;
    std::vector<std::pair<ToolWindowId, std::function<void(ToolWindow&)>>> waiting;
    for (auto& entry : std::exchange(fills_, {})) {
        if (entry.first == window) {
            entry.second(frame);
        } else {
            // Fills for other windows keep their order.
            waiting.push_back(std::move(entry));
        }
    }
    fills_ = std::move(waiting);
}

void FakeShell::NotifyValueChanged(ValueChange change)
{
    for (const auto& listener : listeners_) {
        listener(change);
    }
}

void FakeShell::AddValueListener(std::function<void(ValueChange)> listener)
{
    listeners_.push_back(std::move(listener));
}

ToolWindow* FakeShell::Tool(ToolWindowId window) const
{
    const auto it = tools_.find(window);
    return it == tools_.end() ? nullptr : it->second;
}

void FakeShell::WhenToolWindowMade(ToolWindowId window, std::function<void(ToolWindow&)> fill)
{
    if (ToolWindow* frame = Tool(window)) {
        fill(*frame);
    } else {
        fills_.emplace_back(window, std::move(fill));
    }
}
