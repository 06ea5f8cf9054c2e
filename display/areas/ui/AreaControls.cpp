/*
 * Draws the pictures of the area windows in code and builds the row of controls that two of them
 * share. Each picture function hands Small a painting function; Small supplies the transparent
 * pixmap and the smoothed painter and returns the icon. Coordinates are pixels of a 16 by 16
 * square, except for the point types, which use 24. AddSelectAndMoveRow takes its button pictures
 * from MovePicture and leaves the commands to the callbacks it is given.
 */
#include "display/areas/ui/AreaControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A picture of size x size pixels (16 unless said) on a transparent ground, drawn by paint.
template <typename F> QIcon Small(F paint, int size = 16)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pixmap);
}

} // namespace

QFont VerdanaFont()
{
    QFont font("Verdana");
    font.setPointSizeF(8.25);
    return font;
}

void AddSelectAndMoveRow(SelectAndMoveRow& row, QWidget* window, QBoxLayout* layout, const QString& toTopTip,
                         std::function<void(bool)> selectAll, std::function<void(ListMove)> move)
{
    row.chkSelectAll = Named(new QCheckBox("Select All", window), "chkSelectAll");
    // The clicked signal answers the user but not setChecked, so a window can set the box itself
    // without running selectAll. With window as context, the connection ends when the window is
    // destroyed.
    QObject::connect(row.chkSelectAll, &QCheckBox::clicked, window, selectAll);
    auto* line = new QHBoxLayout;
    line->addWidget(row.chkSelectAll);
    line->addStretch();
    // Each entry carries the address of the row's pointer, which the loop fills. The table ends
    // with this function, so the handler copies its move and the callback instead of referring to
    // them.
    const struct {
        QToolButton** Member;
        const char* Name;
        ListMove Move;
        QString Tip;
    } buttons[] = {{&row.cmdMoveAllUp, "cmdMoveAllUp", ListMove::ToTop, toTopTip},
                   {&row.cmdMoveUp, "cmdMoveUp", ListMove::Up, "Move Selected Up"},
                   {&row.cmdMoveDown, "cmdMoveDown", ListMove::Down, "Move Selected Down"},
                   {&row.cmdMoveAllDown, "cmdMoveAllDown", ListMove::ToBottom, "Move Selected To Bottom"}};
    for (const auto& b : buttons) {
        auto* button = Named(new QToolButton(window), b.Name);
        button->setIcon(MovePicture(b.Move));
        button->setToolTip(b.Tip);
        QObject::connect(button, &QToolButton::clicked, window, [move, m = b.Move] { move(m); });
        line->addWidget(button);
        *b.Member = button;
    }
    layout->addLayout(line);
}

QIcon FolderPicture()
{
    return Small([](QPainter& p) {
        p.setPen(QColor(128, 96, 0));
        p.setBrush(QColor(240, 200, 80));
        QPainterPath path;
        // The half-pixel coordinates centre the one-pixel outline on whole pixels, which keeps its
        // straight edges sharp under antialiasing.
        path.moveTo(1.5, 3.5);
        path.lineTo(6.5, 3.5);
        path.lineTo(8.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    });
}

QIcon GroupPicture()
{
    return Small([](QPainter& p) {
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(150, 180, 230));
        p.drawRect(QRectF(4.5, 1.5, 10, 8));
        p.setBrush(QColor(200, 220, 250));
        p.drawRect(QRectF(1.5, 6.5, 10, 8));
    });
}

QIcon AreaKindPicture(std::int16_t kind)
{
    return Small([kind](QPainter& p) {
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        switch (kind) {
        case AreaKindRegion:
            p.drawPolyline(QPolygonF({{2, 13}, {5, 3}, {11, 5}, {14, 12}}));
            break;
        case AreaKindCircle:
            p.drawEllipse(QRectF(2, 2, 12, 12));
            break;
        case AreaKindIcon:
            p.setBrush(QColor(0, 0, 160));
            p.drawEllipse(QRectF(5, 5, 6, 6));
            p.drawLine(QPointF(8, 1), QPointF(8, 15));
            p.drawLine(QPointF(1, 8), QPointF(15, 8));
            break;
        // The braces keep the font inside this case; without them the jump to a later label would
        // cross its initialization and not compile.
        case AreaKindText: {
            QFont font("Verdana");
            font.setPixelSize(14);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "T");
            break;
        }
        case AreaKindFlightPlan:
            // The points of the line are the centres of the three markers, so (3, 13) is the
            // middle of the first circle; a moved point needs its marker moved too.
            p.drawPolyline(QPolygonF({{3, 13}, {8, 4}, {13, 12}}));
            p.drawEllipse(QRectF(1, 11, 4, 4));
            p.drawRect(QRectF(6, 2, 4, 4));
            p.drawEllipse(QRectF(11, 10, 4, 4));
            break;
        default:
            break;
        }
    });
}

QIcon MovePicture(ListMove move)
{
    return Small([move](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        const bool up = move == ListMove::Up || move == ListMove::ToTop;
        const bool twice = move == ListMove::ToTop || move == ListMove::ToBottom;
        // y is the top edge of an arrow six pixels high, whichever way it points. Two arrows fill
        // 1 to 7 and 8 to 14, which leaves row 0 or row 15 for the bar.
        auto arrow = [&p, up](double y) {
            const double tip = up ? y : y + 6;
            const double base = up ? y + 6 : y;
            p.drawPolygon(QPolygonF({{8, tip}, {14, base}, {2, base}}));
        };
        if (twice) {
            arrow(1);
            arrow(8);
        } else {
            arrow(4.5);
        }
        if (twice) {
            p.drawRect(QRectF(2, up ? 0 : 15, 12, 1));
        }
    });
}

QIcon PointTypePicture(int pointType)
{
    return Small(
        [pointType](QPainter& p) {
            p.setPen(QPen(Qt::black, 1.5));
            switch (pointType) {
            case PointTypeNav:
                p.drawEllipse(QPointF(12, 12), 8, 8);
                break;
            case PointTypeIP:
                p.drawRect(QRectF(4, 4, 16, 16));
                break;
            // Target and every unknown type get the triangle, so no type is left without a marker.
            default:
                p.drawPolygon(QPolygonF({{4, 16}, {12, 4}, {20, 16}}));
                break;
            }
        },
        24);
}
