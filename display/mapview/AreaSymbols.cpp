/*
 * Draws the map's area symbols from strokes given as pixel offsets around a centre, with y growing
 * downwards. An icon number selects a fixed list of strokes, and each stroke goes to the drawing
 * primitives together with the caller's centre. The same path serves the live map and small
 * standalone pictures. Polygons pass through a point buffer on the surface, so their points have
 * to be written before they are drawn. Icon numbers start at 1, and the table of names follows the
 * same numbering.
 */
#include "display/mapview/AreaSymbols.h"

#include "display/mapview/MapPrimitives.h"
#include "display/mapview/PainterSurface.h"

#include <initializer_list>

namespace {

// The strokes of one symbol round one centre; the centre variables are the caller's.
class Strokes {
public:
    // Holds references to the surface and to both centre variables, so all three have to outlive
    // this object.
    Strokes(DrawSurface& surface, double& x, double& y) : s_(surface), x_(x), y_(y) {}

    void L(double x1, double y1, double x2, double y2) { DrawSymbolLine(s_, x1, y1, x2, y2, x_, y_, false, false); }
    // Takes two points as L does and differs only in the first flag; the symbols give it opposite
    // corners of a box.
    void B(double x1, double y1, double x2, double y2) { DrawSymbolLine(s_, x1, y1, x2, y2, x_, y_, true, false); }
    // Both angles 0 stand for the whole circle; A passes real angles to get an arc.
    void C(double r) { DrawSymbolCircle(s_, r, x_, y_, false, 0, 0); }
    void CF(double r) { DrawSymbolCircle(s_, r, x_, y_, true, 0, 0); }
    // A circle round the point dy pixels below the centre (above when negative); the centre stays.
    void CAt(double r, double dy)
    {
        // Works on copies, so the strokes that follow still use the symbol's own centre.
        double cx = x_;
        // The centre is in twips and dy in pixels. At 15 twips per pixel, a dy of -10 moves the
        // circle's centre up by 150.
        double cy = y_ + dy * s_.TwipsPerPixelY();
        DrawSymbolCircle(s_, r, cx, cy, false, 0, 0);
    }
    void A(double r, float a, float b) { DrawSymbolCircle(s_, r, x_, y_, false, a, b); }
    void AAt(double r, float a, float b, double dy)
    {
        double cx = x_;
        double cy = y_ + dy * s_.TwipsPerPixelY();
        DrawSymbolCircle(s_, r, cx, cy, false, a, b);
    }
    // A filled sector: the circle stroke gets both angles negated.
    void S(double r, float a, float b) { DrawSymbolCircle(s_, r, x_, y_, true, -a, -b); }
    // Writes the points into the buffer from index 0 and draws them.
    void P(std::initializer_list<PixelPoint> points, bool fill)
    {
        // Overwrites whatever an earlier polygon left at the start of the buffer; points beyond
        // the new ones stay but are not drawn, because the count limits the polygon.
        Put(points, 0);
        DrawSymbolPolygon(s_, x_, y_, static_cast<int>(points.size()), 0, fill);
    }
    // Writes without drawing, so that several polygons can be cut from one set of points. Nothing
    // here checks the end of the buffer: first plus the number of points has to fit. Symbol 21
    // goes up to index 12.
    void Put(std::initializer_list<PixelPoint> points, int first)
    {
        int i = first;
        for (const PixelPoint& p : points) {
            s_.PolygonPoints[static_cast<std::size_t>(i++)] = p;
        }
    }
    // Draws count points from index first, as they stand in the buffer, so Put has to come before
    // it.
    void Poly(int count, int first, bool fill) { DrawSymbolPolygon(s_, x_, y_, count, first, fill); }

private:
    DrawSurface& s_;
    double& x_;
    double& y_;
};

// Twelve corners in order round the shape. Symbol 21 picks its filled parts by position in this
// list, so reordering or inserting a corner changes that symbol too.
constexpr std::initializer_list<PixelPoint> TacanOutline = {{-3, -5}, {3, -5},  {7, -7}, {10, -3}, {5, 0},    {3, 5},
                                                            {3, 10},  {-3, 10}, {-3, 5}, {-5, 0},  {-10, -3}, {-7, -7}};

// Each side starts where the one before ended, and the last returns to (-10, -3). Being made of
// lines, it leaves the polygon buffer alone.
void Octagon(Strokes& k)
{
    k.L(-10, -3, -3, -10);
    k.L(-3, -10, 3, -10);
    k.L(3, -10, 10, -3);
    k.L(10, -3, 10, 3);
    k.L(10, 3, 3, 10);
    k.L(3, 10, -3, 10);
    k.L(-3, 10, -10, 3);
    k.L(-10, 3, -10, -3);
}

// The four triangles of the approach-fix symbols, each from the centre.
void FourTriangles(Strokes& k, bool fill)
{
    // Each call reuses buffer entries 0 to 2, which works because a triangle is drawn before the
    // next one is written.
    k.P({{0, 0}, {4, -10}, {10, -4}}, fill);
    k.P({{0, 0}, {10, 4}, {4, 10}}, fill);
    k.P({{0, 0}, {-4, 10}, {-10, 4}}, fill);
    k.P({{0, 0}, {-10, -4}, {-4, -10}}, fill);
}

// Strokes are drawn in the order written, so later ones lie on top of earlier ones. A number
// without a case draws nothing here and is not an error.
void Symbol(Strokes& k, int index)
{
    switch (index) {
    case 1:
        k.CF(3);
        break;
    case 2:
        k.L(-4, 0, 4, 0);
        k.L(0, -4, 0, 4);
        break;
    case 3:
        k.L(-6, 6, 6, 6);
        k.L(-6, 3, 6, 3);
        k.L(-6, 6, -6, 3);
        k.L(6, 6, 6, 3);
        k.L(-2, 3, -2, -3);
        k.L(2, 3, 2, -3);
        k.L(-2, -3, 0, -9);
        k.L(2, -3, 0, -9);
        break;
    case 4:
        k.L(-4, -9, -4, 9);
        k.L(4, -9, 4, 9);
        k.L(-4, -9, 4, -9);
        k.L(-4, 9, 4, 9);
        k.L(0, -7, 0, -2);
        k.L(0, 2, 0, 7);
        break;
    case 5:
        k.L(-9, -1, 9, -1);
        k.L(-9, 1, 9, 1);
        k.C(6);
        break;
    case 6:
        k.L(-9, -5, 9, -5);
        k.L(-9, 5, 9, 5);
        k.L(-9, -5, -9, 5);
        k.L(9, -5, 9, 5);
        k.L(-9, -5, 9, 5);
        k.L(9, -5, -9, 5);
        break;
    case 7:
        k.L(-6, -3, 6, -3);
        k.L(-6, 3, 6, 3);
        k.L(-6, -3, -11, -6);
        k.L(6, -3, 11, -6);
        k.L(-6, 3, -11, 6);
        k.L(6, 3, 11, 6);
        break;
    case 8:
        k.B(-12, -10, 0, 10);
        k.B(0, -10, 12, 10);
        k.B(-10, -7, -7, -4);
        k.B(-5, -7, -2, -4);
        k.B(-10, -1, -7, 2);
        k.B(-5, -1, -2, 2);
        k.B(10, -7, 7, -4);
        k.B(5, -7, 2, -4);
        k.B(10, -1, 7, 2);
        k.B(5, -1, 2, 2);
        break;
    case 9:
        k.B(-9, -5, 9, 5);
        k.L(-9, -2, 9, -2);
        break;
    case 10:
        k.L(-10, 10, 10, 10);
        k.L(-10, 10, -10, -10);
        k.L(-10, -10, -6, -10);
        k.L(-6, -10, -6, 4);
        k.L(-6, 4, -2, 0);
        k.L(-2, 0, 2, 4);
        k.L(2, 4, 6, 0);
        k.L(6, 0, 10, 4);
        k.L(10, 4, 10, 10);
        break;
    case 11:
        k.L(-9, 0, -2, -7);
        k.L(-2, -7, -11, -5);
        k.L(-11, -5, -2, -11);
        k.L(-2, -11, 2, -11);
        k.L(2, -11, 9, 0);
        k.L(-9, 0, 9, 0);
        // The radius equals half the base line, so the arc's ends meet the line at (-9, 0) and (9,
        // 0).
        k.A(9, 180, 360);
        break;
    case 12:
        k.L(0, -10, 10, 6);
        k.L(10, 6, -10, 6);
        k.L(-10, 6, 0, -10);
        // The start is just above 0 because S passes the angles negated: a negated 0 still
        // compares equal to 0, so the sign would be lost.
        k.S(5, 0.0001f, 30);
        k.S(5, 120, 180);
        k.S(5, 240, 300);
        break;
    case 13:
        k.L(0, 10, 10, 0);
        k.L(10, 0, 1, 5);
        k.L(1, 5, 1, -7);
        k.L(-1, -7, -1, 5);
        k.L(-1, 5, -10, 0);
        k.L(-10, 0, 0, 10);
        // The ring's centre lies 10 pixels up and its radius is 5, so this symbol reaches 15
        // pixels above its centre.
        k.CAt(5, -10);
        break;
    case 14:
        k.L(0, 6, 4, 10);
        k.L(4, 10, -4, 10);
        k.L(-4, 10, 0, 6);
        k.L(0, -2, 8, -7);
        k.L(8, -7, 2, -7);
        k.L(2, -7, 10, -12);
        k.AAt(8, 90, 300, -2);
        break;
    case 15:
        k.L(-5, 10, -2, -7);
        k.L(5, 10, 2, -7);
        k.L(-5, 10, 5, 10);
        k.L(-2, -2, 2, -2);
        k.L(-3, 2, 3, 2);
        k.CAt(3, -10);
        break;
    case 16:
        k.B(-8, -6, 0, 6);
        k.B(6, -4, 0, 6);
        k.L(-8, -5, 0, -5);
        k.L(-8, 0, 0, 0);
        k.L(-8, 5, 0, 5);
        k.L(0, -3, 6, -3);
        k.L(0, 1, 6, 1);
        k.L(0, 5, 6, 5);
        break;
    case 17:
        k.B(-12, -10, 0, 10);
        k.B(0, -2, 8, 10);
        k.B(-10, -7, -7, -4);
        k.B(-5, -7, -2, -4);
        k.B(-10, -1, -7, 2);
        k.B(-5, -1, -2, 2);
        k.B(2, 0, 5, 3);
        k.B(3, 4, 6, 7);
        break;
    case 18:
        k.B(-8, 0, 0, 8);
        k.B(8, 0, 0, 8);
        k.L(-4, -8, 0, 0);
        k.L(-4, -8, -8, 0);
        k.L(4, -4, 0, 0);
        k.L(4, -4, 8, 0);
        break;
    case 19:
        k.L(-4, -2, 4, 2);
        k.L(-4, -2, 4, -8);
        k.L(4, 2, -4, 8);
        k.C(10);
        break;
    case 20:
        k.P(TacanOutline, false);
        break;
    case 21:
        k.Put(TacanOutline, 0);
        // Repeats corner 0 after the last one, so that the third filled part can run over the end
        // of the list as entries 9, 10, 11 and 12.
        k.Put({{-3, -5}}, 12);
        // The outline uses the twelve real corners; the repeated one is left out.
        k.Poly(12, 0, false);
        // The filled parts are entries 1 to 4, 5 to 8 and 9 to 12. The first, for example, is (3,
        // -5), (7, -7), (10, -3), (5, 0). They come after the outline and lie over it.
        k.Poly(4, 1, true);
        k.Poly(4, 5, true);
        k.Poly(4, 9, true);
        break;
    case 22:
        Octagon(k);
        break;
    case 23:
        k.B(-10, -10, 10, 10);
        break;
    case 24:
        Octagon(k);
        k.B(-10, -10, 10, 10);
        break;
    case 25:
        k.P({{0, -10}, {9, 5}, {-9, 5}}, false);
        // The apex is exactly 10 pixels from the centre and the lower corners about 10.3, so the
        // circle runs practically through all three.
        k.C(10);
        break;
    case 26:
        FourTriangles(k, false);
        k.B(-10, -10, 10, 10);
        break;
    case 27:
        FourTriangles(k, false);
        break;
    case 28:
        FourTriangles(k, true);
        break;
    case 29:
        // These arms lie along the axes, while those of FourTriangles lie on the diagonals, hence
        // separate points.
        k.P({{0, 0}, {4, -10}, {-4, -10}}, true);
        k.P({{0, 0}, {10, -4}, {10, 4}}, true);
        k.P({{0, 0}, {-4, 10}, {4, 10}}, true);
        k.P({{0, 0}, {-10, -4}, {-10, 4}}, true);
        break;
    case 30:
        k.P({{0, -7}, {7, 4}, {-7, 4}}, true);
        break;
    case 31:
        k.P({{0, -7}, {7, 4}, {-7, 4}}, true);
        k.C(7);
        break;
    default:
        break;
    }
}

// The position is the key: entry 0 belongs to icon 1, and entry 19, "TACAN", to case 20 of Symbol.
// A name inserted in the middle would shift all later names away from their drawings.
constexpr const char* SymbolNames[] = {
    "Dot",
    "Cross",
    "SAM",
    "Airfield",
    "Airstrip",
    "Army Base",
    "Bridge",
    "City",
    "HQ",
    "Factory",
    "Chemical Plant",
    "Nuclear Poerplant",
    "Navy Base",
    "Radar Site",
    "Radio Tower",
    "Refinery",
    "Town",
    "Vilage",
    "Powerplant",
    "TACAN",
    "VOR/TAC",
    "VOR",
    "DME",
    "VOR/DME",
    "GP/EL",
    "IAF",
    "IF",
    "FAF/FAP",
    "TACAN Gate",
    "VFR Significant Point",
    "Visual Holding Gate",
    "Refinery",
    "Radio Tower",
    "Powerplant",
    "Powerplant",
};

} // namespace

