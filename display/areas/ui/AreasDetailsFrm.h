// The area editor's window: the name, the kind buttons, one frame of fields per kind (the region's lines,
// a circle's centre and radius, an icon's place and symbol, a text with its font, a flight plan's points),
// OK and Cancel. It shows the edit session's state and hands every action to it; the colour and font
// dialogs and the point dialogs are opened from here.
#pragma once

#include "display/areas/AreaEditSession.h"
#include "display/base/ui/ReportList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <tuple>
#include <vector>

class AreaTools;

class AreasDetailsFrm : public QWidget {
    Q_OBJECT
public:
    AreasDetailsFrm(AreaTools& tools, AreaEditSession& session);

    // Shows the session's state: caption, kind and frame, boxes, lists, check boxes, colours and fonts.
    void Sync();

    // The colour dialog of the five colour buttons, the font dialogs of "Change Font" and "Font".
    void ChooseColor();
    void ChangeTextFont();
    void ChangeWaypointAltFont();

    QLabel* Label24;
    QLineEdit* Text13;
    std::array<QRadioButton*, 6> Option1{}; // 1..5: "Region" .. "Flight Plan"
    QStackedWidget* Frames;
    std::array<QFrame*, 5> Frame1{};        // 0..4: the frames of the kinds 1..5
    std::array<QPushButton*, 2> Command2{}; // "OK", "Cancel"

    // Region
    ReportList* ListView1;
    QPushButton* Command3; // "Add Line"
    QPushButton* Command4; // "Edit Line"
    QPushButton* Command5; // "Del Line"
    QPushButton* Command1; // "Reset All"
    QCheckBox* chkBulkDelete;
    QCheckBox* chkSelectAll;
    QCheckBox* chkSingleClick;
    QLabel* Label7;
    QPushButton* cmdRegionColor;
    QLabel* Label6;
    // Circle
    QLabel* Label4;
    QLineEdit* Text3;
    QLabel* Label5;
    QLineEdit* Text4;
    QLabel* Label9;
    QLineEdit* Text5;
    QLabel* lblNm;
    QLabel* Label2;
    QPushButton* cmdCircleColor;
    QLabel* Label8;
    // Icon
    QFrame* Frame2;
    std::array<QToolButton*, 36> Option3{}; // 1..35
    QLabel* Label13;
    QLineEdit* Text8;
    QLabel* Label12;
    QLineEdit* Text7;
    QLabel* Label15;
    QPushButton* cmdPointColor;
    QLabel* Label11;
    // Text
    QLabel* Label1;
    QPlainTextEdit* Text1;
    QLabel* Label14;
    QLineEdit* Text6;
    QLabel* Label10;
    QLineEdit* Text2;
    QPushButton* cmdChangeFont;
    QLabel* Label16;
    QPushButton* cmdTextColor;
    QLabel* Label3;
    // Flight plan
    ReportList* ListView2;
    QPushButton* cmdAddPointFP;
    QPushButton* cmdEditPointFP;
    QPushButton* cmdDelPointFP;
    QPushButton* cmdResetAllFP;
    QCheckBox* chkShowWaypointElevation;
    QPushButton* cmdFontFPAlt;
    QLabel* Label23;
    QPushButton* cmdFPColor;
    QLabel* lblClickOnFP;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The frame's close box is Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildRegionFrame(QFrame* frame);
    void BuildCircleFrame(QFrame* frame);
    void BuildIconFrame(QFrame* frame);
    void BuildTextFrame(QFrame* frame);
    void BuildFlightPlanFrame(QFrame* frame);
    QLineEdit* NumberBox(QWidget* parent, const char* name, AreaBox box);
    QPushButton* ColorButton(QWidget* parent, const char* name);
    // The four buttons beside the list of lines or of points (add, edit, delete, reset all), named as names
    // says and captioned "Add " noun, "Edit " noun, "Del " noun and "Reset All"; edit opens the selected row (when one
    // is), as a double click on a row opens that row, and a row made current selects it in the session.
    using ListButtons = std::tuple<QPushButton*, QPushButton*, QPushButton*, QPushButton*>;
    ListButtons ListCommands(QFrame* frame, ReportList* list, const std::array<const char*, 4>& names,
                             const QString& noun, std::function<int()> selected, std::function<void(int)> click,
                             std::function<void(int)> open, std::function<void()> remove, std::function<void()> reset);
    void SyncRows(ReportList* list, const std::vector<EditorRow>& rows, std::vector<EditorRow>& shown, int selected,
                  bool checkable);

    AreaTools& tools_;
    AreaEditSession& session_;
    std::vector<std::pair<QLineEdit*, AreaBox>> numberBoxes_;
    std::array<QPushButton*, 5> colorButtons_{};
    std::vector<EditorRow> shownLines_;
    std::vector<EditorRow> shownPoints_;
    bool syncing_ = false;
};
