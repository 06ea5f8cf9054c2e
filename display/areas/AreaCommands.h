// The main window's area commands that work with files: saving the theater's areas, "Export Visible
// Areas", "Import Areas" and "Import Areas from Falcon INI files". Each import reads its whole file before
// it changes anything, so a file that cannot be used leaves the areas as they were.
#pragma once

#include "appkit/Prompter.h"
#include "display/areas/AreaModel.h"
#include "display/areas/AreaServices.h"
#include "display/areas/AreasStore.h"

#include <QString>

struct AreaCommandsContext {
    Prompter& Prompts;
    AreaModel& Areas;
    AreasStore& Files;
};

class AreaCommands : public AreaServices {
public:
    explicit AreaCommands(AreaCommandsContext context) : ctx_(context) {}

    Status SaveAreasFile() override;
    // Appends the groups of an exchange file, with the folders they use, then rebuilds the tree and
    // redraws the map.
    void ImportAreas() override;
    // Writes the visible groups of the visible folders to an exchange file.
    void ExportVisibleAreas() override;
    // Appends a mission file's folder and groups, then rebuilds the tree and the group's list and redraws.
    void ImportFalconIni() override;

private:
    AreaCommandsContext ctx_;
    // The file dialogs open with the name chosen last: export and import share one, the mission import
    // has its own.
    QString exchangeFile_;
    QString missionFile_;
};
