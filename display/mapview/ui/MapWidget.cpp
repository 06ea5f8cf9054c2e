/*
 * Copies the map view's off-screen image to the screen and passes mouse, wheel and size events on
 * to the view. Each paint first lets the view finish its pending redraw, so the image is current
 * when it is copied. Presses and wheel turns report the pointer position before they act, so the
 * view works with the current point.
 */
#include "display/mapview/ui/MapWidget.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

MapWidget::MapWidget(MapView& view, PainterSurface& surface, QWidget* parent)
    : QWidget(parent), view_(view), surface_(surface)
{
    setObjectName("MapSurface");
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // The image covers the widget, so Qt need not erase the background before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapWidget::Refresh()
{
    // During a paint the changed rectangle is left in the surface, because paintEvent collects it
    // itself after the flush.
    if (!painting_) {
        // One rectangle: the window copies it from the surface as one block.
        const QRect changed = surface_.TakeChanged();
        if (!changed.isEmpty()) {
            update(changed);
        }
    }
}

void MapWidget::MovePointer(int x, int y)
{
    QCursor::setPos(mapToGlobal(QPoint(x, y)));
}

void MapWidget::paintEvent(QPaintEvent* event)
{
    // What is shown (a screenshot too) is the picture the work done so far asks for; what the redraw changes
    // beyond this paint's rectangle follows with the next one.
    painting_ = true;
    view_.FlushRedraw();
    painting_ = false;
    const QRect later = surface_.TakeChanged();
    {
        QPainter painter(this);
        painter.drawImage(0, 0, surface_.Image());
    }
    if (!later.isEmpty() && !event->rect().contains(later)) {
        update(later);
    }
}

void MapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The surface gets its new size before the view is told, so that the view finds the new
    // dimensions.
    surface_.Resize(width(), height());
    view_.SurfaceResized();
}

void MapWidget::PointerAt(const QPointF& position)
{
    view_.PointerMoved(position.x() * surface_.TwipsPerPixelX(), position.y() * surface_.TwipsPerPixelY());
}

void MapWidget::mouseMoveEvent(QMouseEvent* event)
{
    PointerAt(event->position());
}

void MapWidget::mousePressEvent(QMouseEvent* event)
{
    PointerAt(event->position());
    if (event->button() == Qt::MiddleButton) {
        view_.SetCenterOfScreen(false);
    } else if (event->button() == Qt::RightButton && OnContextMenu) {
        OnContextMenu(event->globalPosition().toPoint());
    } else {
        QWidget::mousePressEvent(event);
    }
}

void MapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    PointerAt(event->position());
    view_.SetCenterOfScreen(false);
}

void MapWidget::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel turn has no vertical delta and is left to the parent widget.
    if (delta == 0) {
        event->ignore();
        return;
    }
    PointerAt(event->position());
    view_.Wheel(delta > 0);
    event->accept();
}
