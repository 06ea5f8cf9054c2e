// Windows-1252 text of files and the wire <-> QString of the widgets.
#pragma once

#include <QString>

#include <filesystem>
#include <string>

// Every byte becomes its Windows-1252 character (the five unassigned bytes keep their own code point).
QString ToQString(const std::string& cp1252);
// Every character that Windows-1252 holds becomes its byte; any other becomes "?".
std::string FromQString(const QString& text);

// A path as the dialogs give it <-> the file system's path.
std::filesystem::path PathFromQString(const QString& path);
QString PathToQString(const std::filesystem::path& path);
