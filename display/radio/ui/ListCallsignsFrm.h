// The callsign chooser of the channel exchange with the simulator: the pilots of the Falcon BMS
// installation in a list; Ok loads the chosen pilot's presets or writes the channels to it.
#pragma once

#include "appkit/Prompter.h"
#include "common/OneBasedList.h"
#include "display/radio/PresetButtons.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

class ListCallsignsFrm : public QDialog {
    Q_OBJECT
public:
    explicit ListCallsignsFrm(PresetButtons& buttons, QWidget* parent = nullptr);

    // Fills Callsigns with the installation's pilots and Combo1 with them in that order; none is chosen.
    void Populate(const BmsRadioFiles& files);

    // Set before the dialog is shown: CallsignModeLoad or CallsignModeSave.
    int Mode = 0;
    // The callsigns shown; slot 0 holds nothing.
    OneBasedList<std::string> Callsigns;

    QLabel* lblSelectCallsign;
    QComboBox* Combo1;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    // The frequencies window's way to show it: made, filled and shown modally with the modal flag set
    // while it is up (the tool windows stay as they are).
    static void ShowModal(PresetButtons& buttons, ModalHost* host, int mode, const BmsRadioFiles& files,
                          QWidget* parent = nullptr);

private:
    void OkClicked();

    PresetButtons& buttons_;
    BmsRadioFiles files_;
};
