// Quitting always ends the program, whatever windows are open.
//
// `CloseWindowsAsCancel` closes every visible top-level window that `keep` does not name, as its close box would: an
// editor's or a dialog's close handler runs its Cancel path, so nothing the user had not confirmed is stored. A window
// that still stays up afterwards (its handler refused, as it may refuse a user's close) is rejected when it is a dialog
// and hidden otherwise. Closing one window may show another (an editor's Cancel brings its list back): the sweep
// repeats until nothing is left.
//
// `RunEventLoop` is the program's main loop (QApplication::exec). `EndApplication` leaves it and every event
// loop inside it, the nested ones of open modal dialogs and message boxes included, so that RunEventLoop
// returns `code`. Unlike QApplication::quit it asks no window first. Outside RunEventLoop (a program put
// together by a test without running its main loop) it does nothing, as QApplication::quit does.
#pragma once

#include <functional>

class QWidget;

void CloseWindowsAsCancel(const std::function<bool(QWidget*)>& keep);
int RunEventLoop();
void EndApplication(int code = 0);
