/*
 * Converts text between Windows-1252 bytes and Qt's UTF-16 strings by way of UTF-8, and hands
 * paths over as UTF-16, so a path never passes through Windows-1252 and loses no characters to
 * "?".
 */
#include "appkit/TextConvert.h"

#include "common/Cp1252.h"

QString ToQString(const std::string& cp1252)
{
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::filesystem::path PathFromQString(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString PathToQString(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}
