/*
 * Builds the tabbed options window and ties its controls to one settings record: a change is
 * stored first, then the map, overlay or another part is asked to follow through callbacks the
 * host may leave empty. Fill goes the other way and sets the controls from the record, which runs
 * the same handlers wherever a control really changes. Shortcut keys take their own path: a
 * read-only box turns a key press into a virtual key and hands it to the capture object, which
 * works on the stored codes.
 */
#include "display/mapview/ui/OptionsWindow.h"

#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"
#include "common/NumberText.h"
#include "display/base/ui/FontDialog.h"
#include "platform/VirtualKeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

// One pixel is 15 twips, with halves rounded away from zero; the tab strip's 5415 by 4575 twips
// become 361 by 305 pixels.
int Px(double twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

void Name(QWidget* w, const QString& name)
{
    w->setObjectName(name);
}

// The pictures of the pan pad, drawn by the program: an arrow for each direction, a dot for the centre.
QIcon PanPadIcon(int direction)
{
    QPixmap pixmap(15, 15);
    // A new pixmap has undefined content, so it is cleared before the shape is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPolygonF arrow;
    switch (direction) {
    case MoveUp:
        arrow << QPointF(7.5, 2) << QPointF(13, 12) << QPointF(2, 12);
        break;
    case MoveDown:
        arrow << QPointF(2, 3) << QPointF(13, 3) << QPointF(7.5, 13);
        break;
    case MoveLeft:
        arrow << QPointF(2, 7.5) << QPointF(12, 2) << QPointF(12, 13);
        break;
    case MoveRight:
        arrow << QPointF(3, 2) << QPointF(13, 7.5) << QPointF(3, 13);
        break;
    default:
        // Each direction that is not one of the four arrows gets the dot, and returns here because
        // there is no polygon to draw.
        p.drawEllipse(QPointF(7.5, 7.5), 4, 4);
        return QIcon(pixmap);
    }
    p.drawPolygon(arrow);
    return QIcon(pixmap);
}

} // namespace

// The map's key-down and the key capture share this conversion, so a key pressed over the map
// yields the same pair as when it was bound. Ctrl and Alt together give 2 + 4 = 6.
std::pair<int, int> VirtualKeyOfEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    int modifiers = 0;
    modifiers |= m.testFlag(Qt::ShiftModifier) ? 1 : 0;
    modifiers |= m.testFlag(Qt::ControlModifier) ? 2 : 0;
    modifiers |= m.testFlag(Qt::AltModifier) ? 4 : 0;
    // Qt gives a keypad digit the same key code as the digit in the main row; only the keypad flag
    // tells them apart.
    return {VirtualKeyFromQtKey(event.key(), m.testFlag(Qt::KeypadModifier)), modifiers};
}

// The row is the action's number, 0 to 24, and is passed back to the capture with each key. The
// box is read-only, so typing can never edit its text directly.
KeyCaptureBox::KeyCaptureBox(int row, ViewFrm& owner, QWidget* parent) : QLineEdit(parent), row_(row), owner_(&owner)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
}

void KeyCaptureBox::keyPressEvent(QKeyEvent* event)
{
    // Every key is swallowed: the box shows only what the capture writes.
    if (!event->isAutoRepeat() && owner_ != nullptr) {
        const auto [vk, modifiers] = VirtualKeyOfEvent(*event);
        owner_->Keys().KeyDown(row_, vk, modifiers);
    }
    event->accept();
}

void KeyCaptureBox::focusOutEvent(QFocusEvent* event)
{
    // The base class still has to handle the loss of focus, for the caret and selection, before
    // the capture hears which row was left.
    QLineEdit::focusOutEvent(event);
    if (owner_ != nullptr) {
        owner_->Keys().FocusLost(row_);
    }
}

// The context is moved into the member first, and the capture then binds to the codes through that
// member, not through the emptied parameter. Members are initialised in the order of their
// declaration, so context_ must be declared before capture_.
ViewFrm::ViewFrm(ToolWindow& window, OptionsContext context)
    : window_(window), context_(std::move(context)), capture_(context_.Settings.ShortcutCodes, *this)
{
    QWidget* content = window.Content();
    TabStrip1 = new QTabWidget(content);
    Name(TabStrip1, "TabStrip1");
    QFont small("Verdana", 7);
    TabStrip1->setFont(small);
    TabStrip1->setGeometry(Px(60), Px(60), Px(5415), Px(4575));
    // The pages start without a parent; addTab gives them to the tab widget, which then owns them.
    Frame1 = new QWidget;
    Frame2 = new QWidget;
    Frame3 = new QWidget;
    Frame4 = new QWidget;
    Name(Frame1, "Frame1");
    Name(Frame2, "Frame2");
    Name(Frame3, "Frame3");
    Name(Frame4, "Frame4");
    TabStrip1->addTab(Frame1, "Options 1");
    TabStrip1->addTab(Frame2, "Options 2");
    TabStrip1->addTab(Frame3, "Keys1");
    TabStrip1->addTab(Frame4, "Keys2");
    BuildPage1();
    BuildPage2();
    BuildKeyPages();
    // The design size is the least the pages get: with this platform's fonts their controls may need more
    // (the frame grows with the tab strip).
    TabStrip1->resize(TabStrip1->size().expandedTo(TabStrip1->sizeHint()));
    QObject::connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { ShowPage(); });
    ShowPage();
    // The capture writes to the key boxes, so they must exist before it is reset.
    capture_.Reset();
}

