/*
 * Paints the small pictures of the setup windows in code, and provides the error box and the named
 * button that these windows share. The simulator marks differ only in colour and letters and go
 * through one badge painter, while the tick and the cross are drawn directly.
 */
#include "server/validation/ui/SetupWindowContext.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/RunTimeError.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

QPixmap Badge(const QColor& fill, const QString& mark)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    // The one-pixel pen is centred on the outline: from 0.5 to 15.5 it covers pixels 0 to 15 and
    // is not cut off at the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = p.font();
    // Two letters need a smaller font to fit in 16 pixels: "FF" gets 8, "B" and "?" get 11.
    font.setPixelSize(mark.size() > 1 ? 8 : 11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
    return pixmap;
}

} // namespace

QPixmap DrawSetupPicture(SetupPicture picture)
{
    switch (picture) {
    case SetupPicture::Installed: {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(20, 140, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6.5, 12.5);
        tick.lineTo(13.5, 3.5);
        p.drawPath(tick);
        return pixmap;
    }
    case SetupPicture::Missing: {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        return pixmap;
    }
    case SetupPicture::BmsSetup:
        return Badge(QColor(40, 80, 170), QStringLiteral("B"));
    case SetupPicture::FreeFalconSetup:
        return Badge(QColor(170, 90, 30), QStringLiteral("FF"));
    case SetupPicture::OtherSetup:
        return Badge(QColor(120, 120, 120), QStringLiteral("?"));
    }
    // Reached only with a value outside the enumeration; the result is a null pixmap.
    return {};
}

void ReportFileError(Prompter& prompts, const std::string& description)
{
    // The number is the same for every failure; the description tells them apart.
    prompts.Message(QStringLiteral("ERROR number %1\n").arg(RunTimeErrorNumber::FileAccess) + ToQString(description),
                    MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error..."), ModalBracket::None);
}

QPushButton* NamedButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}
