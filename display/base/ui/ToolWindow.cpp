#include "display/base/ui/ToolWindow.h"

#include "appkit/WindowPlace.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Twips = 15;
constexpr int TitleHeightTwips = 345;
// Pixels between the content's controls and the inner border where the controls grow the frame.
constexpr int ContentMargin = 4;
// Pixels between the double border's outer edge and the content area.
constexpr int BorderWidth = 4;

int Px(int twips)
{
    return static_cast<int>(std::lround(twips / static_cast<double>(Twips)));
}

QToolButton* FrameButton(QWidget* parent, const char* name, int picture, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(ToolWindowButtonIcon(picture));
    button->setIconSize(QSize(Px(255) - 2, Px(285) - 2));
    button->setToolTip(tip);
    // A screen reader names the picture button by what its tip says.
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A child that its owner hid on purpose (not one that was never shown).
bool HiddenOnPurpose(const QWidget* w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

QIcon ToolWindowButtonIcon(int picture)
{
    QPixmap pixmap(15, 17);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    switch (picture) {
    case 1: // restore: a box
        p.drawRect(3, 4, 9, 9);
        break;
    case 2: // roll up: a bar
        p.drawLine(3, 12, 12, 12);
        break;
    case 3: // close: a cross
        p.drawLine(3, 4, 12, 13);
        p.drawLine(12, 4, 3, 13);
        break;
    default: // transparency: a half-filled circle
        p.drawEllipse(3, 4, 9, 9);
        p.setBrush(Qt::white);
        p.drawPie(3, 4, 9, 9, 90 * 16, 180 * 16);
        break;
    }
    return QIcon(pixmap);
}

void GrowToText(QWidget* control)
{
    control->resize(control->size().expandedTo(control->sizeHint()));
}

ToolWindow::ToolWindow(const QString& name, const QString& title, ToolWindowLayout layout, ToolWindowState& state,
                       QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), state_(state)
{
    setObjectName(name);
    setWindowTitle(title);
    const QColor blue(0, 0, 192);
    const int titleWidth = Px(layout.TitleWidthTwips);
    const int titleHeight = Px(TitleHeightTwips);

    Label1 = new QLabel(title, this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, blue);
    palette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(palette);
    QFont font("Verdana", 12);
    font.setBold(true);
    Label1->setFont(font);
    Label1->setGeometry(0, 0, titleWidth, titleHeight);
    Label1->installEventFilter(this);
    Label1->setMouseTracking(true);

    const int buttonTop = Px((TitleHeightTwips - 285) / 2);
    Command4 = FrameButton(this, "Command4", 3, "Close");
    Command4->setGeometry(Px(30), buttonTop, Px(255), Px(285));
    Command_TR = FrameButton(this, "Command_TR", 4, "Transparency");
    Command_TR->setGeometry(Px(30 + 255 + 30), buttonTop, Px(255), Px(285));
    CMD1 = FrameButton(this, "CMD1", 2, "Roll up");
    CMD1->setGeometry(titleWidth - Px(255 + 30), buttonTop, Px(255), Px(285));

    const QRect frame(Px(30), Px(360), Px(layout.ContentWidthTwips), Px(layout.ContentHeightTwips));
    Shape1_0 = new QFrame(this);
    Shape1_0->setObjectName("Shape1_0");
    Shape1_0->setGeometry(frame);
    Shape1_0->setStyleSheet("QFrame#Shape1_0 { border: 3px solid rgb(0, 0, 192); }");
    Shape1_1 = new QFrame(this);
    Shape1_1->setObjectName("Shape1_1");
    Shape1_1->setGeometry(frame.adjusted(3, 3, -3, -3));
    Shape1_1->setStyleSheet("QFrame#Shape1_1 { border: 1px solid rgb(224, 224, 224); }");
    content_ = new QWidget(this);
    content_->setObjectName("Content");
    content_->setGeometry(frame.adjusted(4, 4, -4, -4));

    fullHeight_ = titleHeight + frame.height() + Px(40);
    designContent_ = content_->size();
    designTitleWidth_ = titleWidth;
    rightMargin_ = titleWidth - (frame.right() + 1);
    bottomMargin_ = fullHeight_ - (frame.bottom() + 1);
    // A control of the content shown, hidden or grown asks its parent for a new layout: the frame fits
    // it then.
    content_->installEventFilter(this);
    setFixedWidth(titleWidth);
    setFixedHeight(fullHeight_);
    SetTransparency(state_.Transparency);

    connect(CMD1, &QToolButton::clicked, this, [this] {
        if (isMaximized_) {
            MinFrm();
        } else {
            MaxFrm();
        }
        state_.Minimized = !isMaximized_;
    });
    connect(Command4, &QToolButton::clicked, this, [this] {
        if (onClose_) {
            onClose_();
        }
    });
    connect(Command_TR, &QToolButton::clicked, this, [this] {
        if (onTransparency_) {
            onTransparency_();
        }
    });
}

void ToolWindow::MinFrm()
{
    isMaximized_ = false;
    setFixedHeight(Label1->height());
    ShowRollUpButton(1, "Restore");
}

void ToolWindow::MaxFrm()
{
    isMaximized_ = true;
    setFixedHeight(fullHeight_);
    ShowRollUpButton(2, "Roll up");
}

void ToolWindow::ShowRollUpButton(int picture, const QString& tip)
{
    CMD1->setIcon(ToolWindowButtonIcon(picture));
    CMD1->setToolTip(tip);
    CMD1->setAccessibleName(tip);
}

void ToolWindow::SetFullHeight(int pixels)
{
    fullHeight_ = pixels;
    if (isMaximized_) {
        setFixedHeight(fullHeight_);
    }
}

int ToolWindow::MinimumTitleWidth() const
{
    // The title is centred: room for the close and transparency buttons on its left, and as much on its
    // right, where the roll-up button stands.
    const int buttons = Command_TR->geometry().right() + 1 + Command4->x();
    return Label1->sizeHint().width() + 2 * buttons;
}

void ToolWindow::FitContent()
{
    fitPending_ = false;
    if (HiddenOnPurpose(content_)) {
        return;
    }
    // From the design size, so that the result never depends on the size the content has now: a control
    // that the content's layout stretches over the whole area would otherwise grow it at every fit.
    QSize need = designContent_;
    const QLayout* layout = content_->layout();
    if (layout != nullptr) {
        need = need.expandedTo(layout->totalMinimumSize());
    }
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || HiddenOnPurpose(child) || (layout != nullptr && layout->indexOf(child) >= 0)) {
            continue;
        }
        const QRect r = child->geometry();
        need = need.expandedTo(QSize(r.right() + 1 + ContentMargin, r.bottom() + 1 + ContentMargin));
    }
    const int titleWidth =
        std::max({designTitleWidth_, MinimumTitleWidth(), content_->x() + need.width() + BorderWidth + rightMargin_});
    if (need == content_->size() && titleWidth == Label1->width()) {
        return;
    }
    content_->resize(need);
    const QRect frame = content_->geometry().adjusted(-BorderWidth, -BorderWidth, BorderWidth, BorderWidth);
    Shape1_0->setGeometry(frame);
    Shape1_1->setGeometry(frame.adjusted(3, 3, -3, -3));
    Label1->resize(titleWidth, Label1->height());
    CMD1->move(titleWidth - CMD1->width() - Command4->x(), CMD1->y());
    setFixedWidth(titleWidth);
    SetFullHeight(frame.bottom() + 1 + bottomMargin_);
}

