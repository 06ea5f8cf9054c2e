#include "display/shell/ui/KestravApp.h"

#include "appkit/AboutFrm.h"
#include "appkit/ApplicationQuit.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/Prompter.h"
#include "appkit/SingleInstance.h"
#include "appkit/TextConvert.h"
#include "appkit/UpdateLinks.h"
#include "appkit/UrlOpener.h"
#include "appkit/WindowIcons.h"
#include "appkit/WindowPlace.h"
#include "common/FileUtil.h"
#include "common/SaveGate.h"
#include "common/TextUtil.h"
#include "display/base/FileFaults.h"
#include "display/base/PictureLoader.h"
#include "display/base/TheaterFiles.h"
#include "display/link/FriendlyNames.h"
#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"
#include "display/shell/ShellRules.h"
#include "display/theaters/ui/ImportWizardFrm.h"
#include "display/theaters/ui/TheaterImportFrm.h"
#include "display/theaters/ui/TheaterTools.h"
#include "platform/RegisteredWindow.h"
#include "platform/sys/WineRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr int Twips = 15;

// The frames in the order they are made and placed; each subsystem declares its own.
constexpr ToolWindowInfo ToolWindows[] = {
    BullseyeToolWindow, CursorToolWindow,   OptionsToolWindow, ClientsToolWindow,
    AreasToolWindow,    PlaybackToolWindow, MiniMapToolWindow, FrequenciesToolWindow,
};

// The order of the transparency and position resets.
constexpr ToolWindowId ResetOrder[] = {ToolWindowId::Clients, ToolWindowId::View,  ToolWindowId::Bull,
                                       ToolWindowId::Cursor,  ToolWindowId::Areas, ToolWindowId::Rec,
                                       ToolWindowId::MiniMap, ToolWindowId::Freq};

// The room left for a window manager's title bar above the main window's menu bar while the window
// manager has not framed the window yet, and the gap between tool windows placed by default.
constexpr int TitleBarAllowance = 32;
constexpr int DefaultGap = 8;

// The first place, from the top down and then from the left, where a window of this size lies inside
// area and at least gap pixels from every rectangle taken; nullopt when there is none. The places tried
// are the area's edges and the right and bottom edges of what is taken.
std::optional<QPoint> FreePlace(QSize size, const QRect& area, const std::vector<QRect>& taken, int gap)
{
    std::vector<int> xs{area.left()};
    std::vector<int> ys{area.top()};
    for (const QRect& r : taken) {
        xs.push_back(r.right() + 1 + gap);
        ys.push_back(r.bottom() + 1 + gap);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (const int y : ys) {
        for (const int x : xs) {
            const QRect candidate(QPoint(x, y), size);
            if (!area.contains(candidate)) {
                continue;
            }
            const QRect apart = candidate.adjusted(-gap + 1, -gap + 1, gap - 1, gap - 1);
            if (std::none_of(taken.begin(), taken.end(), [&](const QRect& r) { return r.intersects(apart); })) {
                return candidate.topLeft();
            }
        }
    }
    return std::nullopt;
}

// The order of "Show All" and "Hide All".
constexpr ToolWindowId ShowAllOrder[] = {ToolWindowId::Areas,  ToolWindowId::Bull,    ToolWindowId::Clients,
                                         ToolWindowId::Cursor, ToolWindowId::MiniMap, ToolWindowId::View,
                                         ToolWindowId::Rec,    ToolWindowId::Freq};

struct TwinCommand {
    const char* Name;
    ToolWindowId Window;
};
constexpr TwinCommand Twins[] = {
    {"mnuFClients", ToolWindowId::Clients}, {"mnuFOptions", ToolWindowId::View},
    {"mnuFBullseye", ToolWindowId::Bull},   {"mnuFCursor", ToolWindowId::Cursor},
    {"mnuFAreas", ToolWindowId::Areas},     {"mnuFRec", ToolWindowId::Rec},
    {"mnuFMiniMap", ToolWindowId::MiniMap}, {"mnuFrequencies", ToolWindowId::Freq},
};

int Px(std::int64_t twips)
{
    return static_cast<int>(twips / Twips);
}

// Why the current theater has no picture to load: its settings file is missing, names none, or does not
// read cleanly.
std::string NoPictureDetail(const std::filesystem::path& appPath, const TheaterRecord& theater,
                            const std::vector<FileFault>& damaged)
{
    const auto ini = TheaterFiles(appPath, theater).IniPath();
    if (!ini) {
        return "In \"" + FromFsPath(appPath / MainSettingsFileName) + "\", the theater settings file name \"" +
               theater.IniFile + "\" is not a plain file name";
    }
    const std::string file = "The theater settings file \"" + FromFsPath(*ini) + "\"";
    std::error_code ec;
    if (!std::filesystem::exists(*ini, ec)) {
        return file + " does not exist, so the theater has no map picture";
    }
    std::string detail = file + " names no map picture that can be opened ([MAP] PIC \"" + theater.Picture + "\")";
    for (const FileFault& fault : damaged) {
        if (fault.File == *ini) {
            detail += "; it does not read cleanly: " + fault.What;
        }
    }
    return detail;
}

} // namespace

