/*
 * Builds the opacity popup of a tool window and manages its life. Opening one replaces any popup
 * still up, places the new one at the target's button and gives its slider the focus. Slider
 * movements go straight to the target window, and losing the focus raises a signal that closes the
 * popup in a later pass of the event loop.
 */
#include "display/mapview/ui/TransparencySlider.h"

#include "common/NumberText.h"
#include "display/base/ui/WindowUtilities.h"

#include <QEvent>
#include <QTimer>
#include <QToolTip>

#include <cmath>

QString AlphaPercentText(int alpha)
{
    return QString::fromStdString(FormatNumberDot(alpha * 100.0 / 255.0, "0")) + "%";
}

SliderFrm1::SliderFrm1(ToolWindow& target)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), target_(target)
{
    setObjectName("SliderFrm1");
    setAttribute(Qt::WA_DeleteOnClose, false);
    Slider1 = new QSlider(Qt::Vertical, this);
    Slider1->setObjectName("Slider1");
    // Value -alpha: the top end (-255) is opaque, the bottom end (-13) the most transparent.
    Slider1->setInvertedAppearance(true);
    Slider1->setRange(-255, -13);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(5);
    Slider1->setValue(-13);
    const int w = static_cast<int>(std::lround(675 / 15.0));
    const int h = static_cast<int>(std::lround(1455 / 15.0));
    Slider1->setGeometry(0, 0, w, h);
    setFixedSize(w, h);
    SetFormTopMost(this);
    const QPoint button = target.Command_TR->mapTo(&target, QPoint(0, target.Command_TR->height()));
    move(target.pos() + button);
    // Set before the signals are connected, so opening the popup does not write a transparency
    // back to the target.
    Slider1->setValue(-ClampedAlpha(target.State().Transparency));
    connect(Slider1, &QSlider::valueChanged, this, [this](int value) { Moved(value); });
    connect(Slider1, &QSlider::sliderMoved, this, [this](int value) { Moved(value); });
    Slider1->installEventFilter(this);
}

void SliderFrm1::Moved(int value)
{
    // Undoes the slider's negation: value -128 becomes alpha 128, shown as "50%".
    const int alpha = -value;
    target_.SetTransparency(alpha);
    Slider1->setToolTip(AlphaPercentText(alpha));
    // Only a drag pops the tip up at once; key and wheel steps just update its text.
    if (Slider1->isSliderDown()) {
        QToolTip::showText(Slider1->mapToGlobal(QPoint(Slider1->width(), 0)), Slider1->toolTip(), Slider1);
    }
}

bool SliderFrm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Slider1 && event->type() == QEvent::FocusOut) {
        emit Closing();
    }
    return QWidget::eventFilter(watched, event);
}

void TransparencySlider::Open(ToolWindow& target)
{
    Close();
    popup_ = std::make_unique<SliderFrm1>(target);
    SliderFrm1* opened = popup_.get();
    QObject::connect(opened, &SliderFrm1::Closing, opened, [this, opened] {
        // Closed once the focus event has been handled, unless another popup took its place meanwhile.
        QTimer::singleShot(0, opened, [this, opened] {
            if (popup_.get() == opened) {
                Close();
            }
        });
    });
    popup_->show();
    popup_->activateWindow();
    popup_->Slider1->setFocus();
}

void TransparencySlider::Close()
{
    if (popup_ != nullptr) {
        popup_->hide();
        // Deletion waits for the event loop because Close can run inside a handler of the popup
        // itself. Releasing also empties popup_, so a closing timer still queued for this popup
        // finds no match.
        popup_.release()->deleteLater();
    }
}
