/*
 * Shows the area folders and groups as a two-level tree with check boxes and turns clicks, typing
 * and drags into changes of the lists held by AreaTools. Each node carries a key made from its
 * place in its list; commands on an existing entry start from the selected key, change the list,
 * then rebuild the tree or set its boxes in place. Changes made by code raise the same itemChanged
 * signal as the user's, so rebuilding_ is set around them to keep NodeChanged out. A drag passes
 * from PressOn through StartDragging, DragOver and Drop to EndDrag.
 */
#include "display/areas/ui/AreasFrm.h"

#include "appkit/TextConvert.h"
#include "display/areas/ui/AreaControls.h"
#include "display/areas/ui/AreaTools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A null node, as itemAt gives over empty space, yields an empty key, which IsFolder and IsGroup
// both reject, so callers need no check of their own.
std::string KeyOf(const QTreeWidgetItem* node)
{
    return node != nullptr ? node->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

// The key's first letter tells the kind: C for a folder, D for a group. The length is tested first
// because an empty key has no first letter to compare.
bool IsFolder(const std::string& key)
{
    return !key.empty() && key[0] == 'C';
}

bool IsGroup(const std::string& key)
{
    return !key.empty() && key[0] == 'D';
}

Qt::CheckState Check(std::int16_t visible)
{
    return visible != 0 ? Qt::Checked : Qt::Unchecked;
}

} // namespace

AreaTree::AreaTree(AreasFrm& window, QWidget* parent) : QTreeWidget(parent), window_(window)
{
    setHeaderHidden(true);
    setIndentation(12);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // In-place editing by the tree's own gestures: a click on the selected label, or F2.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
}

void AreaTree::mousePressEvent(QMouseEvent* event)
{
    // The node is noted at the press because the pointer may be over another one by the time the
    // drag starts. A press on empty space clears the noted node.
    if (event->button() == Qt::LeftButton) {
        window_.PressOn(itemAt(event->position().toPoint()));
    }
    QTreeWidget::mousePressEvent(event);
}

void AreaTree::startDrag(Qt::DropActions /*supportedActions*/)
{
    if (!window_.StartDragging()) {
        return;
    }
    // A copy as far as the tree is concerned: the drop moves the group in the lists, never the node.
    QTreeWidget::startDrag(Qt::CopyAction);
    // A drop elsewhere than on the tree ends the drag without a change.
    window_.EndDrag();
}

void AreaTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void AreaTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    window_.DragOver(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AreaTree::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // Qt removes the dragged rows itself when a drag ends as a move, so the action is fixed to
    // copy. The base dropEvent is not called either, as it would insert a second node for the
    // group.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    window_.Drop();
}

AreasFrm::AreasFrm(AreaTools& tools, QWidget* content) : QWidget(content), tools_(tools)
{
    setObjectName("AreasFrm_Content");
    setFont(VerdanaFont());

    TreeView1 = Named(new AreaTree(*this, this), "TreeView1");
    Command1 = Named(new QPushButton("New Group...", this), "Command1");
    Command2 = Named(new QPushButton("Edit Group...", this), "Command2");
    Command3 = Named(new QPushButton("Delete Group...", this), "Command3");
    cmdNewCategory = Named(new QPushButton("New Folder", this), "cmdNewCategory");
    cmdEditFolder = Named(new QPushButton("Edit Folder", this), "cmdEditFolder");
    cmdDeleteCategory = Named(new QPushButton("Delete Folder", this), "cmdDeleteCategory");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    AddSelectAndMoveRow(
        *this, this, layout, "Move Selected To Top", [this](bool state) { SelectAll(state); },
        [this](ListMove move) { Move(move); });
    layout->addWidget(TreeView1, 1);
    // The group buttons in the left column, the folder buttons in the right one.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(2);
    buttons->addWidget(Command1, 0, 0);
    buttons->addWidget(Command2, 1, 0);
    buttons->addWidget(Command3, 2, 0);
    buttons->addWidget(cmdNewCategory, 0, 1);
    buttons->addWidget(cmdEditFolder, 1, 1);
    buttons->addWidget(cmdDeleteCategory, 2, 1);
    layout->addLayout(buttons);
    auto* frame = new QVBoxLayout(content);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(this);

    connect(Command1, &QPushButton::clicked, this, [this] { NewGroup(); });
    connect(Command2, &QPushButton::clicked, this, [this] { EditGroup(); });
    connect(Command3, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(cmdNewCategory, &QPushButton::clicked, this, [this] { NewFolder(); });
    connect(cmdEditFolder, &QPushButton::clicked, this, [this] { EditFolder(); });
    connect(cmdDeleteCategory, &QPushButton::clicked, this, [this] { DeleteFolder(); });
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { NodeChanged(node); });
    // A double click on a group opens its window; on a folder the tree opens or closes it by itself.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        if (IsGroup(KeyOf(node))) {
            TreeView1->setCurrentItem(node);
            EditGroup();
        }
    });
}

