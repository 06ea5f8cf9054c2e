// The font dialog of the options window and the area editor: font, style, size (8 to 72 points),
// effects and colour in one dialog, starting from a FontSpec and a colour.
#pragma once

#include "display/base/SettingsRecord.h"

#include <cstdint>

class Prompter;

// Shows the dialog with the tool windows hidden around it (the flag is not set). On confirm the font
// and the colour take the choice and true is returned; on cancel both stay exactly as they were.
bool ShowFontDialog(Prompter& prompter, FontSpec& font, std::int32_t& colour);
