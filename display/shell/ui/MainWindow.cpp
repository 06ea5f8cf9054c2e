/*
 * Lays out the main window as a map area above a hand-placed bar of status lights, read-outs and
 * tool window toggles, and passes what the user does there and in the menus to the
 * MainWindowCommands object. Menu entries are registered under a name while the menus are built;
 * that name is both what a click sends to RunCommand and the key for enabling or checking the
 * entry later. The three variable menu lists are addressed by a number counted from 1 instead. Bar
 * positions are derived from label sizes, so they are worked out again whenever the bar is resized
 * or a read-out outgrows its space. A 500 ms timer drives the blink of the activity light.
 */
#include "display/shell/ui/MainWindow.h"

#include "display/base/ui/ToolWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Ties a tool window to its button on the bar and its entry in the "Show..." menu. Toggle and Twin
// are the names that SetCommandEnabled accepts; Caption is shared by the button's drawn picture,
// its tip and the menu entry.
struct ToggleInfo {
    ToolWindowId Window;
    const char* Toggle;
    const char* Twin;
    const char* Caption;
};

// In the order of the toggles on the bar.
constexpr ToggleInfo Toggles[] = {
    {ToolWindowId::Clients, "chkClients", "mnuFClients", "Clients"},
    {ToolWindowId::View, "chkOPtions", "mnuFOptions", "Options"},
    {ToolWindowId::Bull, "chkBullseye", "mnuFBullseye", "Bullseye"},
    {ToolWindowId::Cursor, "chkCursor", "mnuFCursor", "Cursor"},
    {ToolWindowId::Areas, "chkAreas", "mnuFAreas", "Areas"},
    {ToolWindowId::Rec, "chkPlayback", "mnuFRec", "Playback"},
    {ToolWindowId::MiniMap, "chkMinimap", "mnuFMiniMap", "MiniMap"},
    {ToolWindowId::Freq, "chkFreq", "mnuFrequencies", "Frequencies"},
};

// The order of the toggles in the "Show..." menu, which differs from the bar's.
constexpr ToolWindowId TwinMenuOrder[] = {ToolWindowId::Clients, ToolWindowId::View,  ToolWindowId::Bull,
                                          ToolWindowId::Cursor,  ToolWindowId::Areas, ToolWindowId::Rec,
                                          ToolWindowId::MiniMap, ToolWindowId::Freq};

// An id without a row in the table gets the Clients row, so the reference returned is valid in
// every case.
const ToggleInfo& InfoOf(ToolWindowId window)
{
    for (const ToggleInfo& info : Toggles) {
        if (info.Window == window) {
            return info;
        }
    }
    return Toggles[0];
}

// Draws both states of a toggle into one icon, grey with black text when off and blue with white
// text when on. QIcon then picks the picture from the button's checked state, so nothing has to
// repaint it on a change.
QIcon TogglePixmap(const char* caption)
{
    QIcon icon;
    for (bool pressed : {false, true}) {
        QPixmap pixmap(69, 37);
        pixmap.fill(pressed ? QColor(0, 0, 192) : QColor(200, 200, 200));
        QPainter p(&pixmap);
        p.setPen(pressed ? Qt::white : Qt::black);
        QFont font("Verdana", 7);
        p.setFont(font);
        // The outline of drawRect reaches one pixel past the given size, so 68 by 36 frames the
        // whole 69 by 37 picture.
        p.drawRect(0, 0, 68, 36);
        p.drawText(pixmap.rect(), Qt::AlignCenter, caption);
        icon.addPixmap(pixmap, QIcon::Normal, pressed ? QIcon::On : QIcon::Off);
    }
    return icon;
}

// Only the row (top) and the starting size are settled here; x stays 0 until LayOutBar places the
// label.
QLabel* BarLabel(QWidget* parent, const char* name, const QString& text, int w, int h, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(QFont("Verdana", 7));
    label->setGeometry(0, top, w, h);
    return label;
}

} // namespace