void ViewFrm::ShowPage()
{
    // Only the selected page shows; the tab widget does this itself.
    TabStrip1->currentWidget()->setVisible(true);
}

// A missing callback means that part is not redrawn. Refresh::None matches neither branch, for
// settings that change nothing on the screen.
void ViewFrm::Do(Refresh refresh)
{
    if (refresh == Refresh::Map && context_.DrawMap) {
        context_.DrawMap();
    } else if (refresh == Refresh::Overlay && context_.RedrawOverlay) {
        context_.RedrawOverlay();
    }
}

QCheckBox* ViewFrm::Box(QWidget* page, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, page);
    Name(box, name);
    return box;
}

// The member pointer lets one handler serve many settings. The value is stored before the redraw,
// which would otherwise still show the old state, and only a full tick counts as true. The signal
// also comes when code changes the box, so Fill and ToggleOption pass through here too.
void ViewFrm::Bind(QCheckBox* box, bool SettingsRecord::*field, Refresh refresh)
{
    QObject::connect(box, &QCheckBox::stateChanged, this, [this, box, field, refresh] {
        context_.Settings.*field = box->checkState() == Qt::Checked;
        Do(refresh);
    });
}

void ViewFrm::ShowColour(QPushButton* button, std::int32_t colour)
{
    const QColor c = ToQColor(static_cast<std::uint32_t>(colour));
    button->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(c.name()));
    // The raw number is kept beside the style, since the style only holds the colour in Qt's text
    // form.
    button->setProperty("colour", colour);
}

// The setting is given as a function returning a reference, not as a member pointer, so that an
// element of an array such as AirfIlsCol can be edited as well. The function is called afresh at
// each use and therefore gives the current value.
QPushButton* ViewFrm::Colour(QWidget* page, const char* name, std::function<std::int32_t&()> field,
                             std::function<void()> after)
{
    auto* button = new QPushButton(page);
    Name(button, name);
    button->setFixedSize(Px(375), Px(255));
    // Fill goes through this list to show the stored colours, so a button made here needs no entry
    // of its own there.
    colours_.push_back({button, field, after});
    QObject::connect(button, &QPushButton::clicked, this, [this, button, field, after] {
        ColorRequest request;
        request.Initial = static_cast<std::uint32_t>(field());
        request.Bracket = ModalBracket::HideAndFlag;
        const auto chosen = context_.Prompts.ChooseColor(request);
        // A cancelled dialog leaves the setting and the button as they were and skips the
        // follow-up.
        if (!chosen) {
            return;
        }
        field() = static_cast<std::int32_t>(*chosen);
        ShowColour(button, field());
        if (after) {
            after();
        }
    });
    return button;
}

// The dialog edits the font in the settings directly. The follow-up runs whenever the dialog
// returns, since its outcome is not examined here.
QPushButton* ViewFrm::FontButton(QWidget* page, const char* name, const QString& caption,
                                 FontSpec SettingsRecord::*font, std::int32_t SettingsRecord::*colour,
                                 std::function<void()> after)
{
    auto* button = new QPushButton(caption, page);
    Name(button, name);
    QObject::connect(button, &QPushButton::clicked, this, [this, font, colour, after] {
        // The dialog needs a colour to work on even where the font has none in the settings; it
        // then gets this local one, which is dropped afterwards.
        std::int32_t scratch = 0;
        std::int32_t& c = colour != nullptr ? context_.Settings.*colour : scratch;
        ShowFontDialog(context_.Prompts, context_.Settings.*font, c);
        if (after) {
            after();
        }
    });
    return button;
}

// Each text change is stored at once, not on leaving the box. A limit of 0 means no upper limit,
// as for the drawing distance.
QLineEdit* ViewFrm::NumberBox(QWidget* page, const char* name, double SettingsRecord::*field, double limit)
{
    auto* box = new QLineEdit(page);
    Name(box, name);
    box->installEventFilter(this);
    numberBoxes_[box] = true;
    QObject::connect(box, &QLineEdit::textChanged, this, [this, box, field, limit](const QString& text) {
        std::string t = FromQString(text);
        double value = ParseNumber(t);
        context_.Settings.*field = value;
        if (limit > 0 && value > limit) {
            // Typing 200 with a limit of 180 stores 180 and rewrites the text; that change calls
            // this handler again with 180, which passes the test, so the nesting ends after one
            // step.
            context_.Settings.*field = limit;
            box->setText(QString::fromStdString(FormatNumberDot(limit, "0.00")));
            return; // the rewritten text ran this handling once more, with its redraw
        }
        Do(Refresh::Map);
    });
    return box;
}