void ToolWindow::FitContentLater()
{
    if (!fitPending_) {
        fitPending_ = true;
        QTimer::singleShot(0, this, [this] {
            if (fitPending_) {
                FitContent();
            }
        });
    }
}

void ToolWindow::showEvent(QShowEvent* event)
{
    FitContent();
    QWidget::showEvent(event);
}

void ToolWindow::SetTransparency(int alpha)
{
    setWindowOpacity(ClampedAlpha(alpha) / 255.0);
    state_.Transparency = static_cast<std::int16_t>(std::clamp(alpha, -32768, 32767));
}

void ToolWindow::StorePosition()
{
    const QPoint frame = FramePosition(*this);
    state_.X = frame.x() * Twips;
    state_.Y = frame.y() * Twips;
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_) {
        if (event->type() == QEvent::LayoutRequest) {
            FitContentLater();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != Label1) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A press that follows the last one quickly at the same place comes as a double click: it starts a drag
    // as every press does (a double click on the strip does nothing else).
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragging_ = true;
            dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            dragFrom_ = FramePosition(*this);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
            move(mouse->globalPosition().toPoint() - dragOffset_);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && mouse->button() == Qt::LeftButton) {
            dragging_ = false;
            if (onDragged_) {
                onDragged_();
            }
            // Only a drag that moved the window writes its place: a click that brings it up keeps the saved
            // place, also one that lies off the screen while the window shows pulled onto it.
            if (FramePosition(*this) != dragFrom_) {
                StorePosition();
            }
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
