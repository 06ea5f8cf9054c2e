/*
 * Connects the map view to the program's windows, input and push-to-talk keys. Bind stores the
 * display context and registers callbacks through which FillToolWindow builds the content of the
 * tool windows. Attach puts the map widget into the main window, CreateInput lays the input
 * overlay over it, and FillOptionsWindow runs both before it writes the option controls, whose
 * handlers call back into this class. Redraw requests pass through one single-shot timer that
 * limits the frame rate. Parts appear at different times, so most calls test their pointer and do
 * nothing while the part is absent.
 */
#include "display/mapview/ui/ShellMap.h"

#include "appkit/TextConvert.h"
#include "display/mapview/MapServices.h"
#include "display/theaters/TheaterServices.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// Bind registers a callback for each of these. FillToolWindow gives each the transparency handler
// but builds content for only three kinds.
constexpr ToolWindowId AllToolWindows[] = {ToolWindowId::Bull,   ToolWindowId::Freq,   ToolWindowId::Clients,
                                           ToolWindowId::Cursor, ToolWindowId::View,   ToolWindowId::Areas,
                                           ToolWindowId::Rec,    ToolWindowId::MiniMap};

// Anything other than the UHF and VHF actions falls through to the Guard light, so callers must
// pass transmit actions only.
StatusLight TransmitLight(int action)
{
    switch (action) {
    case TransmitUhfAction:
        return StatusLight::UHF;
    case TransmitVhfAction:
        return StatusLight::VHF;
    default:
        return StatusLight::Guard;
    }
}

} // namespace

// The surface must be a PainterSurface: Attach casts it back to that type without a check.
ShellMap::ShellMap() : MapView(std::make_unique<PainterSurface>(1, 1))
{
    // Single shot, because the handler restarts the timer only after it has drawn. When nothing is
    // pending the timer stays stopped and costs nothing.
    frame_.setSingleShot(true);
    QObject::connect(&frame_, &QTimer::timeout, [this] {
        // A frame with nothing to draw ends the wait: the next request draws at the end of its pass.
        if (RedrawPending()) {
            // Drawing comes before the restart. A request raised while drawing would start the
            // timer at 0 ms; the start below replaces that with the full frame interval.
            FlushRedraw();
            frame_.start(FrameIntervalMs());
        }
    });
}

// The order matters: the destroyed handler set in Attach writes to this object, so the widget is
// deleted here while the members still exist. If the main window already destroyed the widget, the
// pointer is null and the delete does nothing.
ShellMap::~ShellMap()
{
    if (areaLists_ != nullptr) {
        areaLists_->RemoveObserver(*this);
    }
    // Every transmitter still keyed is released before the hook goes.
    hook_.reset();
    slider_.Close();
    // The widget reaches this map view: it must not outlive it.
    delete widget_;
}

// May be called before or after the input exists: CreateInput picks up the stored pointer, and an
// existing input is updated at once.
void ShellMap::SetAreaInput(AreaMapInput* areas)
{
    areas_ = areas;
    if (input_ != nullptr) {
        input_->Areas = areas;
    }
}

// Null before Bind and while the windows have no main operations, so callers test the result on
// each use.
MainWindowOperations* ShellMap::Main() const
{
    return shell_ ? shell_->Windows.MainOperations() : nullptr;
}

// The hook was built on the old grab, so it is dropped before the grab is replaced. The next
// InstallKeyboardHook builds a new hook; a null grab makes EnsureHook create one itself.
void ShellMap::SetKeyboardGrab(std::unique_ptr<KeyboardGrab> grab)
{
    hook_.reset();
    grab_ = std::move(grab);
}

void ShellMap::SetWindowDirectory(std::unique_ptr<WindowDirectory> directory)
{
    ptt_.reset();
    directory_ = std::move(directory);
}