KestravApp::KestravApp(KestravEnvironment environment, KestravServices services)
    : env_(environment), services_(services),
      end_([this](QWidget* w) { return KeptToTheEnd(w); }, [this] { RunEnd(); }),
      debug_(environment.AppPath, [this] { return LogTime(); })
{
    if (services_.Map == nullptr) {
        ownMap_ = std::make_unique<MapServices>();
        services_.Map = ownMap_.get();
    }
    if (services_.View == nullptr) {
        ownView_ = std::make_unique<MapView>(std::make_unique<PainterSurface>(1, 1));
        services_.View = ownView_.get();
    }
    // A box shows over the picture of the work done before it.
    windows_.SetOnModalOpening([view = services_.View] { view->FlushRedraw(); });
    // A dialog that only sets the flag (the channel choice at a connection) leaves the tool windows where they
    // are, and the restore that comes with the program's activation does nothing while it or any other box or
    // dialog is up: once the last of them has closed, the tool windows come back as their toggles say when the
    // program is in front.
    windows_.SetOnActivationDue([this] {
        if (main_ != nullptr && !main_->isMinimized() && QGuiApplication::applicationState() == Qt::ApplicationActive) {
            ActivationChanged(true);
        }
    });
    // Boxes, dialogs and the long steps reach the program's end through the modal bracket's host.
    windows_.SetEnd(&end_);
    if (services_.AreaFiles == nullptr) {
        ownAreaFiles_ = std::make_unique<AreasStore>();
        services_.AreaFiles = ownAreaFiles_.get();
    }
    if (services_.FrequencyFiles == nullptr) {
        ownFrequencyFiles_ = std::make_unique<FrequenciesStore>();
        services_.FrequencyFiles = ownFrequencyFiles_.get();
    }
    if (services_.Theaters == nullptr) {
        MakeTheaterTools();
    }
    if (services_.Link == nullptr) {
        ownLink_ = std::make_unique<LinkServices>();
        services_.Link = ownLink_.get();
    }
    if (services_.Areas == nullptr) {
        ownAreas_ = std::make_unique<AreaServices>();
        services_.Areas = ownAreas_.get();
    }
    if (services_.Radio == nullptr) {
        ownRadio_ = std::make_unique<RadioServices>();
        services_.Radio = ownRadio_.get();
    }
}

KestravApp::~KestravApp()
{
    env_.Prompts.SetModalHost(nullptr);
    services_.Map->DetachShell();
}

DisplayContext KestravApp::Context()
{
    return DisplayContext{env_.AppPath, env_.Prompts, windows_, *this, *this, *this, *this};
}

void KestravApp::NotifyValueChanged(ValueChange change)
{
    for (const auto& listener : valueListeners_) {
        listener(change);
    }
}

void KestravApp::AddValueListener(std::function<void(ValueChange)> listener)
{
    valueListeners_.push_back(std::move(listener));
}

void KestravApp::WhenToolWindowMade(ToolWindowId window, std::function<void(ToolWindow&)> fill)
{
    if (ToolWindow* tool = Tool(window)) {
        fill(*tool);
    } else {
        toolFills_.emplace_back(window, std::move(fill));
    }
}

void KestravApp::MakeTheaterTools()
{
    // The simulator runs under Wine: its keys and the folders of its drives are those of the Wine prefix.
    const std::filesystem::path prefix = WinePrefixFolder();
    registry_ = std::make_unique<WineRegistryStore>(
        prefix, [](const std::string& line) { std::fprintf(stderr, "kestrav: %s\n", line.c_str()); });
    simFiles_ = SimPaths(prefix);
    theaterTools_ =
        std::make_unique<TheaterTools>(TheaterContext{env_.AppPath, values_.Settings, env_.Prompts, *services_.View,
                                                      *this, *services_.AreaFiles, *services_.FrequencyFiles, *this});
    TheaterTools& tools = *theaterTools_;
    auto theaterAdded = [&tools] {
        tools.ReloadNameMenu();
        tools.Theaters().RefreshGrid(0);
    };
    importWizard_ = std::make_unique<ImportWizard>(ImportWizardContext{env_.AppPath, values_.Settings, env_.Prompts,
                                                                       *registry_, simFiles_, installs_, theaterAdded,
                                                                       services_.ImportModes, this});
    tools.SetImportWizard([this](int importMode) { importWizard_->Show(static_cast<std::int16_t>(importMode)); });
    services_.Theaters = theaterTools_.get();
}

