/*
 * Edits one pair of elevation and colour in a small fixed-size dialog. Populate loads the row, the
 * colour button changes the held colour, and OK reads the elevation from the text box and passes
 * both to the callback. OK, Cancel, Esc and the title bar all end by showing the owner window, and
 * finished_ makes that happen just once. The colour is held in color_, while the elevation exists
 * only as text until OK.
 */
#include "display/theaters/ui/ElevationEntryFrm.h"

#include "appkit/Prompter.h"
#include "appkit/QtColor.h"
#include "common/NumberText.h"
#include "display/base/ui/WindowUtilities.h"

#include <QCloseEvent>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Twips per pixel at 96 dots per inch: 1440 / 96 = 15.
constexpr int Twips = 15;

QRect TwipRect(int left, int top, int width, int height)
{
    return {left / Twips, top / Twips, width / Twips, height / Twips};
}

} // namespace

MultiColEditorfrm::MultiColEditorfrm(Prompter& prompts, ReturnSubFn returnSub, std::function<void()> showOwner)
    : prompts_(prompts), returnSub_(std::move(returnSub)), showOwner_(std::move(showOwner))
{
    setObjectName("MultiColEditorfrm");
    setWindowTitle("Edit Entry");
    // Qt deletes the dialog once it has closed, so it must be created with new, and a plain
    // pointer kept to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font("Tahoma");
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(3105 / Twips, 1995 / Twips);

    lblElevation = new QLabel("Elevation: ", this);
    lblElevation->setObjectName("lblElevation");
    lblElevation->setGeometry(TwipRect(480, 405, 765, 195));
    txtElevation = new QLineEdit(this);
    txtElevation->setObjectName("txtElevation");
    txtElevation->setGeometry(TwipRect(1440, 360, 1095, 285));
    // Digits only, typed or pasted: a letter, a sign or a decimal point never enters the box.
    txtElevation->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), txtElevation));
    lblColor = new QLabel("Color: ", this);
    lblColor->setObjectName("lblColor");
    lblColor->setGeometry(TwipRect(600, 810, 480, 195));
    cmdColor = new QPushButton(this);
    cmdColor->setObjectName("cmdColor");
    cmdColor->setGeometry(TwipRect(1440, 720, 360, 360));
    // With auto-default off, this button does not take the Enter key over from OK when it gets the
    // focus.
    cmdColor->setAutoDefault(false);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(TwipRect(360, 1440, 990, 360));
    cmdCancel->setAutoDefault(false);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(TwipRect(1680, 1440, 990, 360));
    cmdOK->setDefault(true);
    setTabOrder(txtElevation, cmdColor);
    setTabOrder(cmdColor, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);

    connect(cmdOK, &QPushButton::clicked, this, [this] { CmdOkClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CmdCancelClick(); });
    connect(cmdColor, &QPushButton::clicked, this, [this] { CmdColorClick(); });
    SetFormTopMost(this);
    ShowColor();
}

void MultiColEditorfrm::Populate(bool isNew, std::int32_t color, std::int16_t elevation)
{
    isNew_ = isNew;
    color_ = isNew ? 0 : color;
    txtElevation->setText(QString::number(isNew ? 0 : elevation));
    ShowColor();
}

std::int16_t MultiColEditorfrm::ElevationOf(const QString& text)
{
    // The cap is applied before the conversion, so that a long entry stays within 16 bits: "40000"
    // becomes 32767, while "1200" stays 1200.
    const double value = std::min(ParseLeadingNumber(text.toStdString()), 32767.0);
    return RoundToInt16(value);
}

void MultiColEditorfrm::ShowColor()
{
    cmdColor->setStyleSheet(QString("background-color: %1").arg(ToQColor(static_cast<std::uint32_t>(color_)).name()));
}

void MultiColEditorfrm::CmdColorClick()
{
    ColorRequest request;
    // Only the low 24 bits go to the chooser, so a stored -1 is offered as 0xFFFFFF.
    request.Initial = static_cast<std::uint32_t>(color_) & 0xFFFFFFU;
    request.Bracket = ModalBracket::HideAndFlag;
    if (const std::optional<std::uint32_t> chosen = prompts_.ChooseColor(request)) {
        color_ = static_cast<std::int32_t>(*chosen);
        ShowColor();
    }
}

void MultiColEditorfrm::CmdOkClick()
{
    const std::int16_t elevation = ElevationOf(txtElevation->text());
    if (returnSub_) {
        // The row is handed back before Finish shows the owner, so the owner reappears after the
        // callback has run.
        returnSub_(isNew_, color_, elevation);
    }
    Finish();
}

void MultiColEditorfrm::CmdCancelClick()
{
    Finish();
}

void MultiColEditorfrm::Finish()
{
    if (finished_) {
        return;
    }
    // Set before close(), which runs closeEvent at once; otherwise the owner would be shown a
    // second time.
    finished_ = true;
    if (showOwner_) {
        showOwner_();
    }
    close();
}

void MultiColEditorfrm::reject()
{
    CmdCancelClick();
}

void MultiColEditorfrm::closeEvent(QCloseEvent* event)
{
    // A close from the title bar brings the import window back as Cancel does. The dialog's own close
    // handling is not used: it would route the close through reject() again.
    if (!finished_) {
        finished_ = true;
        if (showOwner_) {
            showOwner_();
        }
    }
    event->accept();
}
