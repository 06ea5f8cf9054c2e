/*
 * Shows the areas of one group as a list with check marks and carries out the commands on them; a
 * second, modal dialog picks the group that copies go to. Unlike an edit session, this window
 * writes straight into the stored groups and then has the map redrawn. Each row carries its area's
 * number, counted from 1, and this number is the only link between row and area, so the list is
 * rebuilt by RefreshList whenever areas are added, removed or moved. While rows are changed by
 * code, rebuilding_ keeps RowChanged quiet. GroupIndex selects the group and has to be set before
 * RefreshList.
 */
#include "display/areas/ui/AreasDetailsListFrm.h"

#include "appkit/TextConvert.h"
#include "display/areas/ui/AreaControls.h"
#include "display/areas/ui/AreaTools.h"
#include "display/base/ui/WindowUtilities.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

// Builds the window without any content; RefreshList fills it. The tools object is kept by
// reference and must outlive the window.
AreasDetailsListFrm::AreasDetailsListFrm(AreaTools& tools) : tools_(tools)
{
    setObjectName("AreasDetailsListFrm");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(VerdanaFont());

    ListView1 = new ReportList(this);
    ListView1->setHeaderHidden(true);
    ListView1->setColumnCount(1);
    // The one column is 2955 twips wide.
    ListView1->setColumnWidth(0, 2955 / 15);
    // 2955 / 15 is 197 pixels for the column, and 8 more make the list 205 wide.
    ListView1->setMinimumSize(2955 / 15 + 8, 200);
    Label1 = Named(new QLabel("Area Group Name:", this), "Label1");
    Text1 = Named(new QLineEdit(this), "Text1");
    Text1->setMaxLength(100);
    Command1 = Named(new QPushButton("New Area...", this), "Command1");
    Command2 = Named(new QPushButton("Edit Area...", this), "Command2");
    Command3 = Named(new QPushButton("Delete Area...", this), "Command3");
    cmdChangeSelected = Named(new QPushButton("Change Color of Checked Areas", this), "cmdChangeSelected");
    cmdCopySelected = Named(new QPushButton("Copy Checked Areas", this), "cmdCopySelected");
    Command4 = Named(new QPushButton("Exit", this), "Command4");
    // Twice a button's height, to match the two stacked buttons at its left.
    Command4->setMinimumHeight(2 * Command1->sizeHint().height());

    auto* layout = new QVBoxLayout(this);
    // The window always takes the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AddSelectAndMoveRow(
        *this, this, layout, "Move Selected to Top", [this](bool state) { SelectAll(state); },
        [this](ListMove move) { Move(move); });
    layout->addWidget(ListView1);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    auto* areaButtons = new QHBoxLayout;
    for (QPushButton* b : {Command1, Command2, Command3}) {
        areaButtons->addWidget(b);
    }
    layout->addLayout(areaButtons);
    auto* bottom = new QHBoxLayout;
    auto* bulk = new QVBoxLayout;
    bulk->addWidget(cmdChangeSelected);
    bulk->addWidget(cmdCopySelected);
    bottom->addLayout(bulk);
    bottom->addWidget(Command4);
    layout->addLayout(bottom);
    SetFormTopMost(this);

    connect(Command1, &QPushButton::clicked, this, [this] { NewArea(); });
    connect(Command2, &QPushButton::clicked, this, [this] { EditArea(); });
    connect(Command3, &QPushButton::clicked, this, [this] { DeleteArea(); });
    connect(cmdChangeSelected, &QPushButton::clicked, this, [this] { ChangeColorOfChecked(); });
    connect(cmdCopySelected, &QPushButton::clicked, this, [this] { CopyChecked(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Exit(); });
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { RowChanged(row); });
    // The row under the mouse is not passed on; EditArea opens the selected one.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { EditArea(); });
    // Every change of the name box, typed or put there by the rebuild, renames the group.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& text) {
        // With no group at GroupIndex there is nothing to rename, and the typed text stays in the
        // box only.
        if (AreaGroup* group = Group()) {
            group->Name = FromQString(text);
            setWindowTitle(ToQString(group->Name));
        }
    });
}

