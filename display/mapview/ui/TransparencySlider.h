// The transparency popup of the tool windows: a vertical slider under the window's transparency button
// that sets the window's opacity live, shows it in per cent, and closes when it loses the focus.
#pragma once

#include "display/base/ui/ToolWindow.h"

#include <QSlider>
#include <QWidget>

#include <memory>

// Per cent text of an alpha: 255 "100%", 128 "50%", 13 "5%".
QString AlphaPercentText(int alpha);

class SliderFrm1 : public QWidget {
    Q_OBJECT
public:
    // Opens the popup for target, under its transparency button.
    explicit SliderFrm1(ToolWindow& target);

    QSlider* Slider1;
    ToolWindow& Target() { return target_; }

signals:
    // The popup lost the focus and closes.
    void Closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Moved(int value);

    ToolWindow& target_;
};

// Keeps at most one popup: opening it for another window replaces it.
class TransparencySlider {
public:
    void Open(ToolWindow& target);
    void Close();
    SliderFrm1* Popup() const { return popup_.get(); }

private:
    std::unique_ptr<SliderFrm1> popup_;
};
