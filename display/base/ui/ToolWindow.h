// The common frame of the eight floating tool windows: a title strip that drags the window, close,
// transparency and roll-up buttons, a double border around the content; topmost, translucent, and
// keeping its place, roll-up state, visibility and transparency in its ToolWindowState. Only a drag that
// moves the window writes its place there.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/base/ToolWindowInfo.h"

#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QToolButton>
#include <QWidget>

#include <functional>

class ToolWindow : public QWidget {
    Q_OBJECT
public:
    // name: the window's name (BullsFrm, ...), also its objectName; title: the strip's text in capitals.
    ToolWindow(const QString& name, const QString& title, ToolWindowLayout layout, ToolWindowState& state,
               QWidget* parent = nullptr);

    // Roll up to the title strip / back to the full height.
    void MinFrm();
    void MaxFrm();
    // The frame's design sizes are minimums: the content area, the double border, the title strip and the
    // window are the design sizes grown until the visible controls fit, as this platform's fonts need
    // them. The result depends only on the design and the controls, never on how often it ran: it runs
    // when the window shows and whenever the content's layout or controls change. A content area that
    // its window hid (the minimap lays itself out) is left alone.
    void FitContent();
    // The height the window has while it is not rolled up (a window that lays itself out sets it).
    void SetFullHeight(int pixels);
    // The narrowest title strip that shows the title between the buttons.
    int MinimumTitleWidth() const;
    // Applies an alpha (clamped to 0..255 where it is applied) and stores it in the state.
    void SetTransparency(int alpha);
    bool IsMaximized() const { return isMaximized_; }
    int FullHeightPixels() const { return fullHeight_; }

    // The area inside the double border where the window's own content goes.
    QWidget* Content() const { return content_; }
    ToolWindowState& State() { return state_; }

    // The close button clears the window's toggle on the main window; the transparency button opens the
    // slider; a finished drag repaints the frames of all tool windows.
    void SetOnClose(std::function<void()> handler) { onClose_ = std::move(handler); }
    void SetOnTransparency(std::function<void()> handler) { onTransparency_ = std::move(handler); }
    void SetOnDragged(std::function<void()> handler) { onDragged_ = std::move(handler); }

    QLabel* Label1;
    QToolButton* Command4;   // close
    QToolButton* Command_TR; // transparency
    QToolButton* CMD1;       // roll up / restore
    QFrame* Shape1_0;        // outer frame
    QFrame* Shape1_1;        // inner frame line

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitContentLater();
    void StorePosition();
    void ShowRollUpButton(int picture, const QString& tip);

    ToolWindowState& state_;
    QWidget* content_;
    // The design's content size, title width and the frame's margins right of and below the border.
    QSize designContent_;
    int designTitleWidth_ = 0;
    int rightMargin_ = 0;
    int bottomMargin_ = 0;
    bool fitPending_ = false;
    bool isMaximized_ = true;
    int fullHeight_ = 0;
    bool dragging_ = false;
    QPoint dragOffset_;
    // Where the window's frame stood when the drag began.
    QPoint dragFrom_;
    std::function<void()> onClose_;
    std::function<void()> onTransparency_;
    std::function<void()> onDragged_;
};

// The button pictures of the frame, drawn by the program: 1 restore, 2 roll up, 3 close, 4 transparency.
QIcon ToolWindowButtonIcon(int picture);

// A control placed at its design size grows to what its text needs with this platform's fonts.
void GrowToText(QWidget* control);