// Draws a light as a lettered disc that stays grey unless the picture number is one of the
// coloured ones for that light. For example, Act is green for 6 and grey for 5.
QPixmap StatusLightPixmap(StatusLight light, int picture)
{
    QColor colour(150, 150, 150);
    QString letter;
    switch (light) {
    case StatusLight::Act:
        letter = "A";
        colour = picture == 6 ? QColor(0, 200, 0) : colour;
        break;
    case StatusLight::UHF:
    case StatusLight::VHF:
    case StatusLight::Guard:
        letter = light == StatusLight::UHF ? "U" : light == StatusLight::VHF ? "V" : "G";
        // The three transmit lights share one test, so each of these numbers colours whichever of
        // the three it is given to. The idle numbers 1, 3 and 9 match neither list and leave the
        // disc grey.
        if (picture == 2 || picture == 4 || picture == 10) {
            colour = QColor(220, 0, 0);
        } else if (picture == 7 || picture == 8 || picture == 11) {
            colour = QColor(240, 160, 0);
        }
        break;
    case StatusLight::Conn:
        letter = "C";
        colour = picture == 2 ? QColor(0, 200, 0) : colour;
        break;
    case StatusLight::Rec:
        letter = "R";
        colour = picture == 4 ? QColor(220, 0, 0) : colour;
        break;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::black);
    p.drawEllipse(3, 3, 26, 26);
    p.setFont(QFont("Verdana", 9, QFont::Bold));
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return pixmap;
}

// The map surface is the child Picture1. The main window's bar carries the same object name, so a
// lookup by name should start from MainFrm to be sure of getting this one.
MapForm::MapForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("MainFrm");
    Picture1 = new QWidget(this);
    Picture1->setObjectName("Picture1");
    // Without this a plain child widget would not paint the palette's window colour set below.
    Picture1->setAutoFillBackground(true);
    QPalette palette = Picture1->palette();
    palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    Picture1->setPalette(palette);
    Picture1->setCursor(Qt::CrossCursor);
}

// There is no layout in this widget, so the child is stretched by hand to cover it.
void MapForm::resizeEvent(QResizeEvent* event)
{
    Picture1->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

// The order matters: BuildBar creates the Picture1 that is added to the layout next, and the timer
// starts only once the lights it changes exist.
MainWindow::MainWindow(MainWindowCommands& commands) : commands_(commands)
{
    setObjectName("MDIForm1");
    setWindowTitle(QString::fromStdString(MainCaption()));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mapForm_ = new MapForm(central);
    // The stretch of 1 gives the map all the height that the fixed-height bar leaves.
    layout->addWidget(mapForm_, 1);
    BuildBar();
    layout->addWidget(Picture1);
    setCentralWidget(central);
    BuildMenus();
    mapForm_->installEventFilter(this);
    resize(1200, 850);

    TimerAct = new QTimer(this);
    TimerAct->setObjectName("TimerAct");
    TimerAct->setInterval(500);
    connect(TimerAct, &QTimer::timeout, this, &MainWindow::TimerTick);
    // Running from the start, the timer gives one blink: the activity light turns green on the
    // first tick, then grey on the second, which stops the timer.
    TimerAct->start();

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { commands_.ActivationChanged(state == Qt::ApplicationActive); });
}

// A null parent puts the menu on the menu bar. The menu's own action is registered too, so
// SetCommandEnabled can grey a whole submenu by name.
QMenu* MainWindow::AddMenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* menu = parent != nullptr ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    commandsByName_[name] = menu->menuAction();
    return menu;
}

// The name is at once the object name, the lookup key and the text handed to RunCommand, so
// changing it here means changing it wherever the command is handled or looked up. It must be
// unique, since a second entry with the same name would replace the first in commandsByName_.
QAction* MainWindow::AddCommand(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    commandsByName_[name] = action;
    const QString commandName = name;
    connect(action, &QAction::triggered, this, [this, commandName] { commands_.RunCommand(commandName); });
    return action;
}

