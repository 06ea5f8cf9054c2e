// Picks the Prompter of a program from the environment: HALVERN_PROMPTER=log:FILE gives a LogPrompter
// writing to FILE, HALVERN_PROMPTER=press:MS the real dialogs answered after MS milliseconds
// (PressingPrompter); anything else (or nothing) gives the real dialogs. A malformed value is reported on
// standard error and the real dialogs are used.
//
// A program whose windows nobody sees (onScreen false: the server without a display, any program on a platform
// that shows no window) has nobody to click its boxes: instead of the real dialogs, a LogPrompter writes each box to
// the standard error output and answers it as unseen says: with its default answer (the server's and the display's
// boxes, where that is sound), or with the answer that changes nothing (the updater's, whose Yes would close
// programs and change the installation for nobody). A test that stands for the person (HALVERN_PROMPTER) keeps its
// own answers.
#pragma once

#include "appkit/LogPrompter.h"
#include "appkit/Prompter.h"

#include <memory>

std::unique_ptr<Prompter> MakePrompter(bool onScreen = true,
                                       LogPrompter::Answers unseen = LogPrompter::Answers::Default);

// Whether the prompter writes its boxes to the standard error output: nobody can answer them.
bool BoxesGoToErrorOutput(const Prompter& prompter);