// Checks keys before a number box sees them; returning true drops the key. The map of boxes keeps
// other watched objects out of this.
bool ViewFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && numberBoxes_.count(watched) != 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without text, such as the arrows, and control characters below 0x20, such as
        // backspace, are left to the box.
        if (text.size() == 1 && text[0].unicode() >= 0x20) {
            const QChar c = text[0];
            if (c == ',') {
                // A typed comma becomes a point. Inserting it replaces a selection as normal
                // typing would, and the comma itself is then dropped.
                static_cast<QLineEdit*>(watched)->insert(".");
                return true;
            }
            // isDigit also accepts digits of other scripts, so the code is limited to ASCII. A
            // minus sign or a space is dropped, which leaves digits and the point.
            return !(c.isDigit() && c.unicode() < 0x80) && c != '.';
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewFrm::BuildPage1()
{
    // The colour functions below refer to this record long after the method has returned, so it
    // must outlive the window.
    SettingsRecord& s = context_.Settings;
    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);

    auto* plots = new QGroupBox("Display Plots", Frame1);
    auto* plotsLayout = new QVBoxLayout(plots);
    Check1 = Box(plots, "Check1", "Real/Sim");
    Check2 = Box(plots, "Check2", "AI");
    plotsLayout->addWidget(Check1);
    plotsLayout->addWidget(Check2);
    auto* labels = new QGroupBox("Display Labels", Frame1);
    auto* labelsLayout = new QVBoxLayout(labels);
    Check4 = Box(labels, "Check4", "Real/Sim");
    Check6 = Box(labels, "Check6", "AI");
    labelsLayout->addWidget(Check4);
    labelsLayout->addWidget(Check6);
    grid->addWidget(plots, 0, 0);
    grid->addWidget(labels, 0, 1);

    auto* aiColour = new QGroupBox("AI's Plot Color", Frame1);
    auto* aiLayout = new QGridLayout(aiColour);
    cmdAIEnemy = Colour(
        aiColour, "cmdAIEnemy", [&s]() -> std::int32_t& { return s.AIColor; }, [this] { Do(Refresh::Overlay); });
    cmdAIFriends = Colour(
        aiColour, "cmdAIFriends", [&s]() -> std::int32_t& { return s.AIColorFriends; },
        [this] { Do(Refresh::Overlay); });
    aiLayout->addWidget(cmdAIEnemy, 0, 0);
    aiLayout->addWidget(new QLabel("All", aiColour), 0, 1);
    aiLayout->addWidget(cmdAIFriends, 1, 0);
    aiLayout->addWidget(new QLabel("Friendly", aiColour), 1, 1);
    grid->addWidget(aiColour, 0, 2);

    Check3 = Box(Frame1, "Check3", "Show Bullseye");
    cmdBullseyeColor = Colour(
        Frame1, "cmdBullseyeColor", [&s]() -> std::int32_t& { return s.BullseyeColor; }, [this] { Do(Refresh::Map); });
    Check5 = Box(Frame1, "Check5", "Show Plot History");
    Check9 = Box(Frame1, "Check9", "Show Area Names");
    grid->addWidget(Check3, 1, 0);
    grid->addWidget(cmdBullseyeColor, 1, 1, Qt::AlignLeft);
    grid->addWidget(Check5, 2, 0);
    grid->addWidget(Check9, 2, 1);

    chkShowLat = Box(Frame1, "chkShowLat", "Show Lat-Long Grid");
    chkGrid30Resolution = Box(Frame1, "chkGrid30Resolution", "30' Resolution");
    grid->addWidget(chkShowLat, 3, 0);
    grid->addWidget(chkGrid30Resolution, 3, 1);
    auto* colours = new QGroupBox("Colors", Frame1);
    auto* coloursLayout = new QHBoxLayout(colours);
    cmdGridPrimCol = Colour(
        colours, "cmdGridPrimCol", [&s]() -> std::int32_t& { return s.GridPrimColor; }, [this] { Do(Refresh::Map); });
    cmdGridSecCol = Colour(
        colours, "cmdGridSecCol", [&s]() -> std::int32_t& { return s.GridSecColor; }, [this] { Do(Refresh::Map); });
    coloursLayout->addWidget(cmdGridPrimCol);
    coloursLayout->addWidget(cmdGridSecCol);
    grid->addWidget(colours, 3, 2);
    // This font has no colour setting of its own, hence the null pointer.
    cmdAreaNameFont = FontButton(Frame1, "cmdAreaNameFont", "Area Name Font", &SettingsRecord::AreaNameFont, nullptr,
                                 [this] { Do(Refresh::Map); });
    grid->addWidget(cmdAreaNameFont, 2, 2);

    // Cursor settings affect the overlay line and label, so they report a style change and need no
    // map redraw.
    auto cursorStyle = [this] {
        if (context_.CursorStyleChanged) {
            context_.CursorStyleChanged();
        }
    };
    cmdCursorCol = Colour(
        Frame1, "cmdCursorCol", [&s]() -> std::int32_t& { return s.CursorColor; }, cursorStyle);
    cmdCursorTextColor = Colour(
        Frame1, "cmdCursorTextColor", [&s]() -> std::int32_t& { return s.CursorTextColor; }, cursorStyle);
    // The font dialog can change the text colour as well, so the neighbouring colour button is
    // brought up to date before the cursor style is renewed.
    cmdCursorFont = FontButton(Frame1, "cmdCursorFont", "Cursor Text Font", &SettingsRecord::CursorFont,
                               &SettingsRecord::CursorTextColor, [this, cursorStyle] {
                                   ShowColour(cmdCursorTextColor, context_.Settings.CursorTextColor);
                                   cursorStyle();
                               });
    auto* cursor = new QHBoxLayout;
    cursor->addWidget(cmdCursorCol);
    cursor->addWidget(new QLabel("Cursor Line", Frame1));
    cursor->addWidget(cmdCursorTextColor);
    cursor->addWidget(new QLabel("Cursor Text", Frame1));
    cursor->addWidget(cmdCursorFont);
    grid->addLayout(cursor, 4, 0, 1, 3);

    auto* zoom = new QGroupBox("Zoom", Frame1);
    auto* zoomLayout = new QVBoxLayout(zoom);
    ZoomScroll = new QScrollBar(Qt::Horizontal, zoom);
    Name(ZoomScroll, "ZoomScroll");
    ZoomScroll->setRange(ZoomScrollMin, ZoomScrollMax);
    ZoomScroll->setSingleStep(128);
    ZoomScroll->setPageStep(1024);
    // Only a new position counts, not the dragging of the thumb.
    ZoomScroll->setTracking(false);
    zoomLayout->addWidget(ZoomScroll);
    QObject::connect(ZoomScroll, &QScrollBar::valueChanged, this, [this](int value) {
        // SetZoomScroll moves the bar to match the map, and that also raises this signal. The
        // map's flag keeps such a move from being taken as a new zoom request.
        if (!context_.Map.SuppressZoomScroll()) {
            context_.Map.SetResolutionFromScroll(value);
        }
    });
    grid->addWidget(zoom, 5, 0, 1, 2);

    auto* pad = new QGridLayout;
    // The helper uses the local layout by reference and is only called within this method; the
    // click handler outlives it and so keeps its own copy of the direction.
    auto padButton = [&](const char* name, const char* what, int direction, int row, int column) {
        auto* b = new QPushButton(Frame1);
        Name(b, name);
        b->setIcon(PanPadIcon(direction));
        b->setIconSize(QSize(15, 15));
        b->setToolTip(what);
        b->setAccessibleName(what);
        b->setFixedSize(25, 25);
        QObject::connect(b, &QPushButton::clicked, this, [this, direction] { context_.Map.MoveScreen(direction); });
        pad->addWidget(b, row, column);
        return b;
    };
    cmdUp = padButton("cmdUp", "Up", MoveUp, 0, 1);
    cmdLeft = padButton("cmdLeft", "Left", MoveLeft, 1, 0);
    cmdCenter = padButton("cmdCenter", "Center", MoveToTheaterCentre, 1, 1);
    cmdRight = padButton("cmdRight", "Right", MoveRight, 1, 2);
    cmdDown = padButton("cmdDown", "Down", MoveDown, 2, 1);
    grid->addLayout(pad, 5, 2, 2, 1);

    auto* views = new QGroupBox("View Shortcuts", Frame1);
    auto* viewsLayout = new QGridLayout(views);
    // Buttons and stored views are indexed by the view's number, 1 to 3, not from 0; only the grid
    // column starts at 0.
    for (int i = 1; i <= 3; ++i) {
        auto* apply = new QPushButton(QString::number(i), views);
        Name(apply, QString("cmdViewShortcut_%1").arg(i));
        auto* save = new QPushButton("Save", views);
        Name(save, QString("cmdSaveShortcut_%1").arg(i));
        cmdViewShortcut[static_cast<std::size_t>(i)] = apply;
        cmdSaveShortcut[static_cast<std::size_t>(i)] = save;
        // Each view's "Save" under its button: the six buttons keep their texts' room without widening
        // the page.
        viewsLayout->addWidget(apply, 0, i - 1);
        viewsLayout->addWidget(save, 1, i - 1);
        QObject::connect(apply, &QPushButton::clicked, this, [this, i] {
            // The stored view is read at the click, so a view saved a moment ago is the one
            // applied.
            context_.Map.SetViewShortcut(context_.ViewShortcuts[static_cast<std::size_t>(i)]);
        });
        QObject::connect(save, &QPushButton::clicked, this, [this, i] {
            const MapViewport& v = context_.Map.View();
            // Only the centre and the resolution are kept, which is what recalling the view needs.
            context_.ViewShortcuts[static_cast<std::size_t>(i)] = {v.ViewCenterX, v.ViewCenterY, v.Resolution};
        });
    }
    grid->addWidget(views, 6, 0, 1, 2);

    // The handlers are connected after the controls are built, so creating them changes no
    // setting.
    Bind(Check1, &SettingsRecord::RealVisible, Refresh::Overlay);
    Bind(Check2, &SettingsRecord::AIVisible, Refresh::Overlay);
    // This box does more than Bind offers: the labels are switched through a callback as well, and
    // that must happen before the overlay is redrawn.
    QObject::connect(Check4, &QCheckBox::stateChanged, this, [this] {
        const bool on = Check4->checkState() == Qt::Checked;
        context_.Settings.RealLabelsVisible = on;
        if (context_.SetAllLabelsVisible) {
            context_.SetAllLabelsVisible(on);
        }
        Do(Refresh::Overlay);
    });
    Bind(Check6, &SettingsRecord::AILabelsVisible, Refresh::Overlay);
    Bind(Check5, &SettingsRecord::ShowHistory, Refresh::Overlay);
    QObject::connect(Check3, &QCheckBox::stateChanged, this, [this] {
        // The map keeps its own visibility flag, so it and the setting are changed together, both
        // ahead of the redraw.
        context_.Map.BullsVisible = Check3->checkState() == Qt::Checked;
        context_.Settings.BullseyeVisible = context_.Map.BullsVisible;
        Do(Refresh::Map);
    });
    Bind(Check9, &SettingsRecord::ShowAreaNames, Refresh::Map);
    Bind(chkShowLat, &SettingsRecord::ShowGrid, Refresh::Map);
    Bind(chkGrid30Resolution, &SettingsRecord::ShowGridSec, Refresh::Map);
}

