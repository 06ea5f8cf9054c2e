/*
 * Draws a radar scope with QPainter at six pixel sizes, gathers the pictures in one QIcon and sets
 * it on a window, on request also on the topmost window of its parent chain. Nothing is cached, so
 * each call paints the whole set anew.
 */
#include "appkit/WindowIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

QPixmap DrawScope(int size, const QColor& tint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Margin, rings and pens scale with size: at 16 the margin is 1 and the outer ring 14 wide, at
    // 128 they are 8 and 112. The lower bound on the pens matters in the small sizes, where 16 /
    // 24 would give a line thinner than a pixel.
    const qreal margin = size / 16.0;
    const QRectF outer(margin, margin, size - 2 * margin, size - 2 * margin);
    painter.setBrush(QColor(10, 30, 20));
    painter.setPen(QPen(tint, std::max(1.0, size / 24.0)));
    painter.drawEllipse(outer);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(outer.adjusted(size / 5.0, size / 5.0, -size / 5.0, -size / 5.0));
    const QPointF centre = outer.center();
    painter.drawLine(QPointF(centre.x(), outer.top()), QPointF(centre.x(), outer.bottom()));
    painter.drawLine(QPointF(outer.left(), centre.y()), QPointF(outer.right(), centre.y()));
    // The sweep and one contact.
    painter.setPen(QPen(tint.lighter(150), std::max(1.0, size / 12.0)));
    painter.drawLine(centre, QPointF(outer.right() - size / 8.0, outer.top() + size / 8.0));
    painter.setBrush(tint.lighter(170));
    painter.setPen(Qt::NoPen);
    const qreal dot = std::max(2.0, size / 8.0);
    painter.drawEllipse(QRectF(centre.x() - size / 4.0, centre.y() + size / 8.0, dot, dot));
    return pixmap;
}

} // namespace

QIcon ProgramIcon(const QString& iconName)
{
    Q_UNUSED(iconName); // every program has the one icon set "DEF"
    const QColor tint(60, 220, 90);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(DrawScope(size, tint));
    }
    return icon;
}

void SetWindowIcons(QWidget* window, const QString& iconName, bool setOwner)
{
    if (window == nullptr) {
        return;
    }
    const QIcon icon = ProgramIcon(iconName);
    if (setOwner) {
        QWidget* top = window;
        // Each round goes to the window around the parent, so nested dialogs are climbed one by
        // one; a window without a parent is its own top.
        while (top->parentWidget() != nullptr) {
            top = top->parentWidget()->window();
        }
        top->setWindowIcon(icon);
    }
    window->setWindowIcon(icon);
}