void MainWindow::BuildMenus()
{
    QMenu* file = AddMenu(nullptr, "mnuFile", "&File");
    AddCommand(file, "mnuImportAreas", "Import Areas");
    AddCommand(file, "mnuExportSelectedAreas", "Export Visible Areas");
    file->addSeparator()->setObjectName("sepxxx");
    AddCommand(file, "mnuExit", "E&xit");

    QMenu* connection = AddMenu(nullptr, "mnuConnection", "Co&nnection");
    AddCommand(connection, "mnuConnCustom", "Connect to...");
    AddCommand(connection, "mnuConnPort", "Connection Port...");
    // Starts greyed, as do the two recording commands, until SetCommandEnabled turns it on.
    AddCommand(connection, "mnuDisconnect", "Disconnect")->setEnabled(false);
    connection->addSeparator()->setObjectName("sepCon1");
    QMenu* phonebook = AddMenu(connection, "mnuPhonebook", "Phonebook");
    AddCommand(phonebook, "mnuPhonebookEdit", "Edit...");
    phonebook->addSeparator()->setObjectName("mnuConnList");
    // The list starts empty and FillMenuArray appends to the end of the menu, so the separator
    // must stay the last fixed entry here; anything added after it would stand above the list's
    // items. The same holds for the theaters and bullseyes menus.
    arrays_[MenuArray::ConnList] = {phonebook, {}};

    QMenu* theaters = AddMenu(nullptr, "mnuTheaters", "T&heaters");
    AddCommand(theaters, "mnuModifyTheater", "M&odify Theaters...");
    theaters->addSeparator()->setObjectName("mnuTheatername");
    arrays_[MenuArray::Theatername] = {theaters, {}};

    QMenu* bullseyes = AddMenu(nullptr, "mnuBullseyes", "B&ullseyes");
    AddCommand(bullseyes, "mnuModifyBullseyes", "Modify Bull&seyes...");
    bullseyes->addSeparator()->setObjectName("mnuBullseyesName");
    arrays_[MenuArray::BullseyesName] = {bullseyes, {}};

    QMenu* screen = AddMenu(nullptr, "mnuScreen", "S&creen");
    QMenu* show = AddMenu(screen, "mnuFormsShow", "Show...");
    AddCommand(show, "mnuShowAll", "Show All Floating Windows");
    AddCommand(show, "mnuHideAll", "Hide All Floating Windows");
    show->addSeparator()->setObjectName("sepScr");
    for (ToolWindowId window : TwinMenuOrder) {
        const ToggleInfo& info = InfoOf(window);
        // A click flips the twin's own check mark and sends its command, but does not move the
        // button on the bar: the link made in BuildBar runs from button to twin. Whoever handles
        // the command has to call SetToggle.
        QAction* twin = AddCommand(show, info.Twin, info.Caption);
        twin->setCheckable(true);
        twins_[static_cast<std::size_t>(window)] = twin;
    }
    AddCommand(screen, "mnuResetFloating", "Re&set Floating Windows Position");
    QMenu* transparency = AddMenu(screen, "mnuResetTransparency", "R&eset Floating Windows Transparency");
    AddCommand(transparency, "mnuTR100", "To 100% (Opaque)");
    AddCommand(transparency, "mnuTR75", "To 75%");
    AddCommand(transparency, "mnuTR50", "To 50%");
    AddCommand(transparency, "mnuTR25", "To 25%");
    AddCommand(transparency, "mnuTR5", "To 5%");
    AddCommand(screen, "mnuResteZoomCenter", "Reset Z&oom and Screen Center");

    QMenu* recording = AddMenu(nullptr, "mnuRecording", "Re&cording");
    AddCommand(recording, "mnuStartRec", "Star&t Recording")->setEnabled(false);
    AddCommand(recording, "mnuStopRecording", "Sto&p Recording")->setEnabled(false);

    QMenu* tools = AddMenu(nullptr, "mnuTools", "Too&ls");
    QMenu* falcon = AddMenu(tools, "mnuFalconTools", "Falcon Tools");
    AddCommand(falcon, "mnuImportNewTheater", "Import New T&heater");
    AddCommand(falcon, "mnuImportObjectives", "Import Ob&jectives");
    AddCommand(falcon, "mnuGetBullseyFromTac", "Get Bu&llseye from tac/cam/trn");
    AddCommand(falcon, "mnuImportFalconINI", "Import Areas from Falcon INI files");

    QMenu* help = AddMenu(nullptr, "mnuHelp", "Hel&p");
    AddCommand(help, "mnuOnlineDocs", "Online Do&cuments");
    QAction* autoUpdate = AddCommand(help, "mnuAutoUpdate", "Auto Check for Update");
    autoUpdate->setCheckable(true);
    // Agrees with autoUpdate_ in KestravApp, which also starts as true.
    autoUpdate->setChecked(true);
    help->addSeparator()->setObjectName("sepHelp");
    AddCommand(help, "mnuAbout", "About...");

    // Context menus that other windows pop up; never on the bar.
    PopUp2 = new QMenu("PopUp2", this);
    PopUp2->setObjectName("PopUp2");
    AddCommand(PopUp2, "mnuSetCenterOfMap", "Set Center of Map");
    AddCommand(PopUp2, "mnuSetNewBulls", "Set New Bullseye");
    AddCommand(PopUp2, "mnuAddnewIconArea", "Add New Icon Area");
    PopUp3 = new QMenu("Popup3", this);
    PopUp3->setObjectName("PopUp3");
    AddCommand(PopUp3, "mnuP3ShowPlot", "Show Plot");
    AddCommand(PopUp3, "mnuP3HidePlot", "Hide Plot");
    mnupopup4 = new QMenu("popup4", this);
    mnupopup4->setObjectName("mnupopup4");
    AddCommand(mnupopup4, "mnuTuneUHF", "Tune UHF");
    AddCommand(mnupopup4, "mnuTuneVHF", "Tune VHF");
}

