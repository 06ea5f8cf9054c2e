/*
 * Decides which area window is on screen and carries the user's choices between the windows, the
 * edit session and the model. The windows made here are built on first use and then only hidden,
 * so open is not the same as visible: the group window is open while its GroupIndex is not 0, the
 * editor while the session is, a point dialog while its flag is set. A window is filled, placed
 * and shown before its opener is hidden, and its place is kept before it is hidden itself. The
 * model's notifications return through the observer methods and refresh the lists.
 */
#include "display/areas/ui/AreaTools.h"

#include "appkit/TextConvert.h"
#include "appkit/WindowPlace.h"
#include "common/NumberText.h"
#include "display/areas/ui/AreasDetailsFrm.h"
#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/areas/ui/AreasFrm.h"
#include "display/areas/ui/PointDetailsFrm.h"
#include "display/base/ui/ToolWindow.h"
#include "display/base/ui/WindowUtilities.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double Twips = 15;

// Places are stored in twips and used in pixels: 3435 twips give 229 pixels, and KeepPlace turns
// 229 back into 3435.
int Px(double twips)
{
    return static_cast<int>(std::lround(twips / Twips));
}

// Places a window at its remembered position (twips). A window that has none (0, 0: the screen's corner,
// over the main window's menus) opens where the window it comes from stands, whole on the screen.
void PlaceAt(QWidget& window, double left, double top, const QWidget* from)
{
    // Only both zero counts as no place; a window at the left edge with another top keeps it.
    // Without from the window goes to (0, 0).
    if (left == 0 && top == 0 && from != nullptr) {
        PlaceFrame(window, FramePosition(*from), true);
        return;
    }
    PlaceFrame(window, QPoint(Px(left), Px(top)));
}

// Keeps a window's position (twips).
void KeepPlace(const QWidget& window, double& left, double& top)
{
    const QPoint frame = FramePosition(window);
    left = frame.x() * Twips;
    top = frame.y() * Twips;
}

QString Fixed2(double value)
{
    return QString::fromStdString(FormatNumberDot(value, "0.00"));
}

} // namespace

// The base is built before ctx_, so it takes its references from the parameter. Observing begins
// last, when no notification can meet a half-built object.
AreaTools::AreaTools(AreaToolsContext context)
    : AreaCommands(AreaCommandsContext{context.Prompts, context.Areas, context.Files}), ctx_(context),
      session_(context.Areas, SurfaceTextMeasure(context.Map.Surface()))
{
    ctx_.Areas.AddObserver(*this);
}

AreaTools::~AreaTools()
{
    // The editor is destroyed before the session, being declared after it, so the session must
    // lose its callback to the editor here. Leaving the model's observers keeps the model from
    // calling a dead object.
    session_.Changed = nullptr;
    ctx_.Areas.RemoveObserver(*this);
}

void AreaTools::Attach(const DisplayContext& shell)
{
    shell_.emplace(shell);
    shell.Windows.WhenToolWindowMade(AreasToolWindow.Id, [this](ToolWindow& frame) {
        tree_ = new AreasFrm(*this, frame.Content());
        tree_->RefreshList("");
    });
}

ToolWindow* AreaTools::AreasWindow() const
{
    return shell_ ? shell_->Windows.Tool(AreasToolWindow.Id) : nullptr;
}

void AreaTools::AreaTreeChanged(const std::string& selectKey)
{
    if (tree_ != nullptr) {
        tree_->RefreshList(selectKey);
    }
}

void AreaTools::AreaGroupListChanged()
{
    if (groupWindow_ != nullptr && groupWindow_->GroupIndex != 0) {
        groupWindow_->RefreshList();
    }
}

