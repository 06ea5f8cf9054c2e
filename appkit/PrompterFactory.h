// Picks the Prompter of a program from the environment: HALVERN_PROMPTER=log:FILE gives a LogPrompter
// writing to FILE, HALVERN_PROMPTER=press:MS the real dialogs answered after MS milliseconds
// (PressingPrompter); anything else (or nothing) gives the real dialogs. A malformed value is reported on
// standard error and the real dialogs are used.
//
// A program whose windows nobody sees (onScreen false: the server without a display, any program on a platform
// that shows no window) has nobody to click its boxes: instead of the real dialogs, a LogPrompter writes each box to
// the standard error output and takes its default answer.
#pragma once

#include "appkit/Prompter.h"

#include <memory>

std::unique_ptr<Prompter> MakePrompter(bool onScreen = true);

// Whether the prompter writes its boxes to the standard error output (and so answers each with its default).
bool BoxesGoToErrorOutput(const Prompter& prompter);
