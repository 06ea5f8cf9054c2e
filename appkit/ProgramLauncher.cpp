/*
 * Starts programs through QProcess::startDetached, so they live on after the caller exits.
 */
#include "appkit/ProgramLauncher.h"

#include <QProcess>

bool QtProgramLauncher::StartDetached(const QString& program, const QStringList& arguments,
                                      const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}