void AreaTools::UpdateMainCommands()
{
    MainWindowOperations* main = shell_ ? shell_->Windows.MainOperations() : nullptr;
    if (main == nullptr) {
        return;
    }
    // Worked out anew from the open states, not switched, so callers must change the state first.
    // Leaving the editor with its group window still open keeps the commands disabled.
    const bool enabled = !Editing();
    for (const char* command : {"mnuTheaters", "mnuFAreas", "chkAreas", "mnuAddnewIconArea"}) {
        main->SetCommandEnabled(command, enabled);
    }
}

bool AreaTools::GroupWindowOpen() const
{
    // Visibility will not do here: the group window is hidden while the editor stands in its
    // place, yet its group is still being worked on.
    return groupWindow_ != nullptr && groupWindow_->GroupIndex != 0;
}

void AreaTools::OpenGroupWindow(std::int32_t groupIndex)
{
    if (groupWindow_ == nullptr) {
        groupWindow_ = std::make_unique<AreasDetailsListFrm>(*this);
    }
    AreasDetailsListFrm& window = *groupWindow_;
    // The index marks the window as open, so it is set before UpdateMainCommands asks. The window
    // is reused, and CopyTargetGroup would otherwise keep its value from the group before.
    window.GroupIndex = groupIndex;
    window.CopyTargetGroup = 0;
    if (const DisplaySettings* values = Values()) {
        PlaceAt(window, values->AreaDetailListLeft, values->AreaDetailListTop, AreasWindow());
    }
    window.RefreshList();
    window.show();
    SetFormTopMost(&window);
    UpdateMainCommands();
    if (ToolWindow* areas = AreasWindow()) {
        areas->hide();
    }
}

void AreaTools::ExitGroupWindow()
{
    if (groupWindow_ == nullptr || groupWindow_->GroupIndex == 0) {
        return;
    }
    AreasDetailsListFrm& window = *groupWindow_;
    // Cleared first, so that UpdateMainCommands finds the window closed and a group list
    // notification no longer refreshes it.
    window.GroupIndex = 0;
    UpdateMainCommands();
    ToolWindow* areas = AreasWindow();
    DisplaySettings* values = Values();
    if (areas != nullptr && values != nullptr && !values->Settings.AreasFormState.Hidden) {
        areas->show();
        SetFormTopMost(areas);
    }
    ctx_.Areas.NotifyTreeChanged("");
    if (values != nullptr) {
        KeepPlace(window, values->AreaDetailListLeft, values->AreaDetailListTop);
    }
    window.hide();
}

void AreaTools::ShowEditor()
{
    if (editor_ == nullptr) {
        editor_ = std::make_unique<AreasDetailsFrm>(*this, session_);
        session_.Changed = [this] { editor_->Sync(); };
    }
    if (const DisplaySettings* values = Values()) {
        // The opener gives the position when the editor has none of its own; the cast gives both
        // arms of the choice a common type.
        const QWidget* from = GroupWindowOpen() ? static_cast<QWidget*>(groupWindow_.get()) : AreasWindow();
        PlaceAt(*editor_, values->AreaDetailLeft, values->AreaDetailTop, from);
    }
    editor_->Sync();
    editor_->show();
    SetFormTopMost(editor_.get());
    UpdateMainCommands();
}

void AreaTools::OpenEditor(std::int32_t groupIndex, std::int32_t areaIndex)
{
    if (session_.IsOpen()) {
        return;
    }
    const bool opened = areaIndex == 0 ? session_.OpenNew(groupIndex) : session_.OpenStored(groupIndex, areaIndex);
    if (!opened) {
        return;
    }
    ShowEditor();
    if (groupWindow_ != nullptr) {
        groupWindow_->hide();
    }
}

void AreaTools::AddNewIconArea()
{
    if (session_.IsOpen() || GroupWindowOpen()) {
        return;
    }
    const std::int32_t folder = ctx_.Areas.FindOrAddAreaFolder("");
    // The group must exist first, as the session opens the new icon by the group's index, at the
    // map position of the pointer.
    const std::int32_t group = ctx_.Areas.AddTempAreaGroup(folder);
    if (ToolWindow* areas = AreasWindow()) {
        areas->hide();
    }
    const MapViewport& view = ctx_.Map.View();
    if (!session_.OpenNewIcon(group, view.CursorMapX, view.CursorMapY)) {
        return;
    }
    ShowEditor();
    ctx_.Areas.NotifyGroupListChanged();
}