WindowDirectory& ShellMap::VoiceDirectory()
{
    if (directory_ == nullptr) {
        auto opened = FileWindowDirectory::Open();
        if (opened) {
            directory_ = std::move(opened.Value());
        } else {
            // Without a runtime folder no voice client can be found: an empty directory stands in.
            std::fprintf(stderr, "kestrav: no window directory for the voice client: %s\n", opened.Error().c_str());
            directory_ = std::make_unique<FakeWindowDirectory>();
        }
    }
    return *directory_;
}

// Builds the push-to-talk, the grab and the hook in that order, since the hook's construction
// needs the grab and its release action uses the push-to-talk. Does nothing before Bind or when a
// hook already exists.
void ShellMap::EnsureHook()
{
    if (hook_ != nullptr || !shell_) {
        return;
    }
    if (ptt_ == nullptr) {
        // The callback looks up the main window at each light change, so a change that comes while
        // there is none is simply dropped.
        ptt_ = std::make_unique<IvcPushToTalk>(VoiceDirectory(), shell_->Values.Values().IvcWindowName,
                                               [this](int action, int picture) {
                                                   if (MainWindowOperations* main = Main()) {
                                                       main->SetStatusLight(TransmitLight(action), picture);
                                                   }
                                               });
    }
    if (grab_ == nullptr) {
        grab_ = CreateKeyboardGrab();
    }
    hook_ = std::make_unique<KeyboardHook>(*grab_, shell_->Values.Values().Settings.ShortcutCodes,
                                           KeyboardHook::Actions{[this](int action) { RunShortcut(*this, action); },
                                                                 [this](int action) {
                                                                     // The window name lives in the values.
                                                                     if (shell_) {
                                                                         ptt_->ReleaseShortcut(action);
                                                                     }
                                                                 }});
}

// A failed installation is only reported on stderr; the program goes on without the global keys.
void ShellMap::InstallKeyboardHook()
{
    EnsureHook();
    if (hook_ == nullptr) {
        return;
    }
    hook_->InstallKeyboardHook();
    if (!hook_->LastError().empty()) {
        std::fprintf(stderr, "kestrav: push-to-talk keys: %s\n", hook_->LastError().c_str());
    }
}

// The hook object stays, so a later installation reuses it with its bindings.
void ShellMap::RemoveKeyboardHook()
{
    if (hook_ != nullptr) {
        hook_->RemoveKeyboardHook();
    }
}

void ShellMap::Bind(const DisplayContext& shell, AreaModel* areas, const OneBasedList<AirfieldRecord>* airfields)
{
    shell_.emplace(shell);
    // The map keeps pointers into the shared values and theater rather than copies: it sees later
    // changes, and those objects must outlive it.
    Data.Settings = &shell.Values.Values().Settings;
    Data.Picture = &shell.Theater.MapPicture();
    Data.SuspendDrawing = [&windows = shell.Windows] { return windows.DrawingSuspended(); };
    Data.Airfields = airfields;
    // Leaving the old list first keeps a second Bind from observing the same list twice or staying
    // registered with one no longer used.
    if (areaLists_ != nullptr) {
        areaLists_->RemoveObserver(*this);
    }
    areaLists_ = areas;
    Data.AreaFolders = areas != nullptr ? &areas->AreaFolders : nullptr;
    Data.AreaGroups = areas != nullptr ? &areas->AreaGroups : nullptr;
    if (areas != nullptr) {
        areas->AddObserver(*this);
    }
    // The map's tool windows get their controls as soon as their frames exist, before the frames are
    // placed and shown: a control added to a window that already shows would stay hidden.
    for (ToolWindowId id : AllToolWindows) {
        shell.Windows.WhenToolWindowMade(id, [this, id](ToolWindow& tool) { FillToolWindow(id, tool); });
    }
}

