/*
 * Asks the X server where the captioned window lies, then uses the screenshot to tell whether it
 * is painted; without a connection or match, the screenshot's painted area stands in.
 */
#include "tests/updater/UpdaterWindow.h"

#include "tests/support/X11Client.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/core/UpdaterConfig.h"

#include <optional>
#include <string>

QRect UpdaterWindowIn(const QImage& shot)
{
    X11Client x11;
    if (x11.Connected()) {
        const std::optional<QRect> window = x11.WindowOnScreen("Tarnbel Updater v" + VersionText(PellwickVersion));
        if (window) {
            // Mapped but not painted yet: nothing to read from it.
            return PaintedArea(shot.copy(*window)).isEmpty() ? QRect() : *window;
        }
    }
    return PaintedArea(shot);
}