// Creates the bar's widgets at their starting sizes and leaves the placing to LayOutBar, which
// needs all of them to exist. The twins are made later by BuildMenus, so no toggle may change
// state before that: its handler uses the twin without a check.
void MainWindow::BuildBar()
{
    Picture1 = new QWidget(this);
    Picture1->setObjectName("Picture1");
    Picture1->setFixedHeight(37);
    Picture1->installEventFilter(this);
    const std::pair<StatusLight, const char*> lights[] = {
        {StatusLight::Act, "StatPic_Act"},     {StatusLight::UHF, "StatPic_UHF"},   {StatusLight::VHF, "StatPic_VHF"},
        {StatusLight::Guard, "StatPic_Guard"}, {StatusLight::Conn, "StatPic_Conn"}, {StatusLight::Rec, "StatPic_Rec"},
    };
    const char* tips[] = {"Activity Indicator", "UHF XMIT",          "VHF XMIT",
                          "GUARD XMIT",         "Connection Status", "Recording Status"};
    // Runs parallel to lights and tips, so a change of order must be made in all three. Index 3,
    // for instance, is the Guard light with the tip "GUARD XMIT" and picture 9. None of these
    // numbers colours its light.
    const int idle[] = {5, 1, 3, 9, 1, 3};
    for (std::size_t i = 0; i < std::size(lights); ++i) {
        auto* label = new QLabel(Picture1);
        label->setObjectName(lights[i].second);
        label->setToolTip(tips[i]);
        // A screen reader names the light by what its tip says.
        label->setAccessibleName(tips[i]);
        label->setFixedSize(32, 32);
        // Must come before SetStatusLight, which looks the label up here and uses it at once.
        lights_[lights[i].first] = label;
        SetStatusLight(lights[i].first, idle[i]);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = new QFrame(Picture1);
        lines_[i]->setObjectName(QString("Line%1").arg(i + 1));
        lines_[i]->setFrameShape(QFrame::VLine);
        lines_[i]->setFrameShadow(QFrame::Plain);
    }
    readOuts_[ReadOut::Position] = BarLabel(Picture1, "lblPosition", "x\\y", 163, 16, 0);
    readOuts_[ReadOut::Zoom] = BarLabel(Picture1, "lblZoom", "Zoom", 35, 14, 16);
    readOuts_[ReadOut::Elevation] = BarLabel(Picture1, "lblElevation", " ", 4, 14, 16);
    readOuts_[ReadOut::Elevation]->setStyleSheet("color: blue;");
    readOuts_[ReadOut::Lat] = BarLabel(Picture1, "lblLat", "Lat", 127, 16, 0);
    readOuts_[ReadOut::Long] = BarLabel(Picture1, "lblLong", "Long", 127, 16, 16);
    for (const auto& [readOut, label] : readOuts_) {
        GrowToText(label);
    }
    for (const ToggleInfo& info : Toggles) {
        auto* toggle = new QToolButton(Picture1);
        toggle->setObjectName(info.Toggle);
        toggle->setCheckable(true);
        toggle->setToolTip(info.Caption);
        toggle->setAccessibleName(info.Caption);
        toggle->setIcon(TogglePixmap(info.Caption));
        toggle->setIconSize(QSize(69, 37));
        toggle->setFixedSize(69, 37);
        // A click on a toggle leaves the keyboard focus where it was.
        toggle->setFocusPolicy(Qt::NoFocus);
        const ToolWindowId window = info.Window;
        toggles_[static_cast<std::size_t>(window)] = toggle;
        // The toggled signal comes from a click and from SetToggle alike, but only on a real
        // change of state. Setting the twin's check does not emit triggered, so no command is sent
        // back and no loop arises.
        connect(toggle, &QToolButton::toggled, this, [this, window](bool shown) {
            twins_[static_cast<std::size_t>(window)]->setChecked(shown);
            commands_.ToggleChanged(window, shown);
        });
    }
    LayOutBar();
}

