// The two point dialogs of the area editor: "Point Data" for the two ends of a region's line, "FP Point
// Data" for a flight-plan point with its elevation and type. OK hands the boxes' texts to the edit
// session (a new element, or a change of element LineIndex / PointIndex); Cancel changes nothing.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>

class AreaTools;

class PointDetailsFrm : public QWidget {
    Q_OBJECT
public:
    explicit PointDetailsFrm(AreaTools& tools);

    // The line changed, 0 for a new line.
    std::int16_t LineIndex = 0;

    QLabel* Label1;
    QLineEdit* Text1; // X1
    QLabel* Label2;
    QLineEdit* Text2; // Y1
    QLabel* lblXValue;
    QLineEdit* Text4; // X2
    QLabel* lblYValue;
    QLineEdit* Text3;      // Y2
    QPushButton* Command1; // "OK"
    QPushButton* Command2; // "Cancel"

protected:
    // The frame's close box is Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    AreaTools& tools_;
};

class FPPointDetailsFrm : public QWidget {
    Q_OBJECT
public:
    explicit FPPointDetailsFrm(AreaTools& tools);

    // The point changed, 0 for a new point.
    std::int32_t PointIndex = 0;
    // 1 Nav, 2 IP or 3 Target, by the selected type button.
    std::int16_t SelectedPointType() const;
    // Selects the button of a point type (any other value: Nav).
    void SelectPointType(int pointType);

    QLabel* Label1;
    QLineEdit* Text1; // X
    QLabel* Label2;
    QLineEdit* Text2; // Y
    QLabel* lblZValue;
    QLineEdit* Text3;                           // elevation
    std::array<QToolButton*, 3> OptPointType{}; // Nav, IP, Target
    QPushButton* Command1;                      // "OK"
    QPushButton* Command2;                      // "Cancel"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AreaTools& tools_;
};