// Safe to call repeatedly: it returns when the widget exists or the main window does not. The view
// operations below call it first, so whichever comes first once the main window is there creates
// the widget.
void ShellMap::Attach()
{
    MainWindowWidgets* main = shell_ ? shell_->Windows.MainWidgets() : nullptr;
    if (widget_ != nullptr || main == nullptr) {
        return;
    }
    QWidget* picture = main->MapSurface();
    auto* layout = new QVBoxLayout(picture);
    layout->setContentsMargins(0, 0, 0, 0);
    widget_ = new MapWidget(*this, static_cast<PainterSurface&>(Surface()), picture);
    layout->addWidget(widget_);
    widget_->show();
    // The map's context menu: "Set Center of Map", "Set New Bullseye", "Add New Icon Area".
    widget_->OnContextMenu = [this](const QPoint& at) {
        if (MainWindowWidgets* widgets = shell_ ? shell_->Windows.MainWidgets() : nullptr) {
            widgets->PopUp(ContextMenu::PopUp2, at);
        }
    };
    Host = this;
    // The widget is destroyed with the main window: stop reaching it then.
    QObject::connect(widget_, &QObject::destroyed, [this] {
        widget_ = nullptr;
        Host = nullptr;
    });
}

// Order matters: the overlay needs the widget, and filling the controls can run handlers such as
// CursorStyle, which reach the overlay only once it exists.
void ShellMap::FillOptionsWindow()
{
    Attach();
    CreateInput();
    if (!shell_ || options_ == nullptr) {
        return;
    }
    // The settings have been read since the hook was installed: it takes the keys now bound.
    if (hook_ != nullptr) {
        hook_->BindingsChanged();
    }
    const SettingsRecord& s = shell_->Values.Values().Settings;
    options_->Fill();
    // Checking the box runs its handling just as a click would. It is only ever set here, never
    // cleared.
    if (s.StaticCursor && cursor_ != nullptr) {
        cursor_->Check1->setChecked(true);
    }
    if (miniMap_ != nullptr) {
        miniMap_->UpdateMiniMap();
    }
}

// Runs once, and only after Bind and Attach; otherwise it returns and leaves the input to a later
// call.
void ShellMap::CreateInput()
{
    if (!shell_ || widget_ == nullptr || overlay_ != nullptr) {
        return;
    }
    const DisplayContext& shell = *shell_;
    SettingsRecord& s = shell.Values.Values().Settings;
    overlay_ = new MapInputOverlay(widget_);
    input_ = std::make_unique<MapInput>(*this, s, static_cast<MapInputHost&>(*this));
    input_->Elevations = &shell.Theater.Elevations();
    input_->Areas = areas_;
    overlay_->OnMove = [this](int buttons, double x, double y) { input_->MouseMove(buttons, x, y); };
    overlay_->OnLeftDown = [this] { input_->MouseDown(MouseLeft); };
    // The capture refers to the settings record itself, so keys bound later take effect without
    // setting this handler again.
    overlay_->OnKeyDown = [this, &s](int vk, int modifiers) { MapFormKeyDown(*this, s.ShortcutCodes, vk, modifiers); };
}

