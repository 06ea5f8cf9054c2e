// The current theater's data that the shell loads at start-up and at every theater load (TheaterHost):
// the map picture, the elevation grid and the three stored views. The application object keeps them and
// implements this; the map view draws and reads them.
#pragma once

#include "display/base/ElevationGrid.h"
#include "display/base/ViewPresets.h"

#include <QImage>

class CurrentTheaterData {
public:
    virtual ~CurrentTheaterData() = default;
    // The same object for the program's lifetime; its content changes with the theater.
    virtual const QImage& MapPicture() const = 0;
    virtual const ElevationGrid& Elevations() const = 0;
    virtual ViewShortcutArray& ViewShortcuts() = 0;
};
