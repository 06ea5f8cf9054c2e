/*
 * Builds the texts for a player's verification errors: the window's caption and lines, and the
 * plain texts to copy and to save. The window spells each failed line out through ErrnumToStr,
 * while the other two texts carry the bare line numbers under a shared header. Those two take the
 * stamp as finished text, so the caller makes it first, for example with CreatedStamp.
 */
#include "server/validation/ErrorListText.h"

#include "appkit/TextConvert.h"

namespace {

// The first character of a date or time format that is not part of a field.
QChar SeparatorOf(const QString& format, QChar fallback)
{
    // Letters are passed over as field codes: "d.M.yy" gives "." and "h:mm AP" gives ":". If the
    // first other character is a blank, as in "d MMM yyyy", the fallback is used.
    for (const QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            return c.isSpace() ? fallback : c;
        }
    }
    return fallback;
}

std::string Header(const PlayerRecord& player, std::string_view stamp)
{
    return "Verification Errors for " + player.Name + " (Setup Name: " + player.SetupName +
           ")\r\nCreated: " + std::string(stamp) + "\r\n\r\n";
}

} // namespace

std::string ErrorWindowCaption(const PlayerRecord& player)
{
    return "Verification Errors for " + player.Name + "(" + player.SetupName + ")";
}

OneBasedList<std::string> ErrorWindowLines(const PlayerRecord& player, const OneBasedList<SetupInfo>& setups)
{
    OneBasedList<std::string> lines;
    // Tested before the errors, because an empty error list alone would look like a verification
    // that found nothing.
    if (player.Status == "-") {
        lines.Add("The player hasn't been verified yet or a verification hasn't finished yet");
        return lines;
    }
    for (const std::int16_t line : player.Errors) {
        lines.Add(ErrnumToStr(player, setups, line));
    }
    return lines;
}

std::string CreatedStamp(const QDateTime& when, const QLocale& locale)
{
    const QChar date = SeparatorOf(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    const QChar time = SeparatorOf(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const QDate d = when.date();
    const QTime t = when.time();
    // Each arg call fills the lowest marker still left, so the calls must follow the numbers. With
    // "." and ":", 5 March 2024 at 9:07 becomes "05.03.2024 09:07"; the day comes first whatever
    // order the locale uses.
    const QString text = QStringLiteral("%1%2%3%4%5 %6%7%8")
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                             .arg(date)
                             .arg(d.month(), 2, 10, QLatin1Char('0'))
                             .arg(date)
                             .arg(d.year(), 4, 10, QLatin1Char('0'))
                             .arg(t.hour(), 2, 10, QLatin1Char('0'))
                             .arg(time)
                             .arg(t.minute(), 2, 10, QLatin1Char('0'));
    return FromQString(text);
}

std::string ErrorListClipboardText(const PlayerRecord& player, std::string_view stamp)
{
    std::string text = Header(player, stamp);
    for (const std::int16_t line : player.Errors) {
        text += std::to_string(line) + "\r\n";
    }
    return text;
}

std::string ErrorListFileText(const PlayerRecord& player, std::string_view stamp)
{
    std::string text = Header(player, stamp);
    for (const std::int16_t line : player.Errors) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        text += ' ' + std::to_string(line) + " \r\n";
    }
    return text;
}
