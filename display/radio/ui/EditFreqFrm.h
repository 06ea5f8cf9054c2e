// The dialog in which a frequency value and its description are typed: one row for a channel, two rows
// for a frequency of a folder. Only OK hands the texts back; any other way of closing it is Cancel.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

class ModalHost;

// What the dialog hands back (the window's EditOK, EditValue, EditDescription).
struct EditFreqResult {
    bool EditOK = false;
    std::string EditValue;       // Windows-1252
    std::string EditDescription; // Windows-1252
};

// The dialog's modes: the value row alone, or the description row above it.
inline constexpr int EditModeValueOnly = 1;
inline constexpr int EditModeDescribed = 3;

class EditFreqFrm : public QDialog {
    Q_OBJECT
public:
    explicit EditFreqFrm(QWidget* parent = nullptr);

    // Mode 1 hides the description row. A new frequency starts as "New Frequency" with "243000".
    void Populate(int mode, bool isNew, const std::string& value, const std::string& description);
    const EditFreqResult& Result() const { return result_; }

    QLabel* lblFrequencyDescription;
    QLineEdit* txtFreqDescr;
    QLabel* lblFrequencyValue;
    QLineEdit* txtFreqVal;
    QPushButton* cmdCancel;
    QPushButton* cmdOK;

    // Made, filled and shown modally with the modal flag set while it is up; the texts it closed with.
    static EditFreqResult Ask(ModalHost* host, int mode, bool isNew, const std::string& value,
                              const std::string& description);

private:
    void OkClicked();
    EditFreqResult result_;
};