// Runs when a tool window's frame is made. The null tests keep existing content from being built a
// second time.
void ShellMap::FillToolWindow(ToolWindowId id, ToolWindow& tool)
{
    if (!shell_) {
        return;
    }
    const DisplayContext& shell = *shell_;
    SettingsRecord& s = shell.Values.Values().Settings;
    tool.SetOnTransparency([this, &tool] { slider_.Open(tool); });
    if (id == CursorToolWindow.Id && cursor_ == nullptr) {
        cursor_ = std::make_unique<CursFrm>(tool, s);
    } else if (id == MiniMapToolWindow.Id && miniMap_ == nullptr) {
        miniMap_ = std::make_unique<MiniMapFrm>(tool, *this, s, shell.Theater.MapPicture());
    } else if (id == OptionsToolWindow.Id && options_ == nullptr) {
        OptionsContext context{s, *this, shell.Theater.ViewShortcuts(), shell.Prompts};
        // Several options can change in one pass (a shortcut, a reset): the map is drawn once after them.
        context.DrawMap = [this] { RequestDrawMap(); };
        context.RedrawOverlay = [this] { RequestOverlay(); };
        // The options that act on the display link's lists reach it as a change of the value.
        context.SetAllLabelsVisible = [&values = shell.Values](bool) {
            values.NotifyValueChanged(ValueChange::RealLabelsVisible);
        };
        context.SetAutoFriends = [&values = shell.Values](bool) {
            values.NotifyValueChanged(ValueChange::AutoFriends);
        };
        context.SetDebugDump = [&debug = shell.Debug](bool on) { debug.SetDebugDump(on); };
        // The pointer is tested when the option is used, not here, because the mini map window may
        // be made after the options window.
        context.ReloadMiniMap = [this] {
            if (miniMap_ != nullptr) {
                miniMap_->ReloadMiniMap();
            }
        };
        context.UpdateMiniMap = [this] {
            if (miniMap_ != nullptr) {
                miniMap_->UpdateMiniMap();
            }
        };
        context.CursorStyleChanged = [this] { CursorStyle(); };
        context.InstallKeyboardHook = [this] { InstallKeyboardHook(); };
        context.RemoveKeyboardHook = [this] { RemoveKeyboardHook(); };
        context.BindingsChanged = [this] {
            if (hook_ != nullptr) {
                hook_->BindingsChanged();
            }
        };
        options_ = std::make_unique<ViewFrm>(tool, std::move(context));
    }
}

void ShellMap::ReloadMiniMap()
{
    if (miniMap_ != nullptr) {
        miniMap_->ReloadMiniMap();
        miniMap_->UpdateMiniMap();
    }
}

// Reads the colours and font afresh from the settings, so callers change the record first and then
// call this.
void ShellMap::CursorStyle()
{
    if (overlay_ != nullptr && shell_) {
        const SettingsRecord& s = shell_->Values.Values().Settings;
        overlay_->SetStyle(s.CursorColor, s.CursorTextColor, s.CursorFont);
    }
}

void ShellMap::SetZoomScroll(int value)
{
    if (options_ != nullptr) {
        options_->SetZoomScroll(value);
    }
}

void ShellMap::UpdateMiniMap()
{
    if (miniMap_ != nullptr) {
        miniMap_->UpdateMiniMap();
    }
}

// Joins requests into one draw. An idle timer fires on the next pass of the event loop; a running
// one is left alone, so at 60 Hz three requests made 5 ms after a draw are served together about
// 12 ms later.
void ShellMap::RedrawRequested()
{
    if (!frame_.isActive()) {
        frame_.start(0);
    }
}

// Whole milliseconds per frame of the widget's screen: 60 Hz gives 1000 / 60 = 16.67, rounded to
// 17, and 144 Hz gives 7. A missing screen counts as 0 Hz; that and any rate outside 20 to 250
// fall back to 16 ms, which also avoids dividing by zero.
int ShellMap::FrameIntervalMs() const
{
    constexpr int SixtyHertzMs = 16;
    const QScreen* screen = widget_ != nullptr ? widget_->screen() : nullptr;
    const double hertz = screen != nullptr ? screen->refreshRate() : 0;
    return hertz >= 20 && hertz <= 250 ? static_cast<int>(std::lround(1000 / hertz)) : SixtyHertzMs;
}

void ShellMap::ShowMeasuringLine(bool visible, double x1, double y1, double x2, double y2)
{
    if (overlay_ != nullptr) {
        overlay_->ShowLine(visible, x1, y1, x2, y2);
    }
}

void ShellMap::ShowFloatingLabel(bool visible, const std::string& text, double x, double y)
{
    if (overlay_ != nullptr) {
        overlay_->ShowLabel(visible, text, x, y);
    }
}

void ShellMap::SetCursorReadOut(const std::string& bearings, const std::string& range)
{
    if (cursor_ != nullptr) {
        cursor_->SetReadOut(bearings, range);
    }
}