void ViewFrm::BuildPage2()
{
    SettingsRecord& s = context_.Settings;
    auto* grid = new QGridLayout(Frame2);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    Check7 = Box(Frame2, "Check7", "Auto Friends");
    Check8 = Box(Frame2, "Check8", "AI Names");
    grid->addWidget(Check7, 0, 0);
    grid->addWidget(Check8, 0, 1);
    grid->addWidget(new QLabel("MiniMap Scale 1\\", Frame2), 1, 0);
    Combo1 = new QComboBox(Frame2);
    Name(Combo1, "Combo1");
    for (int i = 1; i <= 10; ++i) {
        Combo1->addItem(QString::number(i));
    }
    // A combo box selects its first entry when it is filled, so the selection is cleared until
    // Fill sets it. The handler is connected further down and sees none of this.
    Combo1->setCurrentIndex(-1);
    grid->addWidget(Combo1, 1, 1);
    chkMapAutofocus = Box(Frame2, "chkMapAutofocus", "Map Autofocus");
    grid->addWidget(chkMapAutofocus, 1, 2);

    auto* airfields = new QGroupBox("Airfields Options", Frame2);
    Name(airfields, "FraAirfieldsOptions");
    auto* a = new QGridLayout(airfields);
    a->setSpacing(2);
    // Names and indices run from 0 to 3 while the captions say ILS1 to ILS4. Each colour function
    // keeps its own copy of i and so stays with its element.
    for (int i = 0; i < 4; ++i) {
        auto* b = Colour(
            airfields, "", [&s, i]() -> std::int32_t& { return s.AirfIlsCol[static_cast<std::size_t>(i)]; },
            [this] { Do(Refresh::Map); });
        Name(b, QString("cmdILS1Col_%1").arg(i));
        cmdILS1Col[static_cast<std::size_t>(i)] = b;
        auto* label = new QLabel(QString("ILS%1 Color").arg(i + 1), airfields);
        Name(label, QString("lblILS1Color_%1").arg(i));
        a->addWidget(b, i, 0);
        a->addWidget(label, i, 1);
    }
    auto redraw = [this] { Do(Refresh::Map); };
    chkTACANLabels = Box(airfields, "chkTACANLabels", "TACAN Labels");
    cmdColorTACAN = Colour(
        airfields, "cmdColorTACAN", [&s]() -> std::int32_t& { return s.TacanLabelColor; }, redraw);
    // As with the cursor font, the dialog may alter the label colour, so the colour button is
    // refreshed before the map is redrawn.
    cmdFontTACAN = FontButton(airfields, "cmdFontTACAN", "Font", &SettingsRecord::TacanLabelFont,
                              &SettingsRecord::TacanLabelColor, [this] {
                                  ShowColour(cmdColorTACAN, context_.Settings.TacanLabelColor);
                                  Do(Refresh::Map);
                              });
    chkILSLabels = Box(airfields, "chkILSLabels", "ILS Labels");
    cmdColorILS = Colour(
        airfields, "cmdColorILS", [&s]() -> std::int32_t& { return s.IlsLabelColor; }, redraw);
    cmdFontILS = FontButton(airfields, "cmdFontILS", "Font", &SettingsRecord::IlsLabelFont,
                            &SettingsRecord::IlsLabelColor, [this] {
                                ShowColour(cmdColorILS, context_.Settings.IlsLabelColor);
                                Do(Refresh::Map);
                            });
    a->addWidget(chkTACANLabels, 0, 2);
    a->addWidget(cmdFontTACAN, 0, 3);
    a->addWidget(cmdColorTACAN, 0, 4);
    a->addWidget(chkILSLabels, 1, 2);
    a->addWidget(cmdFontILS, 1, 3);
    a->addWidget(cmdColorILS, 1, 4);
    a->addWidget(new QLabel("TACAN Icon", airfields), 2, 2);
    cmbSelectIcon = new QComboBox(airfields);
    Name(cmbSelectIcon, "cmbSelectIcon");
    a->addWidget(cmbSelectIcon, 2, 3, 1, 2);
    chkShowTACANIcon = Box(airfields, "chkShowTACANIcon", "Show TCN Icon");
    cmdTCIconCol = Colour(
        airfields, "cmdTCIconCol", [&s]() -> std::int32_t& { return s.AirfTacanCol; }, redraw);
    chkShowTACANRange = Box(airfields, "chkShowTACANRange", "Show TCN Range");
    cmdTCCircleCol = Colour(
        airfields, "cmdTCCircleCol", [&s]() -> std::int32_t& { return s.AirfTacanRangeCol; }, redraw);
    a->addWidget(chkShowTACANIcon, 3, 2);
    a->addWidget(cmdTCIconCol, 3, 3);
    a->addWidget(chkShowTACANRange, 4, 2);
    a->addWidget(cmdTCCircleCol, 4, 3);
    txtILSDrawDist = NumberBox(airfields, "txtILSDrawDist", &SettingsRecord::AirfIlsDist, 0);
    // An ILS angle above 180 or a tail angle above 90 is cut to that limit as it is entered.
    txtILSAngle = NumberBox(airfields, "txtILSAngle", &SettingsRecord::AirfIlsAngle, 180);
    txtTailAngle = NumberBox(airfields, "txtTailAngle", &SettingsRecord::AirfIlsTailAngle, 90);
    const std::pair<QLineEdit*, std::pair<const char*, const char*>> numbers[] = {
        {txtILSDrawDist, {"ILS Drawing Distance", "nm"}},
        {txtILSAngle, {"ILS Drawing Angle", "\u00B0"}},
        {txtTailAngle, {"ILS Tail Angle", "\u00B0"}},
    };
    // Rows 0 to 4 are taken by the colours, labels and icon controls. The three numbers fill rows
    // 5 to 7, so the boxed-label switches land in row 8 and the label position in row 9.
    int row = 5;
    for (const auto& [box, texts] : numbers) {
        a->addWidget(new QLabel(texts.first, airfields), row, 0, 1, 2);
        a->addWidget(box, row, 2);
        a->addWidget(new QLabel(QString::fromUtf8(texts.second), airfields), row, 3);
        ++row;
    }
    chkShowAll = Box(airfields, "chkShowAll", "Show All ILS");
    chkTACANLabelsBoxed = Box(airfields, "chkTACANLabelsBoxed", "TACAN Labels Boxed");
    chkILSLabelsBoxed = Box(airfields, "chkILSLabelsBoxed", "ILS Labels Boxed");
    a->addWidget(chkShowAll, 4, 0, 1, 2);
    a->addWidget(chkTACANLabelsBoxed, row, 0, 1, 2);
    a->addWidget(chkILSLabelsBoxed, row, 2, 1, 2);
    ++row;
    a->addWidget(new QLabel("TACAN Label Position", airfields), row, 0, 1, 2);
    auto* positions = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(airfields);
        Name(option, QString("OptTACANLabelPos_%1").arg(i));
        OptTACANLabelPos[static_cast<std::size_t>(i)] = option;
        // The four options form a two by two square: option 2 is at the lower left, option 3 at
        // the lower right.
        positions->addWidget(option, i / 2, i % 2);
        QObject::connect(option, &QRadioButton::toggled, this, [this, i](bool on) {
            // Picking an option raises the signal twice, once for the one switched off; only the
            // one switched on may store its number.
            if (on) {
                context_.Settings.TacanLabelPosition = static_cast<std::uint8_t>(i);
                Do(Refresh::Map);
            }
        });
    }
    a->addLayout(positions, row, 2, 1, 2);
    grid->addWidget(airfields, 2, 0, 1, 3);
    chkDebug = Box(Frame2, "chkDebug", "Debug");
    chkDebug->setVisible(false);
    grid->addWidget(chkDebug, 3, 0);

    QObject::connect(Check7, &QCheckBox::stateChanged, this, [this] {
        const bool on = Check7->checkState() == Qt::Checked;
        context_.Settings.AutoFriends = on;
        // The callback is told after the setting is stored; no redraw is requested from here.
        if (context_.SetAutoFriends) {
            context_.SetAutoFriends(on);
        }
    });
    Bind(Check8, &SettingsRecord::ShowAINames, Refresh::Overlay);
    Bind(chkMapAutofocus, &SettingsRecord::MapAutofocus, Refresh::None);
    Bind(chkTACANLabels, &SettingsRecord::DrawTacanLabels, Refresh::Map);
    Bind(chkILSLabels, &SettingsRecord::DrawIlsLabels, Refresh::Map);
    Bind(chkShowTACANIcon, &SettingsRecord::DrawTacanIconVisible, Refresh::Map);
    Bind(chkShowTACANRange, &SettingsRecord::DrawTacanRangeVisible, Refresh::Map);
    Bind(chkShowAll, &SettingsRecord::AirfShowAllIls, Refresh::Map);
    Bind(chkTACANLabelsBoxed, &SettingsRecord::DrawTacanLabelsBoxed, Refresh::Map);
    Bind(chkILSLabelsBoxed, &SettingsRecord::DrawIlsLabelsBoxed, Refresh::Map);
    QObject::connect(chkDebug, &QCheckBox::stateChanged, this, [this] {
        if (context_.SetDebugDump) {
            context_.SetDebugDump(chkDebug->checkState() == Qt::Checked);
        }
    });
    QObject::connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no entry is selected, as for a stored scale outside the list; the setting
        // is then left alone.
        if (index < 0) {
            return;
        }
        std::string text = FromQString(Combo1->itemText(index));
        context_.Settings.MiniMapScale = RoundToInt16(ParseNumber(text));
        // The minimap is laid out for the new scale first, then its view rectangle is computed and
        // painted.
        if (context_.ReloadMiniMap) {
            context_.ReloadMiniMap();
        }
        if (context_.UpdateMiniMap) {
            context_.UpdateMiniMap();
        }
    });
    QObject::connect(cmbSelectIcon, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The list position is the stored icon number itself: 0 is "None" and n is "Icon #n".
        context_.Settings.AirfTacanIco = index;
        Do(Refresh::Map);
    });
}

