// The map form's measuring line (Line1) and its floating read-out (Label1), drawn over the map surface,
// and the surface's mouse and key events turned into the map's input calls.
#pragma once

#include "display/base/SettingsRecord.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class MapInputOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers surface and takes its events; it never takes the mouse itself.
    explicit MapInputOverlay(QWidget* surface);

    // A pointer move (twips) with the buttons held (1 left, 2 right, 4 middle).
    std::function<void(int buttons, double x, double y)> OnMove;
    // The left button went down.
    std::function<void()> OnLeftDown;
    // A key-down: Windows virtual key and modifier mask.
    std::function<void(int virtualKey, int modifiers)> OnKeyDown;

    // The line from (x1, y1) to (x2, y2) twips, or hidden.
    void ShowLine(bool visible, double x1, double y1, double x2, double y2);
    // The read-out with its text (Windows-1252) beside the pointer at (x, y) twips, or hidden.
    void ShowLabel(bool visible, const std::string& text, double x, double y);
    // The cursor colour, text colour and font of the settings.
    void SetStyle(std::int32_t lineColour, std::int32_t textColour, const FontSpec& font);

    bool LineVisible() const { return lineVisible_; }
    QLabel* Label1;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool lineVisible_ = false;
    QLineF line_;
    QColor lineColour_ = Qt::magenta;
};
