// The window of one area group: its areas with a check box each (the area's visibility on the map), the
// group's name, the area commands, and the commands on all ticked areas at once (one colour for all, or
// copies into another group chosen in "Select Area Group").
#pragma once

#include "display/areas/AreaOrganizer.h"
#include "display/areas/ui/AreaControls.h"
#include "display/base/ui/ReportList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <vector>

class AreaTools;

// The window holds "Select All" and the four move buttons as members of its own.
class AreasDetailsListFrm : public QWidget, public SelectAndMoveRow {
    Q_OBJECT
public:
    explicit AreasDetailsListFrm(AreaTools& tools);

    // The group shown (its index in the groups), set by the opener; 0 when the window is not on a group.
    std::int32_t GroupIndex = 0;
    // The group chosen in "Select Area Group": its index, 0 when none was chosen.
    std::int32_t CopyTargetGroup = 0;

    // The group's name into the name box, the list rebuilt with its first row selected.
    void RefreshList();

    // The commands, as the buttons run them.
    void SelectAll(bool state);
    void Move(ListMove move);
    void NewArea();
    void EditArea();
    void DeleteArea();
    void ChangeColorOfChecked();
    void CopyChecked();
    void Exit();

    ReportList* ListView1;
    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1; // "New Area..."
    QPushButton* Command2; // "Edit Area..."
    QPushButton* Command3; // "Delete Area..."
    QPushButton* cmdChangeSelected;
    QPushButton* cmdCopySelected;
    QPushButton* Command4; // "Exit"

protected:
    // The frame's close box is "Exit".
    void closeEvent(QCloseEvent* event) override;

private:
    AreaGroup* Group();
    // The indexes of the ticked rows, in list order.
    std::vector<std::int32_t> CheckedAreas() const;
    void RowChanged(QTreeWidgetItem* row);

    AreaTools& tools_;
    bool rebuilding_ = false;
};

// "Select Area Group": the names of all groups; OK takes the chosen one (none chosen: 0), Cancel none.
class SelectAreaGroupfrm : public QDialog {
    Q_OBJECT
public:
    SelectAreaGroupfrm(const OneBasedList<AreaGroup>& groups, QWidget* parent = nullptr);

    // The chosen group's index after OK; 0 after Cancel or any other close.
    std::int32_t Chosen() const { return chosen_; }

    QLabel* lblSelectThe;
    QComboBox* Combo1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    std::int32_t chosen_ = 0;
};
