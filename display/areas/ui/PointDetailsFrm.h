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

// What both dialogs share: the X and Y boxes of their first two rows, OK and Cancel, and a close box that is
// Cancel.
class PointEntryDialog : public QWidget {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr; // X or X1
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;      // Y or Y1
    QPushButton* Command1 = nullptr; // "OK"
    QPushButton* Command2 = nullptr; // "Cancel"

protected:
    explicit PointEntryDialog(AreaTools& tools) : tools_(tools) {}
    void closeEvent(QCloseEvent* event) override;
    virtual void Cancel() = 0;

    AreaTools& tools_;
};

class PointDetailsFrm : public PointEntryDialog {
    Q_OBJECT
public:
    explicit PointDetailsFrm(AreaTools& tools);

    // The line changed, 0 for a new line.
    std::int16_t LineIndex = 0;

    QLabel* lblXValue;
    QLineEdit* Text4; // X2
    QLabel* lblYValue;
    QLineEdit* Text3; // Y2

protected:
    void Cancel() override;
};

class FPPointDetailsFrm : public PointEntryDialog {
    Q_OBJECT
public:
    explicit FPPointDetailsFrm(AreaTools& tools);

    // The point changed, 0 for a new point.
    std::int32_t PointIndex = 0;
    // 1 Nav, 2 IP or 3 Target, by the selected type button.
    std::int16_t SelectedPointType() const;
    // Selects the button of a point type (any other value: Nav).
    void SelectPointType(int pointType);

    QLabel* lblZValue;
    QLineEdit* Text3;                           // elevation
    std::array<QToolButton*, 3> OptPointType{}; // Nav, IP, Target

protected:
    void Cancel() override;
};
