/*
 * Takes a frequency value, and in one mode a description too, through a small modal form. Ask is
 * the whole round trip: it makes the dialog, lets Populate fill both boxes, blocks in exec until
 * the window closes and copies the result out before the dialog is destroyed. Only OkClicked
 * writes result_, so any other way of closing leaves EditOK false and both texts empty. The texts
 * are not checked here, so the caller gets them as typed.
 */
#include "display/radio/ui/EditFreqFrm.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "display/base/ui/WindowUtilities.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace {

template <typename W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

EditFreqFrm::EditFreqFrm(QWidget* parent)
    : QDialog(parent),
      lblFrequencyDescription(Named(new QLabel("Frequency Description", this), "lblFrequencyDescription")),
      txtFreqDescr(Named(new QLineEdit(this), "txtFreqDescr")),
      lblFrequencyValue(Named(new QLabel("Frequency Value", this), "lblFrequencyValue")),
      txtFreqVal(Named(new QLineEdit(this), "txtFreqVal")),
      cmdCancel(Named(new QPushButton("Cancel", this), "cmdCancel")), cmdOK(Named(new QPushButton("OK", this), "cmdOK"))
{
    setObjectName("EditFreqFrm");
    setWindowTitle("Frequency");
    // A fixed dialog: no minimise or maximise button; closing it by its title bar is Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QFont font("Verdana", 8);
    for (QWidget* w : std::initializer_list<QWidget*>{lblFrequencyDescription, txtFreqDescr, lblFrequencyValue,
                                                      txtFreqVal, cmdCancel, cmdOK}) {
        w->setFont(font);
    }
    txtFreqDescr->setMinimumWidth(180);
    txtFreqVal->setMinimumWidth(180);
    // Enter in either text box presses OK. Cancel gives up its auto-default below, so it does not
    // take Enter over when it has the focus.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblFrequencyDescription, 0, 0);
    grid->addWidget(txtFreqDescr, 0, 1);
    grid->addWidget(lblFrequencyValue, 1, 0);
    grid->addWidget(txtFreqVal, 1, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(cmdCancel);
    row->addStretch(1);
    row->addWidget(cmdOK);
    grid->addLayout(row, 2, 0, 1, 2);
    // The window follows its size hint, so it shrinks when Populate hides the description row, and
    // the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(txtFreqVal, txtFreqDescr);
    setTabOrder(txtFreqDescr, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    SetFormTopMost(this);
}

void EditFreqFrm::Populate(int mode, bool isNew, const std::string& value, const std::string& description)
{
    const bool described = mode != EditModeValueOnly;
    txtFreqDescr->setVisible(described);
    lblFrequencyDescription->setVisible(described);
    // Filled even when the row is hidden, so in the value-only mode OK still returns this text as
    // EditDescription.
    txtFreqDescr->setText(isNew ? QString("New Frequency") : ToQString(description));
    txtFreqVal->setText(isNew ? QString("243000") : ToQString(value));
    txtFreqVal->setFocus();
}

void EditFreqFrm::OkClicked()
{
    result_.EditOK = true;
    result_.EditDescription = FromQString(txtFreqDescr->text());
    result_.EditValue = FromQString(txtFreqVal->text());
    accept();
}

EditFreqResult EditFreqFrm::Ask(ModalHost* host, int mode, bool isNew, const std::string& value,
                                const std::string& description)
{
    EditFreqFrm dialog;
    dialog.Populate(mode, isNew, value, description);
    ModalScope bracket(host, ModalBracket::FlagOnly);
    dialog.exec();
    return dialog.Result();
}
