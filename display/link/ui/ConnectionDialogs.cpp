/*
 * Builds three modal dialogs whose constructors create the controls, wire the buttons and then
 * call ShowWholeCaption and SetFormTopMost on the finished form. The channel dialog simply closes
 * with a result, and its owner reads the choice through Channel after exec. The other two hand the
 * typed text to a callback while they are still open, and close only if it returns true. No text
 * is checked here, so the callback has to deal with empty or malformed input.
 */
#include "display/link/ui/ConnectionDialogs.h"

#include "appkit/WindowPlace.h"
#include "display/base/ui/WindowUtilities.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

frmSelectChannel::frmSelectChannel(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSelectChannel");
    setWindowTitle("Select Channel");
    auto* layout = new QVBoxLayout(this);
    const char* captions[] = {"Blue", "Red", "Both"};
    for (std::size_t i = 0; i < OptSide.size(); ++i) {
        OptSide[i] = new QRadioButton(captions[i], this);
        OptSide[i]->setObjectName(QString("OptSide_%1").arg(i));
        layout->addWidget(OptSide[i]);
    }
    // The buttons share one parent, so Qt lets only one be checked at a time. Checking the first
    // here means Channel finds a choice even if the user just presses Enter.
    OptSide[0]->setChecked(true);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    layout->addWidget(cmdOK);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    ShowWholeCaption(*this);
    SetFormTopMost(this);
}

std::uint8_t frmSelectChannel::Channel() const
{
    // The button order differs from the channel numbers: index 0 gives 1, index 1 gives 2, and
    // index 2 falls through to 0. Changing the order of the captions means changing this mapping
    // too.
    if (OptSide[0]->isChecked()) {
        return 1;
    }
    return OptSide[1]->isChecked() ? 2 : 0;
}

VldFrom2::VldFrom2(std::function<bool(const QString&, const QString&)> onOk, QWidget* parent) : QDialog(parent)
{
    setObjectName("VldFrom2");
    setWindowTitle("Custom Connection");
    auto* layout = new QGridLayout(this);
    Label1 = new QLabel("Name", this);
    Label1->setObjectName("Label1");
    Text1 = new QLineEdit("New Connection", this);
    Text1->setObjectName("Text1");
    Label2 = new QLabel("IP", this);
    Label2->setObjectName("Label2");
    Text2 = new QLineEdit("0.0.0.0", this);
    Text2->setObjectName("Text2");
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command2 = new QPushButton("Cancel", this);
    Command2->setObjectName("Command2");
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Text1, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(Text2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // The callback is moved into the handler, which keeps it for as long as the button exists.
    // After a false result the boxes keep their text, so the user can correct it and press OK
    // again.
    connect(Command1, &QPushButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (onOk(Text1->text(), Text2->text())) {
            accept();
        }
    });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    ShowWholeCaption(*this);
    SetFormTopMost(this);
}

frmConnPort::frmConnPort(std::int32_t port, std::function<bool(const QString&)> onOk, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmConnPort");
    setWindowTitle("Connection Port");
    auto* layout = new QVBoxLayout(this);
    lblValidatorConnection = new QLabel("Kestrav Connection Port", this);
    lblValidatorConnection->setObjectName("lblValidatorConnection");
    txtConnPort = new QLineEdit(QString::number(port), this);
    txtConnPort->setObjectName("txtConnPort");
    Label1 = new QLabel("*Make sure the same port is defined in Dunmarle as well and your router is forwarding this "
                        "port correctly.",
                        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    layout->addWidget(lblValidatorConnection);
    layout->addWidget(txtConnPort);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    // The raw text goes to the callback, not the number the box was filled with. Cancel goes
    // straight to reject and never reaches the callback.
    connect(cmdOK, &QPushButton::clicked, this, [this, onOk = std::move(onOk)] {
        if (onOk(txtConnPort->text())) {
            accept();
        }
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowWholeCaption(*this);
    SetFormTopMost(this);
}