// Finds the group anew on each call instead of keeping a pointer, so a changed GroupIndex takes
// effect at once. The result can be null and callers test it.
AreaGroup* AreasDetailsListFrm::Group()
{
    return Element(tools_.Areas().AreaGroups, GroupIndex);
}

// Rebuilds the list from the group and selects the first row; a caller that wants another row
// selected must do so afterwards, as Move does. Without a group the list ends up empty.
void AreasDetailsListFrm::RefreshList()
{
    AreaGroup* group = Group();
    // Setting a row's flags, mark or icon fires itemChanged, which must not be taken for the
    // user's tick.
    rebuilding_ = true;
    ListView1->clear();
    if (group != nullptr) {
        Text1->setText(ToQString(group->Name));
        setWindowTitle(ToQString(group->Name));
        for (std::size_t i = 1; i <= group->Areas.Count(); ++i) {
            const AreaRecord& area = group->Areas[i];
            QTreeWidgetItem* row = ListView1->AddRow({ToQString(area.Name)}, static_cast<int>(i));
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(0, area.Visible != 0 ? Qt::Checked : Qt::Unchecked);
            row->setIcon(0, AreaKindPicture(area.Kind));
        }
    }
    ListView1->SelectRow(1);
    rebuilding_ = false;
}

// Gives the numbers of the ticked areas in list order: with rows 1 and 3 ticked the result is 1,
// 3. The list's own index k counts from 0, so the number is read from the row.
std::vector<std::int32_t> AreasDetailsListFrm::CheckedAreas() const
{
    std::vector<std::int32_t> checked;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* row = ListView1->topLevelItem(k);
        if (row->checkState(0) == Qt::Checked) {
            checked.push_back(ReportList::RowNumber(row));
        }
    }
    return checked;
}

// Takes a user's tick over into the area's visibility and redraws the map.
void AreasDetailsListFrm::RowChanged(QTreeWidgetItem* row)
{
    if (rebuilding_) {
        return;
    }
    AreaGroup* group = Group();
    AreaRecord* area = group != nullptr ? Element(group->Areas, ReportList::RowNumber(row)) : nullptr;
    if (area == nullptr) {
        return;
    }
    const bool ticked = row->checkState(0) == Qt::Checked;
    // The signal also comes for changes other than the mark; if mark and area already agree, no
    // redraw is needed.
    if (ticked == (area->Visible != 0)) {
        return;
    }
    area->Visible = ToFlag(ticked);
    ListView1->SelectRow(ReportList::RowNumber(row));
    tools_.DrawMap();
}

// Shows or hides all areas of the group. The rows are changed with rebuilding_ up and the areas
// set in a loop of their own, so the map is drawn once and not for each row.
void AreasDetailsListFrm::SelectAll(bool state)
{
    rebuilding_ = true;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        ListView1->topLevelItem(k)->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
    }
    rebuilding_ = false;
    if (AreaGroup* group = Group()) {
        for (AreaRecord& area : group->Areas) {
            area.Visible = ToFlag(state);
        }
    }
    tools_.DrawMap();
}

void AreasDetailsListFrm::Move(ListMove move)
{
    AreaGroup* group = Group();
    if (group == nullptr) {
        return;
    }
    // No value means that nothing moved, and the list stays as it is. Otherwise the moved area's
    // new number is selected again, since RefreshList goes back to row 1.
    if (const std::optional<std::int32_t> moved = MoveGroupArea(*group, ListView1->SelectedRow(), move)) {
        RefreshList();
        ListView1->SelectRow(*moved);
    }
}

void AreasDetailsListFrm::NewArea()
{
    // Area number 0 asks for a new area.
    tools_.OpenEditor(GroupIndex, 0);
}

void AreasDetailsListFrm::EditArea()
{
    AreaGroup* group = Group();
    const int i = ListView1->SelectedRow();
    // A selection without an area behind it stops here; passed on as 0 it would open a new area
    // instead.
    if (group != nullptr && Element(group->Areas, i) != nullptr) {
        tools_.OpenEditor(GroupIndex, i);
    }
}

