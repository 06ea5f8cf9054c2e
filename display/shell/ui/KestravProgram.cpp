#include "display/shell/ui/KestravProgram.h"

#include "display/radio/ui/FreqFrm.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/ui/TheaterTools.h"

#include <QCoreApplication>

KestravServices KestravProgram::Services()
{
    KestravServices services;
    services.Map = &map_;
    services.Link = &link_;
    services.View = &map_;
    services.Areas = &areaTools_;
    services.AreaFiles = &areaFiles_;
    services.Radio = &radio_;
    services.FrequencyFiles = &radio_;
    services.ReloadMiniMap = [this] { map_.ReloadMiniMap(); };
    services.ImportModes = &importModes_;
    return services;
}

KestravProgram::KestravProgram(KestravEnvironment environment)
    : link_(environment.Prompts, environment.Time),
      // The settings are the application object's; the areas file is asked for only once it runs.
      areaFiles_(AreaFilesContext{environment.AppPath, [this] { return app_.Values().Settings.CurrentTheater(); },
                                  environment.Prompts, areas_}),
      areaTools_(AreaToolsContext{environment.Prompts, areas_, areaFiles_, map_}),
      radio_(RadioContext{environment.AppPath, [this] { return app_.Values().Settings.CurrentTheater(); }}),
      objectiveImport_(areas_, outlines_), airfieldImport_(radio_, [this] { map_.DrawMap(false); }),
      importModes_(objectiveImport_, airfieldImport_), app_(environment, Services())
{
    QCoreApplication::instance()->installEventFilter(&placeKeeper_);
    // The link follows the options window's label and automatic-friends options through the values.
    link_.Attach(app_.Context());
    // The objective import's boxes and the hooks its long steps take away.
    objectiveImport_.Attach(app_.Context(), app_);
    airfieldImport_.Attach(app_.Context().Prompts, app_);
    map_.Bind(app_.Context(), &areas_, &radio_.Data.Airfields);
    // The areas window fills its frame; the map draws the area under edit and hands the area editor its
    // clicks.
    areaTools_.Attach(app_.Context());
    map_.Data.Editor = &areaTools_.Preview();
    map_.SetAreaInput(&areaTools_.Session());
    link_.SetMap(&map_);
    // The pointer's bearing and range from the bullseye, and clicks for the bullseye details dialog.
    map_.SetTheaters(app_.Theaters());
    // The tape recorder and player fill the PLAYBACK tool window once its frame is made.
    link_.AttachTapes(*app_.Theaters());
    // The frequencies window tunes the voice client found in the map's window directory, the one that
    // also takes the push-to-talk keys.
    radio_.SetVoiceClient(
        IvcWindowLink([this] { return &map_.VoiceDirectory(); }, [this] { return app_.Values().IvcWindowName; }));
    // The frequencies window fills its frame; the frame owns it.
    app_.WhenToolWindowMade(FrequenciesToolWindow.Id, [this](ToolWindow& window) {
        new FreqFrm(window, FreqFrmContext{app_.Context(), radio_, app_.DefaultFreqs(), [this] { map_.DrawMap(false); },
                                           [this] {
                                               if (TheaterTools* theaters = app_.Theaters()) {
                                                   theaters->ShowImportWizard(ImportModeAirfields);
                                               }
                                           },
                                           [this] { return app_.DetectBmsInstall(); }, app_.SimFiles()});
    });
}

int KestravProgram::Start()
{
    return app_.Start();
}