// Row numbers in the arrays are the action numbers across both pages, 0 to 11 on the first and 12
// to 24 on the second. Only the grid row restarts, so action 12 sits in row 0 of the second page
// and action 24 in row 12.
void ViewFrm::BuildKeyPages()
{
    QGridLayout* grids[2] = {new QGridLayout(Frame3), new QGridLayout(Frame4)};
    for (QGridLayout* g : grids) {
        g->setContentsMargins(4, 2, 4, 2);
        g->setVerticalSpacing(0);
    }
    for (int i = 0; i < ShortcutCount; ++i) {
        QWidget* page = i < 12 ? Frame3 : Frame4;
        QGridLayout* g = grids[i < 12 ? 0 : 1];
        const int row = i < 12 ? i : i - 12;
        auto* label = new QLabel(ToQString(ShortcutActionName(i)), page);
        Name(label, QString("lblKey_%1").arg(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* box = new KeyCaptureBox(i, *this, page);
        Name(box, QString("txtKey_%1").arg(i));
        auto* set = new QPushButton(page);
        Name(set, QString("cmdSet_%1").arg(i));
        set->setFixedSize(16, 16);
        set->setToolTip("Set a new key");
        lblKey[static_cast<std::size_t>(i)] = label;
        txtKey[static_cast<std::size_t>(i)] = box;
        cmdSet[static_cast<std::size_t>(i)] = set;
        g->addWidget(label, row, 0);
        g->addWidget(box, row, 1);
        g->addWidget(set, row, 2);
        // The click only starts the capture for this row; the key itself arrives later through the
        // row's box.
        QObject::connect(set, &QPushButton::clicked, this, [this, i] { capture_.Start(i); });
    }
    cmdLoadDefaults = new QPushButton("Load Defaults", Frame3);
    Name(cmdLoadDefaults, "cmdLoadDefaults");
    grids[0]->addWidget(cmdLoadDefaults, 12, 1);
    cmdLoadDefaults2 = new QPushButton("Load Defaults", Frame4);
    Name(cmdLoadDefaults2, "cmdLoadDefaults2");
    grids[1]->addWidget(cmdLoadDefaults2, 13, 1);
    // The capture changes the codes first, then the host is told. This function is copied into
    // both click handlers, which outlive the method.
    auto defaults = [this](int first, int last) {
        capture_.LoadDefaults(first, last);
        if (context_.BindingsChanged) {
            context_.BindingsChanged();
        }
    };
    // The two ranges match the rows of the pages, so each button restores only the keys shown
    // beside it.
    QObject::connect(cmdLoadDefaults, &QPushButton::clicked, this, [defaults] { defaults(0, 11); });
    QObject::connect(cmdLoadDefaults2, &QPushButton::clicked, this, [defaults] { defaults(12, 24); });
}

// The row must be 0 to 24 and the boxes must be built. As with the colour buttons, the raw colour
// is kept as a property next to the style.
void ViewFrm::ShowKeyRow(int row, const std::string& text, std::int32_t colour)
{
    KeyCaptureBox* box = txtKey[static_cast<std::size_t>(row)];
    box->setText(ToQString(text));
    const QColor c = ToQColor(static_cast<std::uint32_t>(colour));
    box->setStyleSheet(QString("background-color: %1;").arg(c.name()));
    box->setProperty("colour", colour);
}

void ViewFrm::FocusKeyRow(int row)
{
    // A key press goes to the widget with the focus, so this is what directs the next key to the
    // row's box.
    txtKey[static_cast<std::size_t>(row)]->setFocus(Qt::OtherFocusReason);
}

// Hands the request to the host; without a callback nothing happens.
void ViewFrm::InstallKeyboardHook()
{
    if (context_.InstallKeyboardHook) {
        context_.InstallKeyboardHook();
    }
}

void ViewFrm::RemoveKeyboardHook()
{
    if (context_.RemoveKeyboardHook) {
        context_.RemoveKeyboardHook();
    }
}

// The action numbers do not follow the names of the boxes: 7 is the AI box Check2 and 8 is the
// Real/Sim box Check1. Other numbers, 21 among them, have no box in this window and give null.
QCheckBox* ViewFrm::ToggleBox(int action) const
{
    switch (action) {
    case 7:
        return Check2;
    case 8:
        return Check1;
    case 9:
        return Check6;
    case 10:
        return Check4;
    case 11:
        return Check3;
    case 12:
        return Check5;
    case 13:
        return Check9;
    case 14:
        return chkShowLat;
    default:
        return nullptr;
    }
}

void ViewFrm::ToggleOption(int action)
{
    if (QCheckBox* box = ToggleBox(action)) {
        // Changing the box, not the setting, lets its connected handler store the value and ask
        // for the redraw, just as a click does.
        box->setCheckState(box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void ViewFrm::SetZoomScroll(int value)
{
    // The bar limits the value to its range and raises its signal only on a real change.
    ZoomScroll->setValue(value);
}

// Sets the controls from the settings. Each control that changes runs its handler, which writes to
// the very record being read here, so the list boxes need care below. A control that already has
// the right state raises no signal and causes no redraw.
void ViewFrm::Fill()
{
    const SettingsRecord& s = context_.Settings;
    auto tick = [](QCheckBox* box, bool on) { box->setCheckState(on ? Qt::Checked : Qt::Unchecked); };
    tick(Check3, s.BullseyeVisible);
    tick(Check4, s.RealLabelsVisible);
    tick(Check6, s.AILabelsVisible);
    tick(Check5, s.ShowHistory);
    tick(Check2, s.AIVisible);
    tick(Check1, s.RealVisible);
    tick(Check7, s.AutoFriends);
    tick(Check8, s.ShowAINames);
    tick(Check9, s.ShowAreaNames);
    // A scale outside the list shows no entry (the minimap clamps it where it divides).
    Combo1->setCurrentIndex(Combo1->findText(QString::number(s.MiniMapScale)));
    for (const ColourButton& c : colours_) {
        ShowColour(c.Button, c.Field());
    }
    // The numeric fields pass through their boxes: the stored value becomes the shown one.
    txtILSDrawDist->setText(QString::fromStdString(FormatNumberDot(s.AirfIlsDist, "0.00")));
    // The handler's limit applies here too: a stored ILS angle of 250 comes back as 180.
    txtILSAngle->setText(QString::fromStdString(FormatNumberDot(s.AirfIlsAngle, "0.00")));
    txtTailAngle->setText(QString::fromStdString(FormatNumberDot(s.AirfIlsTailAngle, "0.00")));
    {
        // Clearing and refilling the list changes its selection; without the block the handler
        // would overwrite the stored icon number before it is used below.
        const QSignalBlocker block(cmbSelectIcon);
        cmbSelectIcon->clear();
        cmbSelectIcon->addItem("None");
        for (int n = 1; n <= 31; ++n) {
            cmbSelectIcon->addItem(QString("Icon #%1").arg(n));
        }
        // With nothing selected, choosing the stored icon after the block ends is a real change,
        // so its handler runs and asks for a redraw.
        cmbSelectIcon->setCurrentIndex(-1);
    }
    // An icon outside the list selects nothing and keeps the stored value.
    if (s.AirfTacanIco >= 0 && s.AirfTacanIco <= 31) {
        cmbSelectIcon->setCurrentIndex(s.AirfTacanIco);
    }
    tick(chkILSLabels, s.DrawIlsLabels);
    tick(chkILSLabelsBoxed, s.DrawIlsLabelsBoxed);
    tick(chkShowTACANIcon, s.DrawTacanIconVisible);
    tick(chkShowTACANRange, s.DrawTacanRangeVisible);
    tick(chkTACANLabels, s.DrawTacanLabels);
    tick(chkTACANLabelsBoxed, s.DrawTacanLabelsBoxed);
    tick(chkShowAll, s.AirfShowAllIls);
    // The array has four options, so the number is checked before it is used as an index; a larger
    // one leaves the options untouched.
    if (s.TacanLabelPosition < 4) {
        OptTACANLabelPos[s.TacanLabelPosition]->setChecked(true);
    }
    tick(chkShowLat, s.ShowGrid);
    tick(chkGrid30Resolution, s.ShowGridSec);
    tick(chkMapAutofocus, s.MapAutofocus);
    // Showing the colours above runs no handler, so the cursor's stored colours and font are
    // announced here.
    if (context_.CursorStyleChanged) {
        context_.CursorStyleChanged();
    }
}
