/*
 * Builds a comma-decimal locale on first use and installs it process-wide while a scope object
 * lives; if the build fails, the scope stays inactive and changes nothing.
 */
#include "tests/display/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

#include <unistd.h>

std::filesystem::path CommaLocaleFolder()
{
    static const std::filesystem::path folder = [] {
        // One folder per process, so that suites running side by side never read a half-built locale.
        static const auto dir =
            std::filesystem::temp_directory_path() / ("halvern-comma-locale-" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Registered after the static dir is constructed, so at exit it runs before dir is
        // destroyed.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir / CommaLocaleName).string() + "' >/dev/null 2>&1";
        // localedef can exit nonzero for mere warnings, so a written LC_NUMERIC still counts as
        // success.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / CommaLocaleName / "LC_NUMERIC")) {
            return std::filesystem::path();
        }
        return dir;
    }();
    return folder;
}

CommaLocaleScope::CommaLocaleScope()
{
    const auto folder = CommaLocaleFolder();
    if (folder.empty()) {
        return;
    }
    // Must precede setlocale, which searches LOCPATH when it loads the locale.
    setenv("LOCPATH", folder.c_str(), 1);
    active_ = std::setlocale(LC_ALL, CommaLocaleName) != nullptr;
    if (active_) {
        std::locale::global(std::locale(CommaLocaleName));
    }
}

CommaLocaleScope::~CommaLocaleScope()
{
    if (active_) {
        // Goes back to "C", not to whichever locale was set before.
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
}