// Works from left to right, each item starting at the end of the one before, so the order of the
// statements is part of the result. With 32-pixel lights, Act ends at 32, the first line stands at
// 35, UHF at 38, VHF at 71 and Guard at 104; the second line is at 139, Conn at 142, Rec at 175
// and the third line at 210.
void MainWindow::LayOutBar()
{
    const int h = Picture1->height();
    auto end = [](const QWidget* w) { return w->x() + w->width(); };
    auto placeLine = [h](QFrame* line, int x) { line->setGeometry(x, 0, 1, h); };
    QLabel* act = lights_[StatusLight::Act];
    act->move(0, 0);
    placeLine(lines_[0], end(act) + 3);
    lights_[StatusLight::UHF]->move(lines_[0]->x() + 3, 0);
    lights_[StatusLight::VHF]->move(end(lights_[StatusLight::UHF]) + 1, 0);
    lights_[StatusLight::Guard]->move(end(lights_[StatusLight::VHF]) + 1, 0);
    placeLine(lines_[1], end(lights_[StatusLight::Guard]) + 3);
    lights_[StatusLight::Conn]->move(lines_[1]->x() + 3, 0);
    lights_[StatusLight::Rec]->move(end(lights_[StatusLight::Conn]) + 1, 0);
    placeLine(lines_[2], end(lights_[StatusLight::Rec]) + 3);
    QLabel* position = readOuts_[ReadOut::Position];
    QLabel* zoom = readOuts_[ReadOut::Zoom];
    QLabel* elevation = readOuts_[ReadOut::Elevation];
    QLabel* lat = readOuts_[ReadOut::Lat];
    QLabel* lon = readOuts_[ReadOut::Long];
    // The bottom row starts below the top row, also where this platform's fonts make the top row taller.
    position->move(lines_[2]->x() + 3, position->y());
    // The y read back is the one from the last layout, so a row that was once pushed down stays
    // down and repeated runs give the same result.
    zoom->move(position->x(), std::max(zoom->y(), position->height()));
    elevation->move(elevation->x(), zoom->y() + (zoom->height() - elevation->height()) / 2);
    // The column is the position read-out's width, or what the zoom and elevation read-outs side by side
    // need when that is more.
    placeLine(lines_[3], std::max(end(position), end(zoom) + 3 + elevation->width()) + 3);
    // Aligned to the right, so it can be placed only after the line is. At design sizes the
    // position read-out spans 213 to 376, the line stands at 379 and a 4-pixel elevation label
    // starts at 372.
    elevation->move(lines_[3]->x() - 3 - elevation->width(), elevation->y());
    lat->move(lines_[3]->x() + 3, lat->y());
    lon->move(lat->x(), std::max(lon->y(), lat->height()));
    placeLine(lines_[4], end(readOuts_[ReadOut::Lat]) + 3);
    int x = lines_[4]->x() + 3;
    // The table's order is the order on the bar. Each button touches the next, with no gap.
    for (const ToggleInfo& info : Toggles) {
        QToolButton* toggle = toggles_[static_cast<std::size_t>(info.Window)];
        toggle->move(x, 0);
        x = end(toggle);
    }
    // The bar grows when its two rows of read-outs need more than its design height.
    const int rows = std::max(zoom->y() + zoom->height(), lon->y() + lon->height());
    if (rows > Picture1->height()) {
        // The new height raises a resize event, and eventFilter runs this method again so that the
        // lines take the full height. That second run finds the bar tall enough, which ends the
        // recursion.
        Picture1->setFixedHeight(rows);
    }
}

