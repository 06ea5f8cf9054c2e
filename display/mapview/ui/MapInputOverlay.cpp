/*
 * Draws a line and a text label over a surface widget and watches that widget's events through an
 * event filter. The overlay lets the mouse through, so events arrive at the surface, where the
 * filter turns them into callbacks in twips. Pointer moves are reported and still reach the
 * surface, while left presses and key presses end in the filter.
 */
#include "display/mapview/ui/MapInputOverlay.h"

#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"
#include "display/mapview/ui/OptionsWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double Twips = 15;

// The buttons add up as bits, so left and middle held together give 5.
int Buttons(Qt::MouseButtons b)
{
    return (b.testFlag(Qt::LeftButton) ? 1 : 0) | (b.testFlag(Qt::RightButton) ? 2 : 0) |
           (b.testFlag(Qt::MiddleButton) ? 4 : 0);
}

} // namespace

MapInputOverlay::MapInputOverlay(QWidget* surface) : QWidget(surface)
{
    setObjectName("MapInputOverlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(surface->rect());
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->hide();
    surface->installEventFilter(this);
    surface->setFocusPolicy(Qt::StrongFocus);
    show();
}

void MapInputOverlay::ShowLine(bool visible, double x1, double y1, double x2, double y2)
{
    lineVisible_ = visible;
    // The line is kept in pixels with its fractions, ready for paintEvent.
    line_ = QLineF(x1 / Twips, y1 / Twips, x2 / Twips, y2 / Twips);
    update();
}

void MapInputOverlay::ShowLabel(bool visible, const std::string& text, double x, double y)
{
    Label1->setText(ToQString(text));
    Label1->adjustSize();
    // The label is sized first, then set 10 pixels right of the pointer and centred on its height:
    // with x 1500, y 3000 and a font 16 pixels high it goes to (110, 192).
    const int h = Label1->fontMetrics().height();
    Label1->move(static_cast<int>((x + 150) / Twips), static_cast<int>(y / Twips - h / 2.0));
    Label1->setVisible(visible);
}

void MapInputOverlay::SetStyle(std::int32_t lineColour, std::int32_t textColour, const FontSpec& font)
{
    lineColour_ = ToQColor(static_cast<std::uint32_t>(lineColour));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, ToQColor(static_cast<std::uint32_t>(textColour)));
    Label1->setPalette(palette);
    QFont f(ToQString(font.Name));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    // Qt accepts only point sizes above zero; otherwise the font keeps its default size.
    if (font.Size > 0) {
        f.setPointSizeF(font.Size);
    }
    f.setStrikeOut(font.Strikethru);
    f.setUnderline(font.Underline);
    Label1->setFont(f);
    update();
}

void MapInputOverlay::paintEvent(QPaintEvent* /*event*/)
{
    if (!lineVisible_) {
        return;
    }
    QPainter p(this);
    p.setPen(QPen(lineColour_, 1));
    p.drawLine(line_);
}

bool MapInputOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parentWidget()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Resize:
        // No layout manages the overlay, so it must follow the surface's size itself.
        setGeometry(parentWidget()->rect());
        break;
    case QEvent::MouseMove: {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (OnMove) {
            OnMove(Buttons(m->buttons()), m->position().x() * Twips, m->position().y() * Twips);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) {
            // The pointer's place as a move with the buttons held before this press: the press itself is a
            // click, not the start of a drag.
            if (OnMove) {
                // Qt already counts the pressed button among those held, so it is masked out: left
                // pressed while right is held reports 2, not 3.
                OnMove(Buttons(m->buttons() & ~m->button()), m->position().x() * Twips, m->position().y() * Twips);
            }
            if (OnLeftDown) {
                OnLeftDown();
            }
            // The surface's own press handler does not run for the left button. The second press
            // of a double click is a different event type and does reach the surface.
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (OnKeyDown) {
            const auto [vk, modifiers] = VirtualKeyOfEvent(*k);
            OnKeyDown(vk, modifiers);
        }
        // The map form takes every key: no control of it acts on one.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