// The filled dot of radius 1 is drawn last, so it marks the exact position on top of the strokes.
// It also appears for a number that Symbol does not know, which keeps such an area visible.
void DrawAreaSymbol(DrawSurface& surface, std::int16_t iconIndex, double& x, double& y)
{
    Strokes strokes(surface, x, y);
    Symbol(strokes, iconIndex);
    strokes.CF(1);
}

// The size sets only the canvas and does not scale the strokes. At 20 pixels the centre lies 10
// from the top, so icon 13, which reaches 15 up, is cut off.
QImage AreaSymbolPicture(std::int16_t iconIndex, int sizePx)
{
    PainterSurface surface(sizePx, sizePx);
    surface.BackColor = 0xFFFFFF;
    surface.Clear();
    surface.ForeColor = 0;
    surface.FillColor = 0;
    // The integer division comes first and puts the centre on a whole pixel: a size of 33 gives
    // pixel 16, which is then converted to twips.
    double x = sizePx / 2 * surface.TwipsPerPixelX();
    double y = sizePx / 2 * surface.TwipsPerPixelY();
    DrawAreaSymbol(surface, iconIndex, x, y);
    return surface.Image();
}

// Takes the same 1-based number as the drawing: 3 reads entry 2, "SAM". Numbers outside the table,
// 0 and negatives included, give an empty string and never null. The text is static, so the caller
// does not free it.
const char* AreaSymbolName(int iconIndex)
{
    if (iconIndex < 1 || iconIndex > static_cast<int>(std::size(SymbolNames))) {
        return "";
    }
    return SymbolNames[iconIndex - 1];
}
