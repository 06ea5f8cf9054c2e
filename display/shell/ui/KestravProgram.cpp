#include "display/shell/ui/KestravProgram.h"

#include "display/theaters/ui/TheaterTools.h"

KestravServices KestravProgram::Services(ShellMap& map, ServerLink& link)
{
    KestravServices services;
    services.Map = &map;
    services.Link = &link;
    services.View = &map;
    services.ReloadMiniMap = [&map] { map.ReloadMiniMap(); };
    return services;
}

KestravProgram::KestravProgram(KestravEnvironment environment)
    : link_(environment.Prompts, environment.Time), app_(environment, Services(map_, link_))
{
    link_.Attach(app_, environment.AppPath);
    map_.Bind(app_);
    link_.SetMap(&map_);
    // The pointer's bearing and range from the bullseye, and clicks for the bullseye details dialog.
    map_.SetTheaters(app_.Theaters());
    // The label and automatic-friends options act on the link's plots.
    map_.SetLinkOptions([this](bool on) { link_.SetAllLabelsVisible(on); },
                        [this](bool on) { link_.SetAutoFriends(on); });
}

int KestravProgram::Start()
{
    if (const int failed = app_.Start(); failed != 0) {
        return failed;
    }
    link_.AttachTapes(*app_.Theaters());
    return 0;
}