void ShellMap::SetStatusReadOut(const std::string& position, const std::string& lat, const std::string& lon,
                                const std::string& elevation)
{
    MainWindowOperations* main = Main();
    if (main == nullptr) {
        return;
    }
    MainWindowOperations& m = *main;
    m.SetReadOut(ReadOut::Position, ToQString(position));
    m.SetReadOut(ReadOut::Lat, ToQString(lat));
    m.SetReadOut(ReadOut::Long, ToQString(lon));
    m.SetReadOut(ReadOut::Elevation, ToQString(elevation));
}

void ShellMap::ShowBullseyeReadOut(int bearing, double rangeNm)
{
    if (theaters_ != nullptr) {
        theaters_->ShowBearingRange(bearing, rangeNm);
    }
}

void ShellMap::OfferBullseyeClick(double xKm, double yKm)
{
    if (theaters_ != nullptr) {
        theaters_->OfferMapClick(xKm, yKm);
    }
}

void ShellMap::TakeFocus()
{
    if (widget_ == nullptr) {
        return;
    }
    // The keys go to the active window: when another window of the program (a tool window that was just
    // used) is active, the map's window becomes the active one again, so that the shortcut keys reach the
    // map. Another program in front keeps the keyboard.
    QWidget* window = widget_->window();
    // activeWindow() is null when no window of this program is active, which is how another
    // program in front is recognised.
    if (QApplication::activeWindow() != nullptr && QApplication::activeWindow() != window) {
        window->activateWindow();
    }
    widget_->setFocus(Qt::MouseFocusReason);
}

// Action 21 belongs to the cursor window; the rest go to the options window, which has boxes for
// actions 7 to 14.
void ShellMap::ToggleOption(int action)
{
    if (action == 21) {
        if (cursor_ != nullptr) {
            cursor_->ToggleStaticCursor();
        }
    } else if (options_ != nullptr) {
        options_->ToggleOption(action);
    }
}

// Presets are numbered 1 to 3 and index the array directly, so the range test must come before the
// access. Saving overwrites the theater's entry in place, the same array the options window works
// on.
void ShellMap::ViewPreset(int preset, bool save)
{
    if (!shell_ || preset < 1 || preset > 3) {
        return;
    }
    ViewShortcut& stored = shell_->Theater.ViewShortcuts()[static_cast<std::size_t>(preset)];
    if (save) {
        stored = {View().ViewCenterX, View().ViewCenterY, View().Resolution};
    } else {
        SetViewShortcut(stored);
    }
}

// The push-to-talk is created along with the keyboard hook, so this does nothing until
// InstallKeyboardHook has run once after Bind.
void ShellMap::TransmitDown(int action)
{
    if (ptt_ != nullptr) {
        ptt_->TransmitDown(action);
    }
}

// Like the four methods after it, makes sure the widget is attached before the base class works on
// the view. The qualified call is needed: an unqualified one would call this method again without
// end.
void ShellMap::ChangeRes(double resolution, bool keepScroll)
{
    Attach();
    MapView::ChangeRes(resolution, keepScroll);
}

void ShellMap::IncreaseResolution()
{
    Attach();
    MapView::IncreaseResolution();
}

void ShellMap::DecreaseResolution()
{
    Attach();
    MapView::DecreaseResolution();
}

void ShellMap::SetCenterOfScreen(bool noRedraw)
{
    Attach();
    MapView::SetCenterOfScreen(noRedraw);
}

void ShellMap::ResetZoomAndCenter()
{
    Attach();
    MapView::ResetZoomAndCenter();
}

void ShellMap::Refresh()
{
    if (widget_ != nullptr) {
        widget_->Refresh();
    }
}

// The zoom text goes to the main window's read-out and is dropped, not stored, when there is no
// main window.
void ShellMap::SetZoomText(const std::string& text)
{
    if (MainWindowOperations* main = Main()) {
        main->SetReadOut(ReadOut::Zoom, ToQString(text));
    }
}

void ShellMap::MovePointer(int x, int y)
{
    if (widget_ != nullptr) {
        widget_->MovePointer(x, y);
    }
}