void AreasFrm::RefreshList(const std::string& selectKey)
{
    const AreaModel& areas = tools_.Areas();
    // Filling the nodes raises itemChanged at every step. Without the guard NodeChanged would
    // write half-filled nodes back into the lists, for example an empty name while only the key is
    // set.
    rebuilding_ = true;
    // clear() deletes the nodes, so the pointers kept for a drag must not outlive it.
    dragNode_ = nullptr;
    dropHighlight_ = nullptr;
    dragging_ = false;
    TreeView1->clear();
    const QIcon folder = FolderPicture();
    const QIcon group = GroupPicture();
    auto node = [](QTreeWidgetItem* item, const std::string& key, const std::string& name, const QIcon& picture,
                   std::int16_t visible) {
        item->setData(0, Qt::UserRole, QString::fromStdString(key));
        item->setText(0, ToQString(name));
        item->setIcon(0, picture);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        item->setCheckState(0, Check(visible));
    };
    for (std::size_t i = 1; i <= areas.AreaFolders.Count(); ++i) {
        const AreaFolder& f = areas.AreaFolders[i];
        node(new QTreeWidgetItem(TreeView1), FolderKey(static_cast<std::int32_t>(i)), f.Name, folder, f.Visible);
    }
    for (std::size_t j = 1; j <= areas.AreaGroups.Count(); ++j) {
        const AreaGroup& g = areas.AreaGroups[j];
        // The folders are all in place by now, so the parent can be looked up. A group whose
        // folder index matches no folder gets no node.
        if (QTreeWidgetItem* parent = Node(FolderKey(g.FolderIndex))) {
            node(new QTreeWidgetItem(parent), GroupKey(static_cast<std::int32_t>(j)), g.Name, group, g.Visible);
        }
    }
    // With no folders, or a key that no node has, this is nullptr and nothing is selected.
    QTreeWidgetItem* selected = Node(selectKey.empty() ? FolderKey(1) : selectKey);
    if (selected != nullptr) {
        TreeView1->setCurrentItem(selected);
        TreeView1->scrollToItem(selected);
    }
    rebuilding_ = false;
}

// Compares keys over the folders and their groups. The pointer is good only until the next
// RefreshList, so keep the key, not the node, across a rebuild.
QTreeWidgetItem* AreasFrm::Node(const std::string& key) const
{
    const QString wanted = QString::fromStdString(key);
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = TreeView1->topLevelItem(i);
        if (folder->data(0, Qt::UserRole).toString() == wanted) {
            return folder;
        }
        for (int k = 0; k < folder->childCount(); ++k) {
            if (folder->child(k)->data(0, Qt::UserRole).toString() == wanted) {
                return folder->child(k);
            }
        }
    }
    return nullptr;
}

std::string AreasFrm::SelectedKey() const
{
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? std::string() : KeyOf(selected.front());
}

