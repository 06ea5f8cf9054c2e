/*
 * Turns pointer moves and button presses on the map into viewport changes and read-out texts,
 * which go out through the host. A move first updates the viewport, and the later steps read the
 * cursor from there. A press carries no position of its own, so it works with what the last move
 * left. The line's visibility and the floating text are kept between events, so a click can
 * refresh a line that is still shown.
 */
#include "display/mapview/MapInput.h"

#include "common/NumberText.h"

namespace {

const std::string Degree = "\xB0";

// Pads to three digits, so 7 becomes "007".
std::string Bearing3(int b)
{
    return FormatNumberDot(b, "000");
}

} // namespace

MeasureTexts MeasureReadOut(int b1, int b2, double rangeNm)
{
    MeasureTexts t;
    t.CursorBearings = Bearing3(b1) + Degree + " / " + Bearing3(b2) + Degree;
    t.CursorRange = FormatNumberDot(rangeNm, "##0.00") + " NM";
    t.Floating = Bearing3(b1) + Degree + " - " + FormatNumberDot(rangeNm, "##0.00") + "nm";
    return t;
}

std::string PositionText(double xKm, double yKm)
{
    return "x:" + FormatNumberDot(xKm, "0.00") + " / y:" + FormatNumberDot(yKm, "0.00");
}

MapInput::MapInput(MapView& map, const SettingsRecord& settings, MapInputHost& host)
    : map_(map), settings_(settings), host_(host)
{
}

void MapInput::MouseMove(int buttons, double x, double y)
{
    if (settings_.MapAutofocus) {
        host_.TakeFocus();
    }
    MapViewport& v = map_.View();
    map_.PointerMoved(x, y);
    // The mask must equal the left button: left and right held together (3) hide the line unless
    // the static cursor is on.
    if (settings_.StaticCursor || (buttons == MouseLeft && !v.ViewChanging)) {
        cursorLineVisible_ = true;
        host_.ShowMeasuringLine(true, v.LineStartX, v.LineStartY, x, y);
    } else {
        cursorLineVisible_ = false;
        host_.ShowMeasuringLine(false, v.LineStartX, v.LineStartY, x, y);
    }
    // Runs after the visibility is settled and before the label is shown, because it refills
    // floating_ only while the line is visible.
    UpdateBRs();
    host_.ShowFloatingLabel(cursorLineVisible_, floating_, x, y);

    std::string lat;
    std::string lon;
    v.CursorLatLonText(lat, lon);
    const std::string elevation = Elevations != nullptr ? Elevations->ReadOut(v.CursorMapX, v.CursorMapY) : " ";
    host_.SetStatusReadOut(PositionText(v.CursorMapX, v.CursorMapY), lat, lon, elevation);
}

void MapInput::MouseDown(int button)
{
    const MapViewport& v = map_.View();
    switch (button) {
    case MouseRight:
        host_.ShowPopupMenu();
        break;
    case MouseMiddle:
        map_.SetCenterOfScreen(false);
        break;
    case MouseLeft:
        host_.OfferBullseyeClick(v.CursorMapX, v.CursorMapY);
        if (Areas != nullptr && Areas->AreaInputMode()) {
            AreaInput();
        }
        // One left click serves the bullseye dialog, the area editor and the measuring start, in
        // this order.
        SetCursorStart();
        break;
    default:
        break;
    }
}

void MapInput::DblClick()
{
    map_.SetCenterOfScreen(false);
}

// Relies on the caller having checked Areas for null. With a region selected, clicks pair up into
// a first and a second point.
void MapInput::AreaInput()
{
    const MapViewport& v = map_.View();
    const double x = v.CursorMapX;
    const double y = v.CursorMapY;
    AreaMapInput& a = *Areas;
    if (!a.RegionSelected()) {
        a.SetClick(x, y);
        a.SetClickPoint(0, 1);
        a.GetXYFromMap();
        return;
    }
    if (a.FirstPointPending()) {
        a.SetClick(x, y);
        a.SetFirstPointPending(false);
        a.SetInstruction("First point added, click for second point...");
        return;
    }
    a.SetClick2(x, y);
    if (a.SingleClick()) {
        a.SetInstruction("Click on the map to add points...");
        a.GetXYFromMap();
        // The second point becomes the next first point, so clicks A, B, C give A-B and B-C. It is
        // stored after GetXYFromMap, which still finds the old pair. The other branch waits for a
        // fresh first point.
        a.SetClick(x, y);
    } else {
        a.SetFirstPointPending(true);
        a.SetInstruction("Click on the map to add points...");
        a.GetXYFromMap();
    }
}

void MapInput::SetCursorStart()
{
    MapViewport& v = map_.View();
    const double w = map_.Surface().Width();
    const double h = map_.Surface().Height();
    // Undoes zoom and pan: on a surface 6000 twips wide with Resolution 2 and centre 6000, a
    // cursor at 4500 gives (4500 - 3000) / 2 + 6000 = 6750.
    v.CursorStartX = (v.CursorScreenX - w / 2) / v.Resolution + v.ViewCenterX;
    v.CursorStartY = (v.CursorScreenY - h / 2) / v.Resolution + v.ViewCenterY;
    v.AnchorRefresh(w, h);
    host_.ShowMeasuringLine(cursorLineVisible_, v.LineStartX, v.LineStartY, v.CursorScreenX, v.CursorScreenY);
    // A line that stays shown (the static cursor) measures from the new start at once, not from the old
    // one until the next move.
    if (cursorLineVisible_) {
        UpdateBRs();
        host_.ShowFloatingLabel(true, floating_, v.CursorScreenX, v.CursorScreenY);
    }
}

void MapInput::UpdateBRs()
{
    const MapViewport& v = map_.View();
    const double tppx = v.TwipsPerPixelX;
    const BearingRange br1 =
        CalcBearingRange(v.CursorStartScreenX, v.CursorStartScreenY, v.CursorScreenX, v.CursorScreenY, tppx);
    const BearingRange br2 =
        CalcBearingRange(v.CursorScreenX, v.CursorScreenY, v.CursorStartScreenX, v.CursorStartScreenY, tppx);
    const BearingRange br3 = CalcBearingRange(v.BullsScreenX, v.BullsScreenY, v.CursorScreenX, v.CursorScreenY, tppx);
    // The ranges are measured between screen positions, so dividing by Resolution takes the zoom
    // out.
    const double r1 = br1.Range / v.Resolution;
    const double r3 = br3.Range / v.Resolution;
    if (cursorLineVisible_) {
        const MeasureTexts t = MeasureReadOut(br1.Bearing, br2.Bearing, r1);
        host_.SetCursorReadOut(t.CursorBearings, t.CursorRange);
        floating_ = t.Floating;
    } else {
        host_.SetCursorReadOut("", "");
    }
    host_.ShowBullseyeReadOut(br3.Bearing, r3);
}