void AreaTools::EditorOk()
{
    CloseEditor(true);
}

void AreaTools::EditorCancel()
{
    CloseEditor(false);
}

void AreaTools::CloseEditor(bool ok)
{
    // A point dialog still open goes as by its Cancel: nothing writes into a closed editor.
    LineDialogCancel();
    PointDialogCancel();
    // The session ends before UpdateMainCommands, which asks whether it is open.
    // OpenedFromIconMenu is read after that, so the session has to keep the answer beyond Ok and
    // Cancel.
    if (ok) {
        session_.Ok();
    } else {
        session_.Cancel();
    }
    UpdateMainCommands();
    DisplaySettings* values = Values();
    if (session_.OpenedFromIconMenu()) {
        ToolWindow* areas = AreasWindow();
        if (areas != nullptr && values != nullptr && !values->Settings.AreasFormState.Hidden) {
            areas->show();
            SetFormTopMost(areas);
        }
    } else if (groupWindow_ != nullptr && GroupWindowOpen()) {
        groupWindow_->show();
        groupWindow_->RefreshList();
    }
    if (editor_ != nullptr) {
        if (values != nullptr) {
            KeepPlace(*editor_, values->AreaDetailLeft, values->AreaDetailTop);
        }
        // Cancelling a point dialog above can show the editor again, so it is hidden here at the
        // end.
        editor_->hide();
    }
}

void AreaTools::OpenLineDialog(int lineIndex)
{
    const AreaRecord& area = session_.Area();
    // A line number that the dialog's 16-bit index cannot hold is not edited there.
    if (!session_.IsOpen() || (lineIndex != 0 && Element(area.Lines, lineIndex) == nullptr) || lineIndex > INT16_MAX) {
        return;
    }
    // An open dialog is cancelled before it is reused, so that each PointDialogOpened is matched
    // by one PointDialogClosed; text typed but not confirmed is dropped.
    if (lineDialogOpen_) {
        LineDialogCancel();
    }
    if (lineDialog_ == nullptr) {
        lineDialog_ = std::make_unique<PointDetailsFrm>(*this);
    }
    PointDetailsFrm& dialog = *lineDialog_;
    dialog.LineIndex = static_cast<std::int16_t>(lineIndex);
    for (QLineEdit* box : {dialog.Text1, dialog.Text2, dialog.Text4, dialog.Text3}) {
        box->clear();
    }
    if (const AreaLine* line = Element(area.Lines, lineIndex)) {
        dialog.Text1->setText(Fixed2(line->X1));
        dialog.Text2->setText(Fixed2(line->Y1));
        // Text4 takes X2 and Text3 takes Y2, against the order of their numbers; LineDialogOk
        // reads them the same way round.
        dialog.Text4->setText(Fixed2(line->X2));
        dialog.Text3->setText(Fixed2(line->Y2));
    }
    ShowPointEntry(dialog, lineDialogOpen_, &DisplaySettings::AreaPointLeft, &DisplaySettings::AreaPointTop, true);
}

// Both dialogs share this and ClosePointEntry: open refers to the dialog's own flag, and the
// member pointers choose which pair of settings holds its place. The editor is hidden last because
// PlaceAt may need its position.
void AreaTools::ShowPointEntry(QWidget& dialog, bool& open, double DisplaySettings::*left, double DisplaySettings::*top,
                               bool hideEditor)
{
    if (const DisplaySettings* values = Values()) {
        PlaceAt(dialog, values->*left, values->*top, editor_.get());
    }
    open = true;
    session_.PointDialogOpened();
    dialog.show();
    SetFormTopMost(&dialog);
    if (hideEditor && editor_ != nullptr) {
        editor_->hide();
    }
}

