// A program's version and the caption made from it.
#pragma once

#include <QString>

struct ProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};

// Name followed by " v" and the version numbers without leading zeros: "Kestrav v2.0.2".
inline QString VersionCaption(const QString& programName, const ProgramVersion& version)
{
    return programName + QStringLiteral(" v%1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Revision);
}
