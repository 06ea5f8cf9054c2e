// The content of the AREAS tool window: the tree of the current theater's folders and, under each, its
// groups, each with a check box that is its visibility on the map; "Select All" and the four move buttons
// above it, the group and folder buttons below. The frame is the shell's ToolWindow.
#pragma once

#include "display/areas/AreaOrganizer.h"
#include "display/areas/ui/AreaControls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <string>

class AreaTools;
class AreasFrm;

// The tree: folders at the top level, groups under them; a group can be dragged onto a folder.
class AreaTree : public QTreeWidget {
    Q_OBJECT
public:
    AreaTree(AreasFrm& window, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    AreasFrm& window_;
};

// The window holds "Select All" and the four move buttons as members of its own.
class AreasFrm : public QWidget, public SelectAndMoveRow {
    Q_OBJECT
public:
    // Fills the frame's content area.
    AreasFrm(AreaTools& tools, QWidget* content);

    // Rebuilds the tree from the lists and selects the node selectKey; with an empty key the first folder.
    void RefreshList(const std::string& selectKey);
    // The node with a key, or nullptr.
    QTreeWidgetItem* Node(const std::string& key) const;
    // The selected node's key; empty when nothing is selected.
    std::string SelectedKey() const;

    // The commands, as the buttons run them.
    void SelectAll(bool state);
    void Move(ListMove move);
    void NewGroup();
    void EditGroup();
    void DeleteGroup();
    void NewFolder();
    void EditFolder();
    void DeleteFolder();

    // Dragging a group: the left button went down on a node (or on none); the pointer is over a node during
    // the drag; the drop on the tree. The drop highlight is the folder the pointer passed over last.
    void PressOn(QTreeWidgetItem* node);
    bool StartDragging();
    void DragOver(QTreeWidgetItem* node);
    void Drop();
    // The drag is over, wherever it ended.
    void EndDrag();
    QTreeWidgetItem* DropHighlight() const { return dropHighlight_; }

    AreaTree* TreeView1;
    QPushButton* Command1;          // "New Group..."
    QPushButton* Command2;          // "Edit Group..."
    QPushButton* Command3;          // "Delete Group..."
    QPushButton* cmdNewCategory;    // "New Folder"
    QPushButton* cmdEditFolder;     // "Edit Folder"
    QPushButton* cmdDeleteCategory; // "Delete Folder"

private:
    // A check box or an in-place edit of a node changed.
    void NodeChanged(QTreeWidgetItem* node);
    void SetHighlight(QTreeWidgetItem* node);

    AreaTools& tools_;
    bool rebuilding_ = false;
    QTreeWidgetItem* dragNode_ = nullptr;
    bool dragging_ = false;
    QTreeWidgetItem* dropHighlight_ = nullptr;
};