SimInstall KestravApp::DetectBmsInstall()
{
    if (registry_ != nullptr) {
        DetectSimInstalls(installs_, *registry_, simFiles_, [this](const std::string& title, const std::string& text) {
            env_.Prompts.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Critical, ToQString(title));
        });
    }
    return installs_.BmsInstall;
}

int KestravApp::FailStart(const std::string& step, int exitCode, const std::string& detail)
{
    if (!detail.empty()) {
        std::fprintf(stderr, "kestrav: %s\n", detail.c_str());
    }
    // The box names the file that could not be read and why, so that the user knows which one to check.
    env_.Prompts.Message(ToQString(StartupErrorText(step, detail)), MsgButtons::Ok, MsgIcon::Critical, "Error");
    return exitCode;
}

int KestravApp::Start()
{
    // A quit asked for during the start (its boxes let events run) ends the program once the start is over.
    const ApplicationEnd::Hold starting = end_.HoldStep();
    windows_.SetModalDialogOpen(false);
    env_.Prompts.SetModalHost(&windows_);

    // One display per program folder: a second one would save its own view of every file over what the
    // first saves. It is told and ends before it reads, writes or takes anything (the keys of the
    // keyboard hook included); the lock of a display that was killed is taken over. A lock that no running
    // display holds and that cannot be taken over is named with its holder. Where no lock can be made (a
    // folder that cannot be written, a full disk), the display runs without one and takes it before it saves;
    // once another display has taken it, it saves nothing into the folder: each save says so where it tells
    // its other failures, and the end tells what it could not save. Another display may also have run and ended
    // while this one ran without the lock (this one stopped meanwhile): the gate then refuses the save of each
    // file that is not as this display last saw it.
    instance_ = std::make_unique<SingleInstance>(env_.AppPath, QStringLiteral("Kestrav"));
    switch (AcquireOrTell(*instance_, env_.Prompts, ToQString(AlreadyRunningText(FromFsPath(env_.AppPath))),
                          QString::fromStdString(MainCaption()), MsgIcon::Information)) {
    case InstanceStart::Run:
        break;
    case InstanceStart::AlreadyRunning:
        // Ends at once with 0, as the server's second start does: nothing was loaded, so nothing is saved.
        finished_ = true;
        return 0;
    case InstanceStart::Blocked:
        finished_ = true;
        return ExitLockBlocked;
    }
    saveGate_ = std::make_unique<SaveGate>(
        env_.AppPath, [this] { return instance_->MaySave(); },
        instance_->Held() ? std::string() : std::string("Kestrav"));
    // What saves cut off by a kill left beside the files is removed: no other display saves here. Without the
    // lock another display may be saving here now.
    if (instance_->Held()) {
        RemoveDisplaySaveLeftovers(env_.AppPath);
    }
    services_.Map->InstallKeyboardHook();

    Result<UpdateLinks> links = ReadUpdateLinks(env_.AppPath / "update.txt");
    if (!links) {
        return FailStart("Main", ExitMainError, links.Error());
    }
    docsUrl_ = links->DocsUrl;
    mailAddress_ = links->MailAddress;
    autoUpdate_ = ReadAutoUpdate(env_.AppPath / "common.ini");

    SettingsLoad loaded = LoadSettings(env_.AppPath);
    if (loaded.What == SettingsLoad::Outcome::NoTheaters) {
        env_.Prompts.Message(NoTheatersText, MsgButtons::Ok, MsgIcon::None, QString::fromStdString(NoTheatersTitle()));
        return ExitNoTheaters;
    }
    if (loaded.What == SettingsLoad::Outcome::Failed) {
        return FailStart("LoadSavedVars", ExitSettingsError, loaded.Detail);
    }
    values_ = std::move(loaded.Values);

    Result<OneBasedList<std::string>> friends = LoadFriendlyNames(env_.AppPath);
    if (!friends) {
        return FailStart("LoadFriendsDef", ExitFriendsError, friends.Error());
    }
    friendlyNames_ = std::move(friends.Value());
    Result<DefaultFrequencies> frequencies = LoadDefaultFrequencies(env_.AppPath);
    if (!frequencies) {
        return FailStart("Main", ExitMainError, frequencies.Error());
    }
    defaultFrequencies_ = std::move(frequencies.Value());

    if (values_.DebugLogEnabled) {
        if (Status s = debug_.OpenLog(); !s) {
            return FailStart("Main", ExitMainError, s.Error());
        }
    }

    const TheaterRecord* theater = values_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return FailStart("Main", ExitMainError,
                         "In \"" + FromFsPath(env_.AppPath / MainSettingsFileName) +
                             "\", [MAPS] CURRENTMAP names no installed theater");
    }
    const auto picturePath = TheaterFiles(env_.AppPath, *theater).PicturePath();
    if (!picturePath) {
        return FailStart("Main", ExitMainError, NoPictureDetail(env_.AppPath, *theater, loaded.Damaged));
    }
    Result<QImage> picture = LoadPicture(*picturePath);
    if (!picture) {
        return FailStart("Main", ExitMainError, picture.Error());
    }
    mapPicture_ = std::move(picture.Value());

    suspendDrawing_ = true;
    starting_ = true;
    KeepDamagedSettings(loaded.Damaged);
    CreateWindows();
    PlaceToolWindows();
    services_.Map->FillOptionsWindow();
    suspendDrawing_ = false;

    // The frequencies window's check boxes follow the radio data before it is first seen. The trees take
    // check states while hidden, so a window saved hidden is not shown for this (it flashed on the screen).
    services_.Radio->ShowStartTab();
    services_.Radio->UpdateTreeviewCheckBoxes();
    services_.Map->ChangeRes(1.0, false);
    starting_ = false;
    ran_ = true;
    return 0;
}

