/*
 * Puts both sides of a push-to-talk test on one runtime folder: settings are written there, the
 * client process gets the folder through its environment, and the application is built on the same
 * home.
 */
#include "tests/interaction/VoiceClientProgram.h"
#include "tests/support/Waits.h"

#include "tests/display/ProgramFolder.h"

#include <QProcessEnvironment>

VoiceClientProgram::VoiceClientProgram(const char* status, std::int32_t uhfCode, std::unique_ptr<KeyboardGrab> grab)
{
    DisplaySettings settings = SampleProgramSettings();
    settings.Settings.ShortcutCodes[22] = uhfCode;
    WriteProgramFolder(Home, settings, "0");
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(Home.RuntimeDir().string()));
    Client.setProcessEnvironment(env);
    QStringList arguments{"--log", QString::fromStdString(Log.string())};
    if (status != nullptr) {
        arguments << "--status" << status;
    }
    Client.start(FAKE_VOICECLIENT, arguments);
    Map.SetKeyboardGrab(std::move(grab));
    Map.SetWindowDirectory(std::make_unique<FileWindowDirectory>(Home.RuntimeDir()));
    KestravServices services;
    services.Map = &Map;
    App =
        std::make_unique<KestravApp>(KestravEnvironment{Home.Path(), Prompts, Launcher, Urls, Clock, false}, services);
    // Binding needs the application's context, so it has to follow construction, although the
    // services already carry the map's address.
    Map.Bind(App->Context());
}

VoiceClientProgram::~VoiceClientProgram()
{
    // The application ends while the client still runs, so the key-up of a held transmitter has a
    // window to go to.
    if (App->Main() != nullptr) {
        App->Exit();
    }
    const WindowHandle window = Directory.FindWindow("IVC Client");
    if (!window.IsNull()) {
        Directory.Close(window);
    }
    // A client that outlasts the wait is killed and reaped, so no process stays behind.
    if (!Client.waitForFinished(HangMs())) {
        Client.kill();
        Client.waitForFinished(HangMs());
    }
}

bool VoiceClientProgram::Ready()
{
    return Client.waitForStarted(HangMs()) && Client.waitForReadyRead(HangMs()) &&
           Client.readLine().trimmed() == "ready";
}
