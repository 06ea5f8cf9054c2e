// The map's coordinate model and view state: map km of the current theater (x east, y north from the
// south-west corner), view units (km x twips per pixel, y running south from the north edge), surface
// twips (origin at the surface's top-left corner), feet, nautical miles and latitude/longitude. Every
// conversion here is written out exactly as the read-outs, the drawing and the stored presets expect it.
#pragma once

#include "display/base/ViewPresets.h"

#include <cstdint>
#include <string>

inline constexpr double FeetPerKm = 3279.98;
inline constexpr double KmPerNm = 1.852;
inline constexpr double EarthRadiusFeet = 2.09257e7;
inline constexpr double RadiansPerDegree = 0.01745329;
inline constexpr double DegreesPerRadian = 57.2957795;

// Zoom limits (surface pixels per km) and their exponents of two.
inline constexpr double MinResolution = 0.125;
inline constexpr double MaxResolution = 1024;
inline constexpr int MinZoomExponent = -3;
inline constexpr int MaxZoomExponent = 10;

// The options window's zoom scroll bar range.
inline constexpr int ZoomScrollMin = 0;
inline constexpr int ZoomScrollMax = 16384;

// Pan directions of MoveScreen.
inline constexpr int MoveUp = 1;
inline constexpr int MoveDown = 2;
inline constexpr int MoveLeft = 3;
inline constexpr int MoveRight = 4;
inline constexpr int MoveToTheaterCentre = 5;

struct BearingRange {
    std::int16_t Bearing = 0; // whole degrees 1..360, north reads 360
    double Range = 0;         // nautical miles at zoom 1: divide by the zoom for nautical miles
};

// Bearing and distance from surface point 1 to point 2 (twips, y growing south). The range is measured
// in horizontal pixels (twips / twipsPerPixelX) on both axes.
BearingRange CalcBearingRange(double x1, double y1, double x2, double y2, double twipsPerPixelX);

// Feet east and north of the theater's origin (lat0, lon0) to degrees, and back.
void FeetToLatLon(double east, double north, double lat0, double lon0, double& lat, double& lon);
void LatLonToFeet(double lat, double lon, double lat0, double lon0, double& east, double& north);

// The read-out of a map position: "N42° 12.345'" and "E041° 05.678'" (Windows-1252 text), minutes cut
// (not rounded) to three decimals.
void LatLonText(double mapX, double mapY, double lat0, double lon0, std::string& latText, std::string& lonText);

// The nearest whole exponent of two of a zoom (halves to the even neighbour).
int ZoomExponent(double resolution);
// One zoom step in or out from any zoom: the exponent is rounded first, so a zoom between two powers of
// two snaps; a step never leaves 0.125..1024.
double StepResolution(double resolution, bool zoomIn);
// The scroll bar position of zoom 1 for a bar range.
int ZoomScrollZero(int min, int max);
// The zoom of a scroll bar position: 2^e with e running linearly from -3 (min) through 0 to 10 (max).
double ResolutionFromScroll(int min, int max, int value);
// The scroll bar position of a zoom, from its nearest whole exponent.
int ScrollFromResolution(int min, int max, double resolution);
// "Zoom: x1.0", "Zoom: x0.125", "Zoom: x1024.0".
std::string ZoomLabelText(double resolution);

// The view state of the map window and its conversions. A plain value: the map view owns one and passes
// it to the layers that draw.
class MapViewport {
public:
    // The theater's edge in km and its origin.
    double Size = 0;
    double Lat0 = 0;
    double Lon0 = 0;
    // The display's twips per pixel.
    double TwipsPerPixelX = TwipsPerPixel;
    double TwipsPerPixelY = TwipsPerPixel;

    double Resolution = 1.0;
    double ViewCenterX = 0; // view units
    double ViewCenterY = 0;

    // The surface size stored by every zoom change and resize; centring and panning use it.
    double PicWidth = 0; // twips
    double PicHeight = 0;

    double CursorScreenX = 0; // twips, last pointer position on the surface
    double CursorScreenY = 0;
    double CursorMapX = 0; // km
    double CursorMapY = 0;
    double CursorStartX = 0; // view units, the measuring start point
    double CursorStartY = 0;
    // The measuring line's start on the surface, held in single precision as the line control holds it.
    float LineStartX = 0;
    float LineStartY = 0;
    double CursorStartScreenX = 0; // twips
    double CursorStartScreenY = 0;
    double BullsX = 0; // view units
    double BullsY = 0;
    double BullsScreenX = 0; // twips
    double BullsScreenY = 0;
    bool ViewChanging = false;

    // Map km to surface twips for a surface of w x h twips.
    double MapToSurfaceX(double x, double w) const;
    double MapToSurfaceY(double y, double h) const;
    // km east and km south of the north edge (the frame of the map picture) to surface twips.
    double PictureToSurfaceX(double x, double w) const { return MapToSurfaceX(x, w); }
    double PictureToSurfaceY(double ySouth, double h) const;
    double ViewToSurfaceX(double vx, double w) const;
    double ViewToSurfaceY(double vy, double h) const;
    double SurfaceToViewX(double sx, double w) const;
    double SurfaceToViewY(double sy, double h) const;
    double SurfaceToMapX(double sx, double w) const;
    double SurfaceToMapY(double sy, double h) const;
    // Map km to view units.
    double MapToViewX(double x) const { return x * TwipsPerPixelX; }
    double MapToViewY(double y) const { return (Size - y) * TwipsPerPixelY; }

    // The pointer's latitude and longitude text, from CursorMapX and CursorMapY.
    void CursorLatLonText(std::string& latText, std::string& lonText) const;

    // Recomputes the surface positions of the measuring start point and of the bullseye for a surface
    // of w x h twips.
    void AnchorRefresh(double w, double h);
    // Keeps the view centre inside the theater.
    void ClampCentre();
    // The last pointer position becomes the view centre (clamped).
    void CentreOnCursor();
    // Half a screen up, down, left or right, or the theater's centre; clamped. Other values only clamp.
    void Pan(int direction);
    // The theater's centre at view units Size x twips per pixel / 2.
    void CentreOnTheater();
    // A stored view, taken as stored.
    void Recall(const ViewShortcut& preset);
};