void KestravApp::KeepDamagedSettings(const std::vector<FileFault>& damaged)
{
    std::string told;
    for (const FileFault& fault : damaged) {
        const KeptFault kept = KeepDamagedFile(fault);
        if (!kept.Copied) {
            notSavedOver_.push_back(fault.File);
        }
        told += (told.empty() ? "" : "\n\n") + kept.Text;
    }
    if (!told.empty()) {
        env_.Prompts.Message(ToQString(told), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}

void KestravApp::CreateWindows()
{
    main_ = std::make_unique<MainWindow>(*this);
    SetWindowIcons(main_.get(), "DEF", false);
    main_->setWindowTitle(QString::fromStdString(MainCaption()));
    main_->SetCommandChecked("mnuAutoUpdate", autoUpdate_);
    for (const ToolWindowInfo& info : ToolWindows) {
        auto tool = std::make_unique<ToolWindow>(info.Name, info.Title, info.Layout, values_.Settings.State(info.Id));
        const ToolWindowId id = info.Id;
        tool->SetOnClose([this, id] { main_->SetToggle(id, false); });
        tool->SetOnDragged([this] {
            for (const auto& t : tools_) {
                t->update();
            }
        });
        SetFormTopMost(tool.get());
        tools_[static_cast<std::size_t>(id)] = std::move(tool);
    }
    // The subsystems fill their frames before the frames are placed or shown; each frame then grows
    // where its controls need more room than its design gives them.
    for (auto& [id, fill] : std::exchange(toolFills_, {})) {
        fill(*Tool(id));
    }
    MapFormLoad();
    // After the load, which gives the clients window its panel.
    for (const auto& tool : tools_) {
        tool->FitContent();
    }
    // The main window opens in the middle of the screen's free area, where a window manager would put
    // it too; the tool windows' first places are taken from it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = main_->frameGeometry().size();
        PlaceFrame(*main_, QPoint(area.x() + std::max(0, (area.width() - size.width()) / 2),
                                  area.y() + std::max(0, (area.height() - size.height()) / 2)));
    }
    main_->show();
    if (env_.RegisterWindow) {
        auto registered = RegisteredWindow::Create(MainCaption(), "KestravMain");
        if (registered) {
            registration_ = std::move(registered.Value());
            registration_->SetHandler([this, told = false](const WindowMessage& message) mutable {
                if (message.Kind == WindowMessageKind::Close) {
                    // Another program (the updater) closes the display; its error output says who, once (the
                    // updater asks again while the display is still there).
                    if (!std::exchange(told, true)) {
                        std::fprintf(stderr, "%s\n",
                                     ClosedByLine("kestrav", message, env_.AppPath / UpdaterProgramName).c_str());
                        std::fflush(stderr);
                    }
                    end_.Request(QuitFrom::Outside);
                }
            });
            // Programs find the display by the title it shows (the link adds its channel): the
            // registration follows every change of the caption.
            connect(main_.get(), &QWidget::windowTitleChanged, registration_.get(), [this](const QString& title) {
                if (Status s = registration_->SetText(0, FromQString(title)); !s) {
                    std::fprintf(stderr, "kestrav: the window's new title cannot be registered: %s\n",
                                 s.Error().c_str());
                }
            });
        } else {
            std::fprintf(stderr, "kestrav: the window cannot be registered: %s\n", registered.Error().c_str());
        }
    }
    // Started once the window can be found, so that the updater can close the program.
    if (autoUpdate_) {
        UpdaterLaunch(env_.Launcher, env_.AppPath);
    }
}

void KestravApp::MapFormLoad()
{
    std::error_code ec;
    std::filesystem::create_directories(env_.AppPath / "TAPES", ec);
    services_.Theaters->ReloadNameMenu();
    services_.Theaters->ResetTheaterData();
    main_->SetStatusLight(StatusLight::Conn, 1);
    main_->SetStatusLight(StatusLight::Rec, 3);
    main_->SetStatusLight(StatusLight::UHF, 1);
    main_->SetStatusLight(StatusLight::VHF, 3);
    main_->SetStatusLight(StatusLight::Guard, 9);
    services_.Link->LoadConnectionMenus();
}

Status KestravApp::LoadMapPicture()
{
    const TheaterRecord* theater = values_.Settings.CurrentTheater();
    const auto path = theater != nullptr ? TheaterFiles(env_.AppPath, *theater).PicturePath() : std::nullopt;
    Result<QImage> picture =
        path ? LoadPicture(*path) : Result<QImage>::Fail("The theater's picture name is not a plain file name.");
    if (!picture) {
        mapPicture_ = QImage();
        return Status::Fail(picture.Error());
    }
    mapPicture_ = std::move(picture.Value());
    return {};
}

void KestravApp::LoadViewShortcuts()
{
    const TheaterRecord* theater = values_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    const auto presets = TheaterFiles(env_.AppPath, *theater).ViewShortPath();
    if (!presets) {
        viewShortcuts_ = DefaultViewShortcuts(theater->Size);
        return;
    }
    std::erase(notSavedOver_, *presets);
    const ViewShortcutsRead read = ReadViewShortcuts(*presets, theater->Size);
    viewShortcuts_ = read.Presets;
    std::string told;
    if (!read.Error.empty()) {
        notSavedOver_.push_back(*presets);
        told = "The theater's view presets cannot be read: " + read.Error +
               ".\nThe views start from the defaults; the file is kept as it is, and the views are not saved.";
    } else if (!read.Fault.empty()) {
        KeptFault kept = KeepDamagedFile({*presets, read.Fault});
        if (!kept.Copied) {
            notSavedOver_.push_back(*presets);
        }
        told = std::move(kept.Text);
    }
    if (!told.empty()) {
        env_.Prompts.Message(ToQString(told), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}

void KestravApp::LoadTheaterElevation()
{
    const TheaterRecord* theater = values_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    const auto elevation = TheaterFiles(env_.AppPath, *theater).ElevationPath();
    elevations_ = elevation ? ElevationGrid::Load(*elevation, theater->Size) : ElevationGrid();
}

void KestravApp::ReloadMiniMap()
{
    if (services_.ReloadMiniMap) {
        services_.ReloadMiniMap();
    }
}

Status KestravApp::SaveSettings()
{
    std::string errors;
    if (Status s = ::SaveSettings(env_.AppPath, values_, notSavedOver_); !s) {
        errors = s.Error();
    }
    if (const TheaterRecord* theater = values_.Settings.CurrentTheater()) {
        const auto presets = TheaterFiles(env_.AppPath, *theater).ViewShortPath();
        if (presets && std::find(notSavedOver_.begin(), notSavedOver_.end(), *presets) == notSavedOver_.end()) {
            if (Status s = SaveViewShortcuts(*presets, viewShortcuts_); !s) {
                errors += (errors.empty() ? "" : "\n") + s.Error();
            }
        }
    }
    return errors.empty() ? Status() : Status::Fail(errors);
}

void KestravApp::PlaceToolWindows()
{
    // Each window opens at its saved place, pulled on the screen only where it lies off it; the main
    // window's own place plays no part, since a user may keep a window anywhere (over the menus of a
    // main window that stood elsewhere when the place was made). A window without a saved place (a first
    // start leaves every place at 0, 0, on the main window's title and menu bar) takes the first free
    // place under the menu bar and above the bottom bar, clear of the others; where none is left, the
    // first free place above the screen's bottom. None of this is a place the user made: the states keep
    // what was saved, and only a move by the user writes a new place.
    const QRect mainFrame = main_->frameGeometry();
    const int titleBar = std::max(main_->geometry().top() - mainFrame.top(), TitleBarAllowance);
    const int insideTop = mainFrame.top() + titleBar;
    const QRect screen =
        QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry() : mainFrame;
    const int top = insideTop + main_->menuBar()->geometry().bottom() + 1 + DefaultGap;
    const int barTop = insideTop + main_->Picture1->mapTo(main_.get(), QPoint(0, 0)).y();
    const QRect aboveBar(QPoint(mainFrame.left() + DefaultGap, top),
                         QPoint(screen.right() - DefaultGap, std::max(barTop - DefaultGap, top)));
    const QRect aboveBottom(aboveBar.topLeft(), QPoint(aboveBar.right(), screen.bottom() - DefaultGap));
    std::array<QPoint, ToolWindowCount> places;
    std::vector<QRect> taken;
    std::vector<ToolWindowId> unplaced;
    // The windows that show first, then those that are hidden until their toggle is pressed.
    for (const bool hidden : {false, true}) {
        for (const ToolWindowId id : ResetOrder) {
            const ToolWindowState& state = values_.Settings.State(id);
            if (state.Hidden != hidden) {
                continue;
            }
            const QSize size(Tool(id)->width(), Tool(id)->FullHeightPixels());
            const QPoint saved(Px(state.X), Px(state.Y));
            places[static_cast<std::size_t>(id)] = saved;
            if (state.X == 0 && state.Y == 0) {
                unplaced.push_back(id);
            } else {
                // Where the window shows: its saved place, pulled on the screen.
                taken.emplace_back(OnScreen(saved, size), size);
            }
        }
    }
    for (const ToolWindowId id : unplaced) {
        const QSize size(Tool(id)->width(), Tool(id)->FullHeightPixels());
        std::optional<QPoint> place = FreePlace(size, aboveBar, taken, DefaultGap);
        if (!place) {
            place = FreePlace(size, aboveBottom, taken, DefaultGap);
        }
        places[static_cast<std::size_t>(id)] = place.value_or(aboveBar.topLeft());
        taken.emplace_back(places[static_cast<std::size_t>(id)], size);
    }
    for (const ToolWindowInfo& info : ToolWindows) {
        ToolWindow* tool = Tool(info.Id);
        const ToolWindowState& state = values_.Settings.State(info.Id);
        PlaceFrame(*tool, places[static_cast<std::size_t>(info.Id)]);
        if (state.Minimized) {
            tool->MinFrm();
        } else {
            tool->MaxFrm();
        }
        main_->SetToggle(info.Id, !state.Hidden);
    }
}

void KestravApp::ToggleChanged(ToolWindowId window, bool shown)
{
    ToolWindow* tool = Tool(window);
    ToolWindowState& state = values_.Settings.State(window);
    if (shown) {
        tool->show();
        SetFormTopMost(tool);
        state.Hidden = false;
    } else {
        tool->hide();
        state.Hidden = true;
    }
}

void KestravApp::UnhookWindows()
{
    if (hooked_) {
        hooked_ = false;
        services_.Map->RemoveKeyboardHook();
    }
}

void KestravApp::HookWindows()
{
    if (!hooked_) {
        hooked_ = true;
        services_.Map->InstallKeyboardHook();
    }
}

void KestravApp::ActivationChanged(bool active)
{
    // Not while the windows are being set up: the frequencies window is shown for a moment then, and a
    // record taken meanwhile would bring it back later although it was saved hidden.
    if (main_ == nullptr || finished_ || starting_ || !hooked_) {
        return;
    }
    // While a box or dialog is up the tool windows stay away: the last of them to close brings them back.
    windows_.HideRestoreToolWindows(active);
    if (active) {
        // A tool window whose toggle was cleared while the others were away stays hidden.
        for (const ToolWindowInfo& info : ToolWindows) {
            if (values_.Settings.State(info.Id).Hidden) {
                Tool(info.Id)->hide();
            }
        }
    }
}

void KestravApp::ResetTransparency(int percent)
{
    const int alpha = AlphaForPercent(percent);
    for (ToolWindowId id : ResetOrder) {
        Tool(id)->SetTransparency(alpha);
    }
}

void KestravApp::ResetFloatingPositions()
{
    const QPoint origin = main_->frameGeometry().topLeft();
    const std::int64_t left = static_cast<std::int64_t>(origin.x()) * Twips + 240;
    std::int64_t top = static_cast<std::int64_t>(origin.y()) * Twips + 900;
    for (ToolWindowId id : ResetOrder) {
        ToolWindow* tool = Tool(id);
        tool->MinFrm();
        tool->move(Px(left), Px(top));
        ToolWindowState& state = values_.Settings.State(id);
        state.X = static_cast<std::int32_t>(left);
        state.Y = static_cast<std::int32_t>(top);
        state.Minimized = !tool->IsMaximized();
        top += static_cast<std::int64_t>(tool->height()) * Twips;
    }
}

void KestravApp::SetDebugDump(bool on)
{
    if (!on) {
        debug_.EndDump();
        return;
    }
    if (Status s = debug_.StartDump(); !s) {
        env_.Prompts.Message(ToQString(s.Error()), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}

void KestravApp::ShowModal(QDialog& dialog)
{
    ModalScope bracket(&windows_, ModalBracket::HideAndFlag);
    dialog.exec();
}

void KestravApp::RunCommand(const QString& name)
{
    MainWindow& m = *main_;
    if (name == "mnuExit") {
        Exit();
    } else if (name == "mnuConnCustom") {
        services_.Link->ShowConnectDialog();
    } else if (name == "mnuConnPort") {
        services_.Link->ShowConnectionPortDialog();
    } else if (name == "mnuDisconnect") {
        services_.Link->Disconnect();
    } else if (name == "mnuPhonebookEdit") {
        services_.Link->EditPhonebook();
    } else if (name == "mnuAbout") {
        AboutTexts texts;
        texts.Title = QString::fromStdString(MainCaption());
        texts.Description = "Member of Halvern.\r\nDisplays airplanes from a Falcon 4 session.";
        texts.MakerLine = "Made by the Halvern team.";
        texts.MailAddress = ToQString(mailAddress_);
        AboutFrm about(texts, env_.Urls, main_.get());
        ShowModal(about);
    } else if (name == "mnuModifyTheater") {
        services_.Theaters->ShowModifyTheaters();
    } else if (name == "mnuModifyBullseyes") {
        services_.Theaters->ShowModifyBullseyes();
    } else if (name == "mnuStartRec") {
        services_.Link->RecordingStart();
    } else if (name == "mnuStopRecording") {
        services_.Link->RecordingEnd();
    } else if (name == "mnuSetCenterOfMap") {
        services_.Map->SetCenterOfScreen(false);
    } else if (name == "mnuSetNewBulls") {
        services_.Theaters->CreateBullsAndMakeCurrent();
    } else if (name == "mnuAddnewIconArea") {
        services_.Areas->AddNewIconArea();
    } else if (name == "mnuP3ShowPlot") {
        services_.Link->ShowPlot();
    } else if (name == "mnuP3HidePlot") {
        services_.Link->HidePlot();
    } else if (name == "mnuTuneUHF") {
        services_.Radio->IvcSetFrequency(1, services_.Radio->SelectedFrequency());
    } else if (name == "mnuTuneVHF") {
        services_.Radio->IvcSetFrequency(2, services_.Radio->SelectedFrequency());
    } else if (name == "mnuImportNewTheater") {
        services_.Theaters->ShowImportWizard(0);
    } else if (name == "mnuImportObjectives") {
        services_.Theaters->ShowImportWizard(1);
    } else if (name == "mnuGetBullseyFromTac") {
        services_.Theaters->GetBullseyeFromCampaign();
    } else if (name == "mnuImportAreas") {
        services_.Areas->ImportAreas();
    } else if (name == "mnuExportSelectedAreas") {
        services_.Areas->ExportVisibleAreas();
    } else if (name == "mnuImportFalconINI") {
        services_.Areas->ImportFalconIni();
    } else if (name == "mnuOnlineDocs") {
        if (!env_.Urls.OpenWeb(ToQString(docsUrl_))) {
            env_.Prompts.Message(WebPageNotOpenedText("the online documents", ToQString(docsUrl_)), MsgButtons::Ok,
                                 MsgIcon::Exclamation, "Online Documents");
        }
    } else if (name == "mnuAutoUpdate") {
        const bool was = autoUpdate_;
        const Status saved = FlipAutoUpdate(autoUpdate_, env_.AppPath, env_.Launcher);
        // The tick shows what "common.ini" holds, also while the box below is up.
        m.SetCommandChecked("mnuAutoUpdate", autoUpdate_);
        if (!saved) {
            env_.Prompts.Message(AutoUpdateNotSavedText(saved, was, autoUpdate_), MsgButtons::Ok, MsgIcon::Exclamation,
                                 "Error");
        }
    } else if (name == "mnuResteZoomCenter") {
        services_.Map->ResetZoomAndCenter();
    } else if (name == "mnuShowAll" || name == "mnuHideAll") {
        for (ToolWindowId id : ShowAllOrder) {
            m.SetToggle(id, name == "mnuShowAll");
        }
    } else if (name == "mnuResetFloating") {
        ResetFloatingPositions();
    } else if (name.startsWith("mnuTR")) {
        ResetTransparency(name.mid(5).toInt());
    } else if ((name == "WheelForward" || name == "WheelBackward") && hooked_) {
        services_.Map->SetCenterOfScreen(true);
        if (name == "WheelForward") {
            services_.Map->IncreaseResolution();
        } else {
            services_.Map->DecreaseResolution();
        }
    } else {
        for (const TwinCommand& twin : Twins) {
            if (name == twin.Name) {
                m.SetToggle(twin.Window, m.MenuTwin(twin.Window)->isChecked());
            }
        }
    }
}

void KestravApp::RunArrayCommand(MenuArray array, int n)
{
    switch (array) {
    case MenuArray::ConnList:
        services_.Link->ConnectTo(static_cast<std::size_t>(n));
        break;
    case MenuArray::Theatername:
        SwitchTheater(n);
        break;
    case MenuArray::BullseyesName:
        services_.Theaters->MakeBullseyeCurrent(n);
        break;
    }
}

void KestravApp::ShowSavingMessage()
{
    if (savingMessage_ == nullptr) {
        savingMessage_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        savingMessage_->setObjectName("frmSavingMessage");
        savingMessage_->setWindowTitle(QString::fromStdString(MainCaption()));
        auto* layout = new QVBoxLayout(savingMessage_.get());
        auto* label = new QLabel("Saving Theater Data... Please Wait", savingMessage_.get());
        label->setObjectName("lblSavingTheater");
        label->setFont(QFont("Verdana", 10));
        layout->addWidget(label);
    }
    savingMessage_->show();
    SetFormTopMost(savingMessage_.get());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void KestravApp::HideSavingMessage()
{
    if (savingMessage_ != nullptr) {
        savingMessage_->hide();
    }
}

bool KestravApp::SaveAll()
{
    std::string errors;
    auto note = [&errors](const Status& s) {
        if (!s) {
            errors += (errors.empty() ? "" : "\n") + s.Error();
        }
    };
    // A display that ran without its lock saves nothing once another has taken it: the save gate would refuse
    // each file; asked once here, the end says in one line why, and that the areas, the frequencies and the
    // settings were not saved.
    if (Status may = instance_->MaySave(); !may) {
        note(Status::Fail(may.Error() + "; not saved: the areas, the frequencies and the settings."));
    } else {
        note(services_.Areas->SaveAreasFile());
        note(services_.Radio->SaveTheaterFrequencies());
        note(SaveSettings());
    }
    if (errors.empty()) {
        return true;
    }
    const std::string told = "Some data could not be saved; the previous files were kept.\n" + errors;
    // Also where it stays after the box: the end's box may be answered at once, nobody being there.
    std::fprintf(stderr, "kestrav: %s\n", told.c_str());
    std::fflush(stderr);
    for (const std::string_view line : SplitLines(told)) {
        debug_.LogLine(LogTime() + " : " + std::string(line));
    }
    env_.Prompts.Message(ToQString(told), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    return false;
}

std::string KestravApp::LogTime() const
{
    const QTime now = env_.Time.Now().time();
    return LogTimeText(now.hour(), now.minute(), now.second());
}

void KestravApp::SwitchTheater(int n)
{
    SettingsRecord& s = values_.Settings;
    if (n < 1 || static_cast<std::size_t>(n) > s.Maps.Count()) {
        return;
    }
    // The click moved the entry's check mark; a switch refused or not saved leaves it on the current theater.
    main_->CheckMenuArrayItem(MenuArray::Theatername, n, n == s.CurrentMap);
    if (!TheaterSwitchAllowed()) {
        return;
    }
    // The saving notice lets events run, and the reload may show boxes: a quit waits for the switch.
    const ApplicationEnd::Hold switching = end_.HoldStep();
    ShowSavingMessage();
    const bool saved = SaveAll();
    HideSavingMessage();
    if (!saved) {
        // The theater being left keeps its data in memory: reloading now would lose what was not saved.
        return;
    }
    main_->CheckMenuArrayItem(MenuArray::Theatername, s.CurrentMap, false);
    main_->CheckMenuArrayItem(MenuArray::Theatername, n, true);
    s.CurrentMap = static_cast<std::int16_t>(n);
    services_.Theaters->ReloadTheater();
    if (theaterTools_ != nullptr) {
        theaterTools_->Theaters().RefreshGrid(0);
    }
}

bool KestravApp::TheaterSwitchAllowed()
{
    // The theater menu stays enabled while a tape is open, and the theater list is not disabled at all:
    // the user learns why nothing changes.
    const char* why = nullptr;
    if (services_.Link->TapeLoaded()) {
        why = "The theater cannot be changed while a tape is open: the tape's plots and bullseye are placed on "
              "this theater's map. Close the tape in PLAYBACK first.";
    } else if (services_.Areas->Editing()) {
        why = "The theater cannot be changed while an area is edited or a group's areas are open. Close the area "
              "editor and the group's window first.";
    } else {
        return true;
    }
    env_.Prompts.Message(why, MsgButtons::Ok, MsgIcon::Information, "Theaters");
    return false;
}

void KestravApp::Exit()
{
    end_.Request();
}

bool KestravApp::KeptToTheEnd(const QWidget* window) const
{
    return window == main_.get() || window == savingMessage_.get() ||
           std::any_of(tools_.begin(), tools_.end(), [window](const auto& tool) { return tool.get() == window; });
}

bool KestravApp::CloseRequested()
{
    if (!finished_) {
        end_.Request();
    }
    // When nothing was under way the end has run and the window closes; else it closes when the end comes.
    return finished_;
}

void KestravApp::RunEnd()
{
    // Every editor and dialog has gone as by its Cancel (ApplicationEnd): what the user had not confirmed
    // is not stored. A start that failed has nothing to save.
    if (main_ != nullptr) {
        debug_.EndDump();
        ShowSavingMessage();
        // An end that could not save everything says so in its exit code too, for whoever ended it.
        exitCode_ = SaveAll() ? 0 : ExitNotSaved;
        mapPicture_ = QImage();
        UnhookWindows();
        // The map form's unload: the log closes after everything is saved, then the link ends.
        debug_.CloseLog();
        services_.Link->MapFormUnload();
        for (auto& tool : tools_) {
            tool->hide();
        }
        HideSavingMessage();
        registration_.reset();
    }
    finished_ = true;
    if (main_ != nullptr) {
        main_->close();
    }
    // Leaves every event loop without asking any window again.
    EndApplication(exitCode_);
}