void AreasFrm::NodeChanged(QTreeWidgetItem* node)
{
    if (rebuilding_) {
        return;
    }
    AreaModel& areas = tools_.Areas();
    const std::string key = KeyOf(node);
    const std::int32_t index = KeyIndex(key);
    std::string* name = nullptr;
    std::int16_t* visible = nullptr;
    // name and visible point straight into the list element, so the code below serves both kinds.
    // A key whose index has no element ends in the return.
    if (AreaFolder* folder = IsFolder(key) ? Element(areas.AreaFolders, index) : nullptr) {
        name = &folder->Name;
        visible = &folder->Visible;
    } else if (AreaGroup* group = IsGroup(key) ? Element(areas.AreaGroups, index) : nullptr) {
        name = &group->Name;
        visible = &group->Visible;
    } else {
        return;
    }
    // An in-place edit: the text as typed becomes the name; the tree is not rebuilt, the map not redrawn.
    const std::string typed = FromQString(node->text(0));
    // The signal does not say what changed, so name and check box are each compared with the list.
    // Ticking a hidden group leaves the name equal and the flag different, so only the flag is
    // written and the map redrawn.
    if (typed != *name) {
        *name = typed;
    }
    const bool ticked = node->checkState(0) == Qt::Checked;
    if (ticked != (*visible != 0)) {
        *visible = ToFlag(ticked);
        TreeView1->setCurrentItem(node);
        tools_.DrawMap();
    }
}

