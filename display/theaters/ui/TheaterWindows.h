// The theater and bullseye list windows and their details dialogs. Each window holds its controls and
// shows the data; what a button does is an operation of TheaterTools.
#pragma once

#include "display/base/ui/ReportList.h"
#include "display/theaters/TheaterPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdint>

class TheaterTools;

// "Theaters": the installed theaters; the active one is marked.
class MdfTheatersFrm : public QWidget {
    Q_OBJECT
public:
    explicit MdfTheatersFrm(TheaterTools& tools);
    // Rebuilds the rows and selects row selectRow (the first row for 0); SelectedIndex follows.
    void RefreshGrid(std::int32_t selectRow);

    std::int32_t SelectedIndex = 0;
    ReportList* ListView1;
    std::array<QPushButton*, 4> Command1{}; // "Add...", "Edit...", "Delete", "Close"

private:
    TheaterTools& tools_;
};

// A theater's details: name, size, picture, origin and, for a new theater, its first bullseye.
class TheateDetailsFrm : public QWidget {
    Q_OBJECT
public:
    explicit TheateDetailsFrm(TheaterTools& tools);

    bool IsNew = false;
    // Fills the dialog for a new theater or for theater editIndex.
    void Populate(std::int32_t editIndex);
    // False (after telling the user) when the input cannot be stored.
    bool CheckInputData();
    // The held picture and its preview. chosen: a picture to be written on OK (a new theater's, or one the
    // user chose); the theater's own picture as loaded is not written again.
    TheaterPicture& HeldPicture() { return heldPicture_; }
    void SetHeldPicture(TheaterPicture picture, bool chosen = false);
    bool PictureChosen() const { return pictureChosen_; }
    std::int32_t EditIndex() const { return editIndex_; }

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label3;
    QLineEdit* Text3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* Text6;
    QLabel* Label7;
    QLineEdit* Text7;
    QLabel* lblTheaterPicture;
    QLabel* Picture1;
    QPushButton* cmdChange;
    QLabel* Label8;
    QLabel* lblLowerLeft;
    QLabel* lblLatitude;
    QLineEdit* txtCoordLat;
    QLabel* lblLongtidute;
    QLineEdit* txtCoordLong;
    QPushButton* cmdGetCoords;
    std::array<QPushButton*, 3> Command1{}; // [1] "OK", [2] "Cancel"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPreview();

    TheaterTools& tools_;
    TheaterPicture heldPicture_;
    bool pictureChosen_ = false;
    std::int32_t editIndex_ = 0;
    friend class TheaterTools;
};

// "Bullseyes": the current theater's bullseyes; the current one is marked.
class MdfBullsFrm : public QWidget {
    Q_OBJECT
public:
    explicit MdfBullsFrm(TheaterTools& tools);
    // Rebuilds the rows and selects row selectRow (the first row for 0); SelectedIndex follows.
    void RefreshGrid(std::int32_t selectRow);

    std::int32_t SelectedIndex = 0;
    ReportList* ListView1;
    std::array<QPushButton*, 4> Command1{}; // "Add...", "Edit...", "Delete", "Close"

private:
    TheaterTools& tools_;
};

// One bullseye: name and position; while it is open a click on the map fills the position.
class BullsDetailsFrm : public QWidget {
    Q_OBJECT
public:
    explicit BullsDetailsFrm(TheaterTools& tools);

    bool IsNew = false;
    bool FromMap = false;
    // Fills the dialog for a new bullseye (at the map position when FromMap) or for bullseye editIndex.
    void Populate(std::int32_t editIndex, double mapX, double mapY);
    std::int32_t EditIndex() const { return editIndex_; }
    // The theater whose bullseye this is (the current one when the dialog was filled).
    std::int32_t TheaterIndex() const { return theaterIndex_; }

    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLabel* Label3;
    std::array<QPushButton*, 3> Command1{}; // [1] "OK", [2] "Cancel"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TheaterTools& tools_;
    std::int32_t editIndex_ = 0;
    std::int32_t theaterIndex_ = 0;
    friend class TheaterTools;
};
