#include "display/theaters/ui/BullsFrm.h"

#include "appkit/TextConvert.h"
#include "common/NumberText.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace {

constexpr int Twips = 15;

// Places a label given in twips of the window inside the frame's content area.
void Place(QLabel* label, int left, int top, int width, int height)
{
    const QPoint origin = label->parentWidget()->pos();
    label->setGeometry(left / Twips - origin.x(), top / Twips - origin.y(), width / Twips, height / Twips);
}

} // namespace

QString BearingText(int bearingDegrees)
{
    return QString::fromStdString(FormatNumberDot(bearingDegrees, "000")) + QChar(0x00B0);
}

QString RangeText(double rangeNm)
{
    QString text = QString::fromStdString(FormatNumberDot(rangeNm, "##0.00"));
    text.replace('.', QLocale().decimalPoint());
    return text + " NM";
}

BullsFrm::BullsFrm(ToolWindow& window) : window_(window)
{
    QWidget* content = window.Content();
    QFont figures("Verdana", 18, QFont::Bold);
    Label4 = new QLabel(content);
    Label4->setObjectName("Label4");
    Label4->setFont(figures);
    Place(Label4, 90, 420, 1695, 435);
    Label3 = new QLabel(content);
    Label3->setObjectName("Label3");
    Label3->setFont(figures);
    Place(Label3, 90, 855, 1695, 435);
    // The design sizes are the least: the read-outs take the room of their widest texts in this
    // platform's fonts (a bearing, a range of four figures), so that no value is ever cut.
    for (auto [label, widest] : {std::pair{Label4, BearingText(360)}, std::pair{Label3, RangeText(9999.99)}}) {
        label->setText(widest);
        GrowToText(label);
        label->clear();
    }
    const int column = std::max(Label4->geometry().right(), Label3->geometry().right()) + 1;
    Label4->resize(column - Label4->x(), Label4->height());
    Label3->resize(column - Label3->x(), Label3->height());
    Label2 = new QLabel("Current Bulls:", content);
    Label2->setObjectName("Label2");
    Place(Label2, 1815, 570, 1470, 240);
    Label5 = new QLabel(content);
    Label5->setObjectName("Label5");
    Label5->setStyleSheet("color: blue;");
    Place(Label5, 1800, 930, 1470, 240);
    // The name column stands right of the read-outs, as in the design.
    const int nameLeft = std::max(Label2->x(), column + 2);
    Label5->move(Label5->x() + nameLeft - Label2->x(), Label5->y());
    Label2->move(nameLeft, Label2->y());
    GrowToText(Label2);
}

void BullsFrm::ShowBearingRange(int bearingDegrees, double rangeNm)
{
    Label4->setText(BearingText(bearingDegrees));
    Label3->setText(RangeText(rangeNm));
}

void BullsFrm::SetBullseyeName(const std::string& name)
{
    Label5->setText(ToQString(name));
    // A long name widens the window rather than being cut.
    GrowToText(Label5);
    window_.FitContent();
}
