// Showing a hidden window again under X11. Hiding a top-level window withdraws it: the window manager
// takes it out of its frame in its own time. A window mapped again before that can be lost by the window
// manager, which is still busy with the withdrawal: it never shows, while the program counts it shown. A
// client waits for the withdrawal before it maps the window again.
#pragma once

class QWindow;

// How long a window's show waits at most for the window manager's withdrawal.
inline constexpr int WithdrawalBoundMs = 250;

// Returns once no window manager's frame holds the window any more, or after boundMs. Returns at once for a
// window that has no native window yet, without a window manager and off X11.
void AwaitWithdrawal(const QWindow& window, int boundMs = WithdrawalBoundMs);