void AreaTools::ClosePointEntry(QWidget& dialog, bool& open, double DisplaySettings::*left,
                                double DisplaySettings::*top)
{
    open = false;
    if (DisplaySettings* values = Values()) {
        KeepPlace(dialog, values->*left, values->*top);
    }
    dialog.hide();
    session_.PointDialogClosed();
    if (editor_ != nullptr && session_.IsOpen()) {
        editor_->show();
    }
}

void AreaTools::CloseLineDialog()
{
    ClosePointEntry(*lineDialog_, lineDialogOpen_, &DisplaySettings::AreaPointLeft, &DisplaySettings::AreaPointTop);
}

void AreaTools::LineDialogOk()
{
    if (!lineDialogOpen_) {
        return;
    }
    const PointDetailsFrm& d = *lineDialog_;
    const std::string x1 = FromQString(d.Text1->text());
    const std::string y1 = FromQString(d.Text2->text());
    const std::string x2 = FromQString(d.Text4->text());
    const std::string y2 = FromQString(d.Text3->text());
    // LineIndex 0 stands for a new line; the texts go over as typed, and reading them as numbers
    // is left to the session.
    session_.ApplyLine(d.LineIndex, x1, y1, x2, y2);
    CloseLineDialog();
}

void AreaTools::LineDialogCancel()
{
    if (lineDialogOpen_) {
        CloseLineDialog();
    }
}

void AreaTools::OpenPointDialog(int pointIndex)
{
    const AreaRecord& area = session_.Area();
    if (!session_.IsOpen() || (pointIndex != 0 && Element(area.FlightPlanPoints, pointIndex) == nullptr)) {
        return;
    }
    if (pointDialogOpen_) {
        PointDialogCancel();
    }
    if (pointDialog_ == nullptr) {
        pointDialog_ = std::make_unique<FPPointDetailsFrm>(*this);
    }
    FPPointDetailsFrm& dialog = *pointDialog_;
    dialog.PointIndex = pointIndex;
    for (QLineEdit* box : {dialog.Text1, dialog.Text2, dialog.Text3}) {
        box->clear();
    }
    // Nav is the choice for a new point; a stored point replaces it below, so a choice left from
    // the last use cannot show.
    dialog.SelectPointType(PointTypeNav);
    if (const FlightPlanPoint* point = Element(area.FlightPlanPoints, pointIndex)) {
        dialog.Text1->setText(Fixed2(point->X));
        dialog.Text2->setText(Fixed2(point->Y));
        dialog.Text3->setText(Fixed2(point->Alt));
        dialog.SelectPointType(point->PointType);
    }
    // "Add Point" leaves the editor in sight and usable.
    ShowPointEntry(dialog, pointDialogOpen_, &DisplaySettings::AreaPointFpLeft, &DisplaySettings::AreaPointFpTop,
                   pointIndex != 0);
}

void AreaTools::ClosePointDialog()
{
    ClosePointEntry(*pointDialog_, pointDialogOpen_, &DisplaySettings::AreaPointFpLeft,
                    &DisplaySettings::AreaPointFpTop);
}

void AreaTools::PointDialogOk()
{
    if (!pointDialogOpen_) {
        return;
    }
    const FPPointDetailsFrm& d = *pointDialog_;
    const std::string x = FromQString(d.Text1->text());
    const std::string y = FromQString(d.Text2->text());
    const std::string alt = FromQString(d.Text3->text());
    session_.ApplyPoint(d.PointIndex, x, y, alt, d.SelectedPointType());
    ClosePointDialog();
}

void AreaTools::PointDialogCancel()
{
    // ClosePointDialog dereferences pointDialog_, which is null until first use; the flag guards
    // that, so CloseEditor can call this without knowing whether a dialog was ever opened.
    if (pointDialogOpen_) {
        ClosePointDialog();
    }
}
