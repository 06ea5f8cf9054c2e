// "Edit Entry": one row of the theater import's elevation colour table, its elevation and its colour.
// Shown without blocking while the import window is hidden; OK hands the row back, both buttons bring the
// import window back.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>

class Prompter;

class MultiColEditorfrm : public QDialog {
    Q_OBJECT
public:
    // returnSub receives IsNew, Color and Elevation on OK; showOwner shows the import window again.
    using ReturnSubFn = std::function<void(bool isNew, std::int32_t color, std::int16_t elevation)>;
    MultiColEditorfrm(Prompter& prompts, ReturnSubFn returnSub, std::function<void()> showOwner);

    // Fills the dialog: black and 0 for a new row whatever is passed, else the row's values.
    void Populate(bool isNew, std::int32_t color, std::int16_t elevation);

    bool IsNew() const { return isNew_; }
    std::int32_t Color() const { return color_; }

    QLabel* lblElevation;
    QLineEdit* txtElevation;
    QLabel* lblColor;
    QPushButton* cmdColor;
    QPushButton* cmdCancel;
    QPushButton* cmdOK;

    void CmdOkClick();
    void CmdCancelClick();
    void CmdColorClick();

    // The elevation that OK hands back for a text of the box: its leading number, 32767 at most.
    static std::int16_t ElevationOf(const QString& text);

protected:
    // Esc and the title bar's close button act as Cancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowColor();
    void Finish();

    Prompter& prompts_;
    ReturnSubFn returnSub_;
    std::function<void()> showOwner_;
    bool isNew_ = false;
    std::int32_t color_ = 0;
    bool finished_ = false;
};
