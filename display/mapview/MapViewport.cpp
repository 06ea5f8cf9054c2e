/*
 * Converts positions between map km, view units, surface twips, feet and degrees, and changes the
 * zoom and centre those conversions depend on. View units lie between km and the surface: km are
 * scaled by twips per pixel, then shifted by the view centre, multiplied by the zoom and moved to
 * the middle of the surface. The y axis turns over between km, which run north, and view units,
 * which run south. Surface positions held in fields go stale when the zoom or centre changes,
 * until AnchorRefresh recomputes them.
 */
#include "display/mapview/MapViewport.h"

#include "common/NumberText.h"

#include <cmath>

namespace {

constexpr double BearingPi = 3.14159265358979;
constexpr double FeetPerLatDegree = 365221.8846;

// Expects v not negative. Cutting keeps the minutes below 60: 41.99999 gives 41 and 59.999, where
// rounding would give 60.000.
void DegreesMinutes(double v, std::int64_t& degrees, double& minutes)
{
    const double d = std::floor(v);
    degrees = static_cast<std::int64_t>(d);
    minutes = std::floor((v - d) * 60 * 1000) / 1000;
}

} // namespace

// atan covers only half a circle, so the sign of dx picks the offset. With y growing south, dx 100
// and dy -100 give -45 + 90 = 45; dx -100 and dy -100 give 45 + 270 = 315. A vertical line is
// handled apart because dy / dx would divide by zero.
BearingRange CalcBearingRange(double x1, double y1, double x2, double y2, double twipsPerPixelX)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    BearingRange result;
    result.Range = std::sqrt(dx * dx + dy * dy) / (twipsPerPixelX * KmPerNm);
    double a = 0;
    if (dx < 0) {
        a = RoundHalfEven(std::atan(dy / dx) * 180 / BearingPi + 270);
    } else if (dx > 0) {
        a = RoundHalfEven(std::atan(dy / dx) * 180 / BearingPi + 90);
    } else {
        a = dy > 0 ? 180 : 0;
    }
    // Reached by due north, by two equal points (range 0) and by a bearing such as 0.2 that rounds
    // down to 0.
    if (a == 0) {
        a = 360;
    }
    result.Bearing = static_cast<std::int16_t>(a);
    return result;
}

void FeetToLatLon(double east, double north, double lat0, double lon0, double& lat, double& lon)
{
    // The latitude comes first because the longitude is scaled by the cosine at the point itself,
    // not at the origin. LatLonToFeet uses the same parallel, which lets the two undo each other.
    const double latRad = (lat0 * FeetPerLatDegree + north) / EarthRadiusFeet;
    const double c = std::cos(latRad);
    const double lonRad = (lon0 * RadiansPerDegree * EarthRadiusFeet * c + east) / (c * EarthRadiusFeet);
    lat = latRad * DegreesPerRadian;
    lon = lonRad * DegreesPerRadian;
}

void LatLonToFeet(double lat, double lon, double lat0, double lon0, double& east, double& north)
{
    // The origin goes through FeetPerLatDegree and the point through the radius; the two factors
    // differ by about 0.4 feet per degree, so exchanging one for the other shifts the result.
    north = lat * RadiansPerDegree * EarthRadiusFeet - lat0 * FeetPerLatDegree;
    const double c = std::cos(lat * RadiansPerDegree);
    east = lon * RadiansPerDegree * EarthRadiusFeet * c - lon0 * RadiansPerDegree * EarthRadiusFeet * c;
}

void LatLonText(double mapX, double mapY, double lat0, double lon0, std::string& latText, std::string& lonText)
{
    double lat = 0;
    double lon = 0;
    FeetToLatLon(mapX * FeetPerKm, mapY * FeetPerKm, lat0, lon0, lat, lon);
    std::string latLetter = "N";
    std::string lonLetter = "E";
    // The sign is taken off before the split, because floor runs downwards: -0.5 would split into
    // -1 degree and 30 minutes instead of S 0 degrees 30 minutes.
    if (lat < 0) {
        latLetter = "S";
        lat = -lat;
    }
    if (lon < 0) {
        lonLetter = "W";
        lon = -lon;
    }
    std::int64_t d = 0;
    double m = 0;
    DegreesMinutes(lat, d, m);
    latText = latLetter + FormatNumberDot(static_cast<double>(d), "00") + "\xB0 " + FormatNumberDot(m, "00.000") + "'";
    DegreesMinutes(lon, d, m);
    lonText = lonLetter + FormatNumberDot(static_cast<double>(d), "000") + "\xB0 " + FormatNumberDot(m, "00.000") + "'";
}

// The zoom must be above 0, or the logarithm is not finite.
int ZoomExponent(double resolution)
{
    return static_cast<int>(RoundHalfEven(std::log(resolution) / std::log(2.0)));
}

// From zoom 3 the exponent 1.58 rounds to 2, so a step in gives 8 and a step out gives 2.
double StepResolution(double resolution, bool zoomIn)
{
    int e = ZoomExponent(resolution);
    if (zoomIn && e < MaxZoomExponent) {
        ++e;
    } else if (!zoomIn && e > MinZoomExponent) {
        --e;
    }
    return std::pow(2.0, e);
}

int ZoomScrollZero(int min, int max)
{
    // For the range 0 to 16384 this is 3 / 14 * 16385 = 3511.07, so 3511.
    return static_cast<int>(RoundHalfEven(3.0 / 14.0 * (max - min + 1)));
}

// The two sides of the zero position have different scales: 0 to 3511 covers three powers of two,
// 3511 to 16384 covers ten.
double ResolutionFromScroll(int min, int max, int value)
{
    const int zero = ZoomScrollZero(min, max);
    double e = 0;
    if (value < zero) {
        e = static_cast<double>(value - zero) / (min - zero) * MinZoomExponent;
    } else if (max != zero) {
        e = static_cast<double>(value - zero) / (max - zero) * MaxZoomExponent;
    }
    return std::pow(2.0, e);
}

