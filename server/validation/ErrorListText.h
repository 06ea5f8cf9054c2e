// What the verification error window shows of a player and the texts it copies and saves.
#pragma once

#include "common/OneBasedList.h"
#include "server/validation/SetupInfo.h"
#include "server/validation/ValidatorChannel.h"

#include <QDateTime>
#include <QLocale>

#include <string>
#include <string_view>

// The window's caption: "Verification Errors for ", the name, "(", the setup name and ")".
std::string ErrorWindowCaption(const PlayerRecord& player);

// The lines of the window: while the player's verification has not ended, the one line that says so;
// else the sentence of each failed line, from the setups as they are now.
OneBasedList<std::string> ErrorWindowLines(const PlayerRecord& player, const OneBasedList<SetupInfo>& setups);

// The date and time as "dd/mm/yyyy hh:nn" with the date and time separators of the locale's short formats
// ("/" and ":" where a format has none).
std::string CreatedStamp(const QDateTime& when, const QLocale& locale);

// The clipboard text: the header line with the name and setup name, "Created: " and the stamp, an empty
// line, then each failed line number on a line of its own; every line ended by CR LF.
std::string ErrorListClipboardText(const PlayerRecord& player, std::string_view stamp);

// The text file: the same header, stamp and empty line, then each failed line number between two spaces.
std::string ErrorListFileText(const PlayerRecord& player, std::string_view stamp);
