/*
 * Carries a font and a colour into the prompter's font request and writes the answer back only
 * once a choice exists.
 */
#include "display/base/ui/FontDialog.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"

#include <algorithm>

bool ShowFontDialog(Prompter& prompter, FontSpec& font, std::int32_t& colour)
{
    FontRequest request;
    request.Initial.Name = ToQString(font.Name);
    // A stored size outside the range opens at the nearest limit: 0 opens as 8.
    request.Initial.SizePt = std::clamp(font.Size, 8.0f, 72.0f);
    request.Initial.Bold = font.Bold;
    request.Initial.Italic = font.Italic;
    request.Initial.Strikethru = font.Strikethru;
    request.Initial.Underline = font.Underline;
    // The mask keeps the low 24 bits, so a stored -1 opens as 0xFFFFFF.
    request.Initial.Color = static_cast<std::uint32_t>(colour) & 0xFFFFFFU;
    request.Bracket = ModalBracket::HideOnly;
    const std::optional<FontChoice> choice = prompter.ChooseFont(request);
    if (!choice) {
        return false;
    }
    font.Name = FromQString(choice->Name);
    font.Size = std::clamp(choice->SizePt, 8.0f, 72.0f);
    font.Bold = choice->Bold;
    font.Italic = choice->Italic;
    font.Strikethru = choice->Strikethru;
    font.Underline = choice->Underline;
    colour = static_cast<std::int32_t>(choice->Color & 0xFFFFFFU);
    return true;
}
