// Picks the Prompter of a program from the environment: HALVERN_PROMPTER=log:FILE gives a LogPrompter
// writing to FILE, HALVERN_PROMPTER=press:MS the real dialogs answered after MS milliseconds
// (PressingPrompter); anything else (or nothing) gives the real dialogs. A malformed value is reported on
// standard error and the real dialogs are used.
//
// A program that runs without a display (onScreen false: the server on Qt's offscreen platform) has nobody to
// click its boxes: instead of the real dialogs, a LogPrompter writes each box to the standard error output and
// takes its default answer.
#pragma once

#include "appkit/Prompter.h"

#include <memory>

std::unique_ptr<Prompter> MakePrompter(bool onScreen = true);
