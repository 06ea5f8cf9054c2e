/*
 * Lets the user pick a pilot in a modal dialog and hands the choice to the preset buttons.
 * ShowModal builds the dialog on the stack, fills it and sets its mode before running it; Ok then
 * passes mode, files and callsign on, while Cancel just closes.
 */
#include "display/radio/ui/ListCallsignsFrm.h"

#include "appkit/TextConvert.h"
#include "display/base/ui/WindowUtilities.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Returns the widget it names, so that the constructor can create and name each control inside its
// initializer list.
template <typename W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

ListCallsignsFrm::ListCallsignsFrm(PresetButtons& buttons, QWidget* parent)
    : QDialog(parent), lblSelectCallsign(Named(new QLabel("Select Callsign", this), "lblSelectCallsign")),
      Combo1(Named(new QComboBox(this), "Combo1")), cmdOk(Named(new QPushButton("Ok", this), "cmdOk")),
      cmdCancel(Named(new QPushButton("Cancel", this), "cmdCancel")), buttons_(buttons)
{
    setObjectName("ListCallsignsFrm");
    setWindowTitle("Callsigns");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QFont font("Verdana", 8);
    for (QWidget* w : std::initializer_list<QWidget*>{lblSelectCallsign, Combo1, cmdOk, cmdCancel}) {
        w->setFont(font);
    }
    Combo1->setEditable(false);
    Combo1->setMinimumWidth(220);
    cmdOk->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSelectCallsign);
    layout->addWidget(Combo1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(cmdOk);
    row->addWidget(cmdCancel);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOk, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    SetFormTopMost(this);
}

void ListCallsignsFrm::Populate(const BmsRadioFiles& files)
{
    // Kept for OkClicked, so that the choice is applied to the same files the list came from.
    files_ = files;
    Callsigns = ListPilotCallsigns(files.PilotFolder);
    Combo1->clear();
    for (const std::string& callsign : Callsigns) {
        Combo1->addItem(ToQString(callsign));
    }
    // Qt selects the first item added to an empty combo box; with that cleared, Ok without a
    // choice only closes the dialog.
    Combo1->setCurrentIndex(-1);
}

void ListCallsignsFrm::OkClicked()
{
    // Row 0 is slot 1 of Callsigns; no selection, -1, becomes 0 and fails the test below.
    const int k = Combo1->currentIndex() + 1;
    if (k > 0 && static_cast<std::size_t>(k) <= Callsigns.Count()) {
        buttons_.CallsignChosen(Mode, files_, Callsigns[static_cast<std::size_t>(k)]);
    }
    accept();
}

void ListCallsignsFrm::ShowModal(PresetButtons& buttons, ModalHost* host, int mode, const BmsRadioFiles& files,
                                 QWidget* parent)
{
    ListCallsignsFrm dialog(buttons, parent);
    dialog.Populate(files);
    dialog.Mode = mode;
    // Declared after the dialog, so the flag is released before the dialog is destroyed.
    ModalScope bracket(host, ModalBracket::FlagOnly);
    dialog.exec();
}
