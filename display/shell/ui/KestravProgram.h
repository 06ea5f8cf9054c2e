// The display program put together: the application object and the subsystems it calls, wired as the
// program runs them. The program's main() and the headless demo driver both build it, so they cannot
// drift apart.
#pragma once

#include "appkit/WindowPlace.h"
#include "display/areas/AreaFileStore.h"
#include "display/areas/AreaModel.h"
#include "display/areas/ui/AreaTools.h"
#include "display/link/ui/ServerLink.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/radio/AirfieldImport.h"
#include "display/radio/RadioStore.h"
#include "display/shell/ui/KestravApp.h"
#include "display/theaters/ObjectiveImport.h"
#include "display/theaters/ui/ObjectiveImportFrm.h"

class KestravProgram {
public:
    // The subsystems are members declared before the application object, so they outlive it.
    explicit KestravProgram(KestravEnvironment environment);
    KestravProgram(const KestravProgram&) = delete;
    KestravProgram& operator=(const KestravProgram&) = delete;

    // Runs the start-up; 0 when the program runs on, else the exit code of the failed start.
    int Start();

    KestravApp& App() { return app_; }
    ShellMap& Map() { return map_; }
    ServerLink& Link() { return link_; }
    AreaModel& Areas() { return areas_; }
    RadioStore& Radio() { return radio_; }
    ObjectiveImportWizard& ObjectiveImport() { return objectiveImport_; }
    AirfieldImport& Airfields() { return airfieldImport_; }
    AreaTools& AreaWindows() { return areaTools_; }
    FramePlaceKeeper& PlaceKeeper() { return placeKeeper_; }

private:
    KestravServices Services();

    // Windows hidden and shown again keep their frames' places (installed on the application).
    FramePlaceKeeper placeKeeper_;
    AreaModel areas_;
    ShellMap map_;
    ServerLink link_;
    AreaFileStore areaFiles_;
    AreaTools areaTools_;
    RadioStore radio_;
    LibraryOutlineSource outlines_;
    ObjectiveImportWizard objectiveImport_;
    AirfieldImport airfieldImport_;
    ImportModeSwitch importModes_;
    KestravApp app_;
};