// Zoom 2 has exponent 1 and lands at 3511 + 1287 = 4798; zoom 0.125 lands at 0. Zooms between two
// powers share the position of the nearest one.
int ScrollFromResolution(int min, int max, double resolution)
{
    const int zero = ZoomScrollZero(min, max);
    const int e = ZoomExponent(resolution);
    if (e < 0) {
        return zero + static_cast<int>(RoundHalfEven(static_cast<double>(e) / MinZoomExponent * (min - zero)));
    }
    return zero + static_cast<int>(RoundHalfEven(static_cast<double>(e) / MaxZoomExponent * (max - zero)));
}

std::string ZoomLabelText(double resolution)
{
    return "Zoom: x" + FormatNumberDot(resolution, "0.0#####");
}

// At 15 twips per pixel and zoom 2, a point 10 km east of the centre lies 10 * 15 * 2 = 300 twips
// right of the middle.
double MapViewport::MapToSurfaceX(double x, double w) const
{
    return (x * TwipsPerPixelX - ViewCenterX) * Resolution + w / 2;
}

double MapViewport::MapToSurfaceY(double y, double h) const
{
    return ((Size - y) * TwipsPerPixelY - ViewCenterY) * Resolution + h / 2;
}

// Here y already runs south, so it is not subtracted from Size as in MapToSurfaceY.
double MapViewport::PictureToSurfaceY(double ySouth, double h) const
{
    return (ySouth * TwipsPerPixelY - ViewCenterY) * Resolution + h / 2;
}

double MapViewport::ViewToSurfaceX(double vx, double w) const
{
    return (vx - ViewCenterX) * Resolution + w / 2;
}

double MapViewport::ViewToSurfaceY(double vy, double h) const
{
    return (vy - ViewCenterY) * Resolution + h / 2;
}

double MapViewport::SurfaceToViewX(double sx, double w) const
{
    return (sx - w / 2) / Resolution + ViewCenterX;
}

double MapViewport::SurfaceToViewY(double sy, double h) const
{
    return (sy - h / 2) / Resolution + ViewCenterY;
}

double MapViewport::SurfaceToMapX(double sx, double w) const
{
    return SurfaceToViewX(sx, w) / TwipsPerPixelX;
}

double MapViewport::SurfaceToMapY(double sy, double h) const
{
    return Size - SurfaceToViewY(sy, h) / TwipsPerPixelY;
}

void MapViewport::CursorLatLonText(std::string& latText, std::string& lonText) const
{
    LatLonText(CursorMapX, CursorMapY, Lat0, Lon0, latText, lonText);
}

void MapViewport::AnchorRefresh(double w, double h)
{
    LineStartX = static_cast<float>(ViewToSurfaceX(CursorStartX, w));
    LineStartY = static_cast<float>(ViewToSurfaceY(CursorStartY, h));
    BullsScreenX = ViewToSurfaceX(BullsX, w);
    BullsScreenY = ViewToSurfaceY(BullsY, h);
    // Copied from the single-precision fields, so both sets of start positions carry the same
    // rounding.
    CursorStartScreenX = LineStartX;
    CursorStartScreenY = LineStartY;
}

// Only the centre is limited, so near an edge the window can still reach past the theater. With
// Size 0 the centre is forced to 0.
void MapViewport::ClampCentre()
{
    const double maxX = TwipsPerPixelX * Size;
    const double maxY = TwipsPerPixelY * Size;
    if (ViewCenterX < 0) {
        ViewCenterX = 0;
    } else if (ViewCenterX > maxX) {
        ViewCenterX = maxX;
    }
    if (ViewCenterY < 0) {
        ViewCenterY = 0;
    } else if (ViewCenterY > maxY) {
        ViewCenterY = maxY;
    }
}

// The pointer's distance from the middle is divided by the zoom to get view units: width 12000,
// pointer at 9000 and zoom 2 move the centre 1500 to the right.
void MapViewport::CentreOnCursor()
{
    ViewCenterX -= (PicWidth / 2 - CursorScreenX) / Resolution;
    ViewCenterY -= (PicHeight / 2 - CursorScreenY) / Resolution;
    ClampCentre();
}

// Half a screen covers less map as the zoom grows: a width of 12000 twips moves 6000 view units at
// zoom 1 and 3000 at zoom 2. Up subtracts because view y runs south.
void MapViewport::Pan(int direction)
{
    switch (direction) {
    case MoveUp:
        ViewCenterY -= (PicHeight / 2) / Resolution;
        break;
    case MoveDown:
        ViewCenterY += (PicHeight / 2) / Resolution;
        break;
    case MoveLeft:
        ViewCenterX -= (PicWidth / 2) / Resolution;
        break;
    case MoveRight:
        ViewCenterX += (PicWidth / 2) / Resolution;
        break;
    case MoveToTheaterCentre:
        ViewCenterX = Size / 2 * TwipsPerPixelX;
        ViewCenterY = Size / 2 * TwipsPerPixelY;
        break;
    default:
        break;
    }
    ClampCentre();
}

void MapViewport::CentreOnTheater()
{
    ViewCenterX = Size * TwipsPerPixelX / 2;
    ViewCenterY = Size * TwipsPerPixelX / 2;
}

// Neither clamps nor checks; MapView::SetViewShortcut turns away unusable zooms before calling.
void MapViewport::Recall(const ViewShortcut& preset)
{
    ViewCenterX = preset.CenterX;
    ViewCenterY = preset.CenterY;
    Resolution = preset.Resolution;
}