// Deletes the selected area after a question that names it. Any answer but Yes leaves everything
// as it was.
void AreasDetailsListFrm::DeleteArea()
{
    AreaGroup* group = Group();
    const int i = ListView1->SelectedRow();
    if (group == nullptr || Element(group->Areas, i) == nullptr) {
        return;
    }
    const QString text = "Are you sure you want to delete this " + ListView1->Row(i)->text(0) + "?";
    if (tools_.Prompts().Message(text, MsgButtons::YesNo, MsgIcon::None, " Confirm...") != MsgResult::Yes) {
        return;
    }
    group->Areas.RemoveAt(static_cast<std::size_t>(i));
    // The areas behind the removed one move up by one: after deleting area 2, the former area 3 is
    // number 2, so the rows must be numbered afresh.
    RefreshList();
    tools_.DrawMap();
}

// Gives one chosen colour to all ticked areas. The list shows no colours, so only the map is
// redrawn.
void AreasDetailsListFrm::ChangeColorOfChecked()
{
    ColorRequest request;
    request.Initial = 0;
    request.Bracket = ModalBracket::HideAndFlag;
    const std::optional<std::uint32_t> chosen = tools_.Prompts().ChooseColor(request);
    AreaGroup* group = Group();
    if (!chosen || group == nullptr) {
        return;
    }
    for (std::int32_t i : CheckedAreas()) {
        if (AreaRecord* area = Element(group->Areas, i)) {
            area->Color = static_cast<std::int32_t>(*chosen & 0xFFFFFFU);
        }
    }
    tools_.DrawMap();
}

void AreasDetailsListFrm::CopyChecked()
{
    {
        // The bracket lasts to the end of this block, so it is over before the areas are copied
        // and the map is drawn.
        ModalScope bracket(tools_.Modal(), ModalBracket::HideAndFlag);
        SelectAreaGroupfrm dialog(tools_.Areas().AreaGroups);
        dialog.exec();
        CopyTargetGroup = dialog.Chosen();
    }
    // Group numbers start at 1, so 0 means that no group was chosen.
    if (CopyTargetGroup < 1) {
        return;
    }
    CopyAreasToGroup(tools_.Areas(), GroupIndex, CheckedAreas(), CopyTargetGroup);
    // The dialog offers this window's own group too, so its list may have changed.
    RefreshList();
    tools_.DrawMap();
}

void AreasDetailsListFrm::Exit()
{
    tools_.ExitGroupWindow();
}

// Closing is turned into Exit, and the window does not close by itself. A close event that reaches
// it while hidden does nothing.
void AreasDetailsListFrm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (isVisible()) {
        Exit();
    }
}

// Lists the groups in their stored order, so a position in the box can be turned into a group
// number. Callers read the result from Chosen after the dialog ends.
SelectAreaGroupfrm::SelectAreaGroupfrm(const OneBasedList<AreaGroup>& groups, QWidget* parent) : QDialog(parent)
{
    setObjectName("SelectAreaGroupfrm");
    setWindowTitle("Select Area Group");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Tahoma", 8));
    lblSelectThe = Named(new QLabel("Select the Area Group that these Areas will be copied to:", this), "lblSelectThe");
    lblSelectThe->setFont(VerdanaFont());
    lblSelectThe->setWordWrap(true);
    Combo1 = Named(new QComboBox(this), "Combo1");
    Combo1->setFont(VerdanaFont());
    for (const AreaGroup& group : groups) {
        Combo1->addItem(ToQString(group.Name));
    }
    // No group is picked at the start, so OK alone chooses nothing instead of the first group by
    // accident.
    Combo1->setCurrentIndex(-1);
    cmdOK = Named(new QPushButton("OK", this), "cmdOK");
    cmdOK->setFont(VerdanaFont());
    cmdOK->setDefault(true);
    cmdCancel = Named(new QPushButton("Cancel", this), "cmdCancel");
    cmdCancel->setFont(VerdanaFont());
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(lblSelectThe);
    layout->addWidget(Combo1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    lblSelectThe->setMinimumWidth(260);
    SetFormTopMost(this);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // The box counts from 0 and groups from 1: the third entry has index 2 and gives group 3,
        // and index -1 gives 0.
        chosen_ = Combo1->currentIndex() >= 0 ? Combo1->currentIndex() + 1 : 0;
        accept();
    });
    // Esc and the close box are Cancel too: nothing is chosen.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        chosen_ = 0;
        reject();
    });
}
