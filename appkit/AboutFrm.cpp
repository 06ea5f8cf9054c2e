/*
 * Builds a frameless modal dialog from the given texts and makes its mail label act as a link. The
 * constructor lays the widgets out inside one frame and installs the dialog as event filter on the
 * frame and its labels. Mouse events on those parts then pass through eventFilter, which switches
 * the underline through SetMailUnderline and hands the stored address to the opener.
 */
#include "appkit/AboutFrm.h"

#include "appkit/UrlOpener.h"
#include "appkit/WindowIcons.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog keeps only a reference to the opener, which must therefore outlive it; the address is
// copied for clicks that come after construction.
AboutFrm::AboutFrm(const AboutTexts& texts, UrlOpener& opener, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), opener_(opener),
      mailAddress_(texts.MailAddress)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(texts.Title);
    setModal(true);
    setMouseTracking(true);

    // The window has no border of its own: a plain frame keeps it from melting into what lies behind.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setMouseTracking(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    Image1 = new QLabel(frame);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(128, 128);
    // Scaling keeps the proportions: a 256 x 128 logo becomes 128 x 64.
    Image1->setPixmap(texts.Logo.isNull() ? ProgramIcon(QStringLiteral("DEF")).pixmap(128, 128)
                                          : texts.Logo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    lblTitle = new QLabel(texts.Title, frame);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);

    QString description = texts.Description;
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblDescription = new QLabel(description, frame);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));

    lblMaker = new QLabel(texts.MakerLine, frame);
    lblMaker->setObjectName(QStringLiteral("lblMaker"));

    lblEmail = new QLabel(QStringLiteral("mail:") + texts.MailAddress, frame);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblEmail->setCursor(Qt::PointingHandCursor);
    lblEmail->setTextFormat(Qt::PlainText);

    Command1 = new QPushButton(QStringLiteral("OK"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    // Left to itself, a label guesses the format, and a text that looks like HTML would be shown
    // as markup.
    for (QLabel* label : {lblTitle, lblDescription, lblMaker}) {
        label->setTextFormat(Qt::PlainText);
    }

    // The layouts made without a parent get their owner from addLayout, up to the one that belongs
    // to the frame.
    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblDescription);
    text->addStretch(1);
    text->addWidget(lblMaker);
    text->addWidget(lblEmail);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    auto* inner = new QVBoxLayout(frame);
    inner->addLayout(top);
    inner->addLayout(buttons);

    // The hover underline follows the pointer over every part except the OK button.
    for (QWidget* w : std::initializer_list<QWidget*>{frame, Image1, lblTitle, lblDescription, lblMaker, lblEmail}) {
        // Without tracking, Qt reports moves only while a button is held, and plain hovering would
        // go unnoticed.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void AboutFrm::SetMailUnderline(bool on)
{
    QFont font = lblEmail->font();
    // Moves arrive in quick succession, so the font is set only when the underline really changes.
    if (font.underline() != on) {
        font.setUnderline(on);
        lblEmail->setFont(font);
    }
}

bool AboutFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // A label passes an unhandled move on to its parent, so the part under the pointer is looked up
        // rather than taken from the receiver.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QWidget* under = childAt(mapFromGlobal(mouse->globalPosition().toPoint()));
        if (under == lblEmail) {
            SetMailUnderline(true);
        } else if (under != Command1) {
            // Also reached when childAt gives null, with the pointer outside the dialog; over the
            // OK button the underline stays as it was.
            SetMailUnderline(false);
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == lblEmail) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the label that got the press even if the pointer has left it, so
        // dragging off before letting go opens nothing.
        if (mouse->button() == Qt::LeftButton && lblEmail->rect().contains(mouse->position().toPoint())) {
            opener_.OpenMail(mailAddress_);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