// Watches the bar for resizes, which still go on to the normal handling, and the map form for the
// wheel, which is consumed here. Wheel events over the map's child widget arrive once they
// propagate up to the form, unless the child accepts them.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Picture1 && event->type() == QEvent::Resize) {
        LayOutBar();
    } else if (watched == mapForm_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // These two names belong to no menu entry, so Command() does not find them; they exist
        // only for the receiver of RunCommand.
        commands_.RunCommand(wheel->angleDelta().y() > 0 ? "WheelForward" : "WheelBackward");
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Replaces the whole list. Both n and checked count from 1, so a checked value of 0 ticks nothing.
// Two captions for Theatername with checked 2 give mnuTheatername_1 and mnuTheatername_2, the
// second one ticked.
void MainWindow::FillMenuArray(MenuArray array, const QStringList& captions, int checked)
{
    auto& [menu, items] = arrays_[array];
    for (QAction* item : items) {
        menu->removeAction(item);
        // The refill may be running inside the triggered handler of one of these very items, so
        // deletion waits for the event loop; removeAction has already taken the item off the menu.
        item->deleteLater();
    }
    items.clear();
    const char* base = array == MenuArray::ConnList      ? "mnuConnList"
                       : array == MenuArray::Theatername ? "mnuTheatername"
                                                         : "mnuBullseyesName";
    for (int n = 1; n <= captions.size(); ++n) {
        QAction* item = menu->addAction(captions[n - 1]);
        // These items are not entered in commandsByName_; they are reached by number through
        // MenuArrayItems and CheckMenuArrayItem.
        item->setObjectName(QString("%1_%2").arg(base).arg(n));
        if (array != MenuArray::ConnList) {
            item->setCheckable(true);
            item->setChecked(n == checked);
        }
        connect(item, &QAction::triggered, this, [this, array, n] { commands_.RunArrayCommand(array, n); });
        items.append(item);
    }
}

QList<QAction*> MainWindow::MenuArrayItems(MenuArray array) const
{
    return arrays_.at(array).second;
}

// Changes this one item and leaves the others' ticks alone, so moving a tick takes two calls. A
// number outside 1 to the list's size is ignored.
void MainWindow::CheckMenuArrayItem(MenuArray array, int n, bool checked)
{
    const auto& items = arrays_.at(array).second;
    if (n >= 1 && n <= items.size()) {
        items[n - 1]->setChecked(checked);
    }
}

// Finds menus, their entries and the context menu entries; gives nullptr for other names, among
// them the bar's toggles and the numbered list items.
QAction* MainWindow::Command(const QString& name) const
{
    const auto it = commandsByName_.find(name);
    return it == commandsByName_.end() ? nullptr : it->second;
}

// Takes the name of a menu entry or of a bar toggle, and ignores an unknown one. A toggle and its
// twin are separate here: "chkPlayback" greys the button but leaves "mnuFRec" as it is.
void MainWindow::SetCommandEnabled(const QString& name, bool enabled)
{
    if (QAction* action = Command(name)) {
        action->setEnabled(enabled);
    }
    for (const ToggleInfo& info : Toggles) {
        if (name == info.Toggle) {
            toggles_[static_cast<std::size_t>(info.Window)]->setEnabled(enabled);
        }
    }
}

void MainWindow::SetCommandChecked(const QString& name, bool checked)
{
    if (QAction* action = Command(name)) {
        // An action that was made without a check mark would not show one otherwise. Setting it
        // emits no triggered signal, so the command does not run.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

// The number is kept beside the drawn picture so that StatusLightPicture can report it. The
// light's label must exist already.
void MainWindow::SetStatusLight(StatusLight light, int picture)
{
    lightPictures_[light] = picture;
    lights_[light]->setPixmap(StatusLightPixmap(light, picture));
}

int MainWindow::StatusLightPicture(StatusLight light) const
{
    return lightPictures_.at(light);
}

// Most updates end early, without a new layout. The elevation label is refitted to its text on
// each call, while the others keep their size as long as the text fits.
void MainWindow::SetReadOut(ReadOut readOut, const QString& text)
{
    QLabel* label = readOuts_[readOut];
    label->setText(text);
    if (readOut == ReadOut::Elevation) {
        // The elevation read-out's width follows its text; it keeps its right edge 3 pixels before Line4.
        label->adjustSize();
        label->move(lines_[3]->x() - 3 - label->width(), label->y());
        const QLabel* zoom = readOuts_[ReadOut::Zoom];
        // At design sizes the zoom label ends at 248 and the right edge is 376, so a text up to
        // 125 pixels wide passes. At 130 it would start at 246, so the layout below moves the line
        // from 379 to 384 and the label starts at 251.
        if (label->x() >= zoom->x() + zoom->width() + 3) {
            return;
        }
    } else if (label->width() >= label->sizeHint().width() && label->height() >= label->sizeHint().height()) {
        return;
    }
    // A read-out whose text needs more than its size grows (never shrinks) and the bar is laid out anew.
    GrowToText(label);
    LayOutBar();
}

QToolButton* MainWindow::Toggle(ToolWindowId window) const
{
    return toggles_[static_cast<std::size_t>(window)];
}

QAction* MainWindow::MenuTwin(ToolWindowId window) const
{
    return twins_[static_cast<std::size_t>(window)];
}

// Goes through the button's toggled signal, so the twin and ToggleChanged follow just as for a
// click. Asking for the state it already has does nothing.
void MainWindow::SetToggle(ToolWindowId window, bool shown)
{
    Toggle(window)->setChecked(shown);
}

// Takes a global screen position. popup() returns at once, and the choice arrives later through
// RunCommand.
void MainWindow::PopUp(ContextMenu menu, const QPoint& at)
{
    switch (menu) {
    case ContextMenu::PopUp2:
        PopUp2->popup(at);
        break;
    case ContextMenu::PopUp3:
        PopUp3->popup(at);
        break;
    case ContextMenu::mnupopup4:
        mnupopup4->popup(at);
        break;
    }
}

// Starts the blink afresh: green after 500 ms, grey and stopped after another 500. A call while
// the light is green leaves it green, and the next tick sets green again, so it lasts about a
// second longer.
void MainWindow::ShowActivity()
{
    activityShown_ = false;
    TimerAct->start();
}

void MainWindow::TimerTick()
{
    if (activityShown_) {
        activityShown_ = false;
        SetStatusLight(StatusLight::Act, 5);
        TimerAct->stop();
    } else {
        activityShown_ = true;
        SetStatusLight(StatusLight::Act, 6);
    }
}

// A refusal from CloseRequested keeps the window open, and the next attempt asks again. Once
// agreed, closing_ stays set, so later close events are accepted without a second question.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        if (!commands_.CloseRequested()) {
            event->ignore();
            return;
        }
        closing_ = true;
    }
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    // Minimising the main window hides the tool windows; restoring it brings them back.
    if (event->type() == QEvent::WindowStateChange) {
        // Other state changes, such as maximising, come through here too and report the window as
        // active, so the receiver must cope with repeated reports of the same state.
        commands_.ActivationChanged(!isMinimized());
    }
    QMainWindow::changeEvent(event);
}
