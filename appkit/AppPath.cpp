/*
 * Takes the program folder from the first of four sources that can give one.
 */
#include "appkit/AppPath.h"

#include <QCoreApplication>

#include <cstdlib>

std::filesystem::path AppPath()
{
    if (const char* home = std::getenv("HALVERN_HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home);
    }
    // Qt needs the application object to tell the folder; calls made before it exists use the
    // /proc link.
    if (QCoreApplication::instance() != nullptr) {
        return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return self.parent_path();
    }
    return std::filesystem::current_path(ec);
}
