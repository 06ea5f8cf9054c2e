/*
 * Puts the server together from one environment and connects its parts by references and by
 * callbacks that capture this. The members are built in the order the header declares them, so
 * each can use those before it: the channel exists before the application, and the install list
 * and catalog before the validation windows. The constructor only wires; Start runs the
 * application and then shows the window.
 */
#include "server/validation/ui/DunmarleProgram.h"

#include "appkit/TextConvert.h"

#include <QCoreApplication>

#include <cstdio>

DunmarleProgram::DunmarleProgram(DunmarleEnvironment environment)
    : env_(environment), app_(env_.ServerPath, env_.Prompts, env_.Launcher, env_.Time, validator_),
      window_(app_, env_.Prompts, env_.Urls, env_.Pings),
      services_(app_, env_.Prompts, [this] { window_.UpdateDisplay(); }),
      registry_(WinePrefixFolder(),
                [](const std::string& line) { std::fprintf(stderr, "dunmarle: %s\n", line.c_str()); }),
      simFiles_(registry_.Prefix()),
      catalog_(app_.Setups(), app_.SetupStorePath(), [this] { return app_.SaveServerSettings(); }),
      validation_(ValidationWindowsContext{catalog_, validator_, env_.Prompts, env_.Time, installs_,
                                           [this] { DetectInstalls(); }, simFiles_, checksums_,
                                           [this](const std::string& text) { app_.TellNotSaved(text); }},
                  window_)
{
    // The Qt application object must exist before this constructor runs, as instance() is null
    // without one.
    QCoreApplication::instance()->installEventFilter(&placeKeeper_);
    env_.Prompts.SetModalHost(&modalHost_);
    // Boxes, dialogs and the setup editor's calculation reach the server's end through the host.
    modalHost_.SetEnd(&window_.End());
    AttachValidatorChannel(validator_, app_, services_);
    // Warnings of the start-up and of a reset are shown while the server goes on serving its peers.
    app_.SetNoticeHandler([this](const ServerNotice& notice) {
        ShowNoticeWithoutLoop(env_.Prompts, FromQString(notice.Title), FromQString(notice.Text), notice.Icon);
    });
}

void DunmarleProgram::DetectInstalls()
{
    // The callback receives the title first, while Message takes the text first, so the two change
    // places here.
    DetectSimInstalls(installs_, registry_, simFiles_, [this](const std::string& title, const std::string& text) {
        env_.Prompts.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Critical, ToQString(title), ModalBracket::None);
    });
}

void DunmarleProgram::Start()
{
    app_.Start();
    window_.UpdateDisplay();
    window_.show();
}
