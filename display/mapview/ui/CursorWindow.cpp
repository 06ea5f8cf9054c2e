/*
 * Lays out a bearing read-out, a range read-out and a checkable button in the tool window's
 * content area and links the button to the settings. Every switch change, by mouse or through
 * ToggleStaticCursor, runs the one toggled handler, which stores the state and empties both
 * read-outs until SetReadOut fills them again.
 */
#include "display/mapview/ui/CursorWindow.h"

#include "appkit/TextConvert.h"

#include <cmath>

namespace {

// Takes 15 twips to the pixel and rounds halves away from zero: the button's top, 487.5 twips, is
// 32.5 and becomes 33.
int Px(double twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

QLabel* ReadOutLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font("Verdana", 12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

CursFrm::CursFrm(ToolWindow& window, SettingsRecord& settings) : window_(window), settings_(settings)
{
    // Positions inside the frame: the content area starts 30 + 4 px from the window's left and 360 twips
    // from its top.
    QWidget* content = window.Content();
    // Child widgets are placed relative to the content area, so its own position is taken off the
    // window coordinates.
    const QPoint origin = content->pos();
    auto place = [&](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(Px(left) - origin.x(), Px(top) - origin.y(), Px(width), Px(height));
    };
    Label3 = ReadOutLabel(content, "Label3", QString::fromUtf8("999° / 999°"));
    place(Label3, 90, 420, 2325, 435);
    Label2 = ReadOutLabel(content, "Label2", "999");
    place(Label2, 90, 855, 2325, 435);
    Check1 = new QPushButton("Static Cursor", content);
    Check1->setObjectName("Check1");
    Check1->setCheckable(true);
    Check1->setToolTip("Hotkey: C");
    QFont font("Verdana");
    font.setPointSizeF(9.75);
    font.setBold(true);
    Check1->setFont(font);
    place(Check1, 90 + 2325 + (960 - 855) / 2.0, 360 + 255 / 2.0, 855, 735);
    // The design sizes are the least: where this platform's fonts need more, the controls grow (and the
    // frame with them).
    for (QWidget* control :
         {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Check1)}) {
        GrowToText(control);
    }
    // CursFrm is no QObject, so the button serves as the connection's context; this object must
    // exist as long as the button can be toggled.
    QObject::connect(Check1, &QPushButton::toggled, Check1, [this](bool on) {
        settings_.StaticCursor = on;
        Label3->setText("");
        Label2->setText("");
    });
}

void CursFrm::SetReadOut(const std::string& bearings, const std::string& range)
{
    Label3->setText(ToQString(bearings));
    Label2->setText(ToQString(range));
}

void CursFrm::ToggleStaticCursor()
{
    Check1->setChecked(!Check1->isChecked());
}