// The selected node sets the scope: a folder means all folders, a group means the groups of its
// own folder. Boxes are set in place, which keeps the selection and the open folders as they are.
void AreasFrm::SelectAll(bool state)
{
    AreaModel& areas = tools_.Areas();
    const std::string key = SelectedKey();
    const std::int32_t index = KeyIndex(key);
    rebuilding_ = true;
    if (IsFolder(key)) {
        SetAllFoldersVisible(areas, state);
        for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
            TreeView1->topLevelItem(i)->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
        }
    } else if (const AreaGroup* group = IsGroup(key) ? Element(areas.AreaGroups, index) : nullptr) {
        const std::int32_t folder = group->FolderIndex;
        SetFolderGroupsVisible(areas, folder, state);
        if (QTreeWidgetItem* parent = Node(FolderKey(folder))) {
            for (int k = 0; k < parent->childCount(); ++k) {
                parent->child(k)->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    rebuilding_ = false;
    tools_.DrawMap();
}

void AreasFrm::Move(ListMove move)
{
    const std::string key = SelectedKey();
    std::optional<std::string> select;
    if (IsFolder(key)) {
        select = MoveAreaFolder(tools_.Areas(), KeyIndex(key), move);
    } else if (IsGroup(key)) {
        select = MoveAreaGroup(tools_.Areas(), KeyIndex(key), move);
    }
    // An empty result leaves the tree alone. Otherwise the returned key is selected, since the
    // entry's old key may now belong to a neighbour.
    if (select) {
        RefreshList(*select);
    }
}

void AreasFrm::NewGroup()
{
    AreaModel& areas = tools_.Areas();
    const std::string key = SelectedKey();
    // The new group goes into the selected folder, or into the folder of the selected group. With
    // nothing selected this stays 0, which is no index in a list counted from 1, and the command
    // ends.
    std::int32_t folder = 0;
    if (IsFolder(key)) {
        folder = KeyIndex(key);
    } else if (const AreaGroup* group = IsGroup(key) ? Element(areas.AreaGroups, KeyIndex(key)) : nullptr) {
        folder = group->FolderIndex;
    }
    if (Element(areas.AreaFolders, folder) == nullptr) {
        return;
    }
    const std::int32_t added = AddAreaGroup(areas, folder);
    RefreshList(GroupKey(added));
    tools_.OpenGroupWindow(added);
}

void AreasFrm::EditGroup()
{
    const std::string key = SelectedKey();
    if (IsGroup(key) && Element(tools_.Areas().AreaGroups, KeyIndex(key)) != nullptr) {
        tools_.OpenGroupWindow(KeyIndex(key));
    }
}

void AreasFrm::DeleteGroup()
{
    const std::string key = SelectedKey();
    AreaModel& areas = tools_.Areas();
    if (!IsGroup(key) || Element(areas.AreaGroups, KeyIndex(key)) == nullptr) {
        return;
    }
    const QString text = "Are you sure you want to delete the " + Node(key)->text(0) + " Area?";
    if (tools_.Prompts().Message(text, MsgButtons::YesNo, MsgIcon::None, "Area delete...") != MsgResult::Yes) {
        return;
    }
    DeleteAreaGroup(areas, KeyIndex(key));
    // The deleted key cannot be selected again, as its index may now belong to the next group; the
    // empty key falls back to the first folder.
    RefreshList("");
    tools_.DrawMap();
}

void AreasFrm::NewFolder()
{
    RefreshList(FolderKey(AddAreaFolder(tools_.Areas())));
}

void AreasFrm::EditFolder()
{
    const std::string key = SelectedKey();
    if (IsFolder(key)) {
        // This only opens the editor in the node; the typed name reaches the list later, through
        // NodeChanged.
        TreeView1->editItem(Node(key), 0);
    }
}

void AreasFrm::DeleteFolder()
{
    const std::string key = SelectedKey();
    AreaModel& areas = tools_.Areas();
    if (!IsFolder(key) || Element(areas.AreaFolders, KeyIndex(key)) == nullptr) {
        return;
    }
    const QTreeWidgetItem* node = Node(key);
    // An empty folder is deleted at once; the question is asked only when groups would go with it.
    if (node->childCount() > 0) {
        const QString text = "Are you sure you want to delete the " + node->text(0) +
                             " Folder? All Areas under it will be deleted also.";
        if (tools_.Prompts().Message(text, MsgButtons::YesNo, MsgIcon::None, "Folder delete...") != MsgResult::Yes) {
            return;
        }
    }
    DeleteAreaFolder(areas, KeyIndex(key));
    RefreshList("");
    tools_.DrawMap();
}

// Runs on each left press, before it is known whether a drag follows, so dragNode_ means nothing
// until StartDragging has set dragging_.
void AreasFrm::PressOn(QTreeWidgetItem* node)
{
    // Folders are not dragged.
    dragNode_ = IsGroup(KeyOf(node)) ? node : nullptr;
}

bool AreasFrm::StartDragging()
{
    dragging_ = dragNode_ != nullptr;
    return dragging_;
}

void AreasFrm::DragOver(QTreeWidgetItem* node)
{
    // Over a group or over empty space the highlight stays as it was.
    if (dragging_ && IsFolder(KeyOf(node))) {
        SetHighlight(node);
    }
}

void AreasFrm::EndDrag()
{
    // After a drop that rebuilt the tree the highlight is already nullptr, so no deleted node is
    // touched; after a drag that ended elsewhere this clears the colour.
    SetHighlight(nullptr);
    dragging_ = false;
}

// With group 5 dragged and folder 2 highlighted, MoveGroupToFolder gets 5 and 2, and the tree is
// rebuilt only when it returns true. Without a highlighted folder nothing moves.
void AreasFrm::Drop()
{
    if (!dragging_) {
        return;
    }
    if (dropHighlight_ != nullptr) {
        const std::int32_t group = KeyIndex(KeyOf(dragNode_));
        const std::int32_t folder = KeyIndex(KeyOf(dropHighlight_));
        // The colour is cleared after the folder's index is read and before the rebuild deletes
        // the node.
        SetHighlight(nullptr);
        if (MoveGroupToFolder(tools_.Areas(), group, folder)) {
            RefreshList(GroupKey(group));
        }
    }
    dragging_ = false;
}

// Keeps at most one folder coloured by clearing the old one first. A background change raises
// itemChanged too, hence the guard; it ends as false whatever it was before, so do not call this
// in the middle of a rebuild.
void AreasFrm::SetHighlight(QTreeWidgetItem* node)
{
    rebuilding_ = true;
    if (dropHighlight_ != nullptr) {
        dropHighlight_->setBackground(0, QBrush());
    }
    dropHighlight_ = node;
    if (node != nullptr) {
        node->setBackground(0, palette().highlight());
    }
    rebuilding_ = false;
}
