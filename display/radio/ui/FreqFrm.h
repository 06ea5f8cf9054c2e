// The content of the frequencies tool window "FREQs": a tab strip with the channel tree, the airfield tree
// and the folder tree, each with its panel of buttons, and the voice client's status panel below. The
// frame is the shell's ToolWindow; the trees are rebuilt whole from the radio data (FrequencyTrees.h) and
// every button works through the editing operations (FrequencyEditing.h, AirfieldChecks.h).
#pragma once

#include "common/SimInstall.h"
#include "display/base/ui/DisplayContext.h"
#include "display/base/ui/ToolWindow.h"
#include "display/radio/AirfieldChecks.h"
#include "display/radio/DefaultFrequencies.h"
#include "display/radio/FrequencyEditing.h"
#include "display/radio/PresetButtons.h"
#include "display/radio/RadioStore.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

// What the window uses of the rest of the program.
struct FreqFrmContext {
    DisplayContext Shell;
    RadioStore& Store;
    // The channel names and the defaults of "Load BMS defaults" (filled during the start-up).
    const DefaultFrequencies& Defaults;
    // The full map redraw; the airfields' flags have changed.
    std::function<void()> DrawMap;
    // "Load from Theater": the import wizard's first page in its airfield mode.
    std::function<void()> LoadFromTheater;
    // Reads the simulator installations again and gives the Falcon BMS one.
    std::function<SimInstall()> DetectBms;
    // Where the installation's Windows paths are on this machine.
    const SimPaths& SimFiles;
};

class FreqFrm : public QObject, public FrequencyTreeView {
    Q_OBJECT
public:
    // Fills the frame's content; the frame owns the window from then on. The store's trees are this
    // window's until it goes.
    FreqFrm(ToolWindow& window, FreqFrmContext context);
    ~FreqFrm() override;

    ToolWindow& Window() { return window_; }

    // FrequencyTreeView
    void RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool collapse) override;
    void UpdateTreeviewCheckBoxes() override;
    void SelectTab(int index) override { TabStrip1->setCurrentIndex(index); }
    void ClearCheckboxes() override;
    // Shows whether the voice client runs and is connected and its two radios' frequencies; read again a
    // moment later, since the client takes a new text up only after the display has sent it.
    void RefreshIVCStatus() override;

    // The key of tree t's selected node; empty when none is selected.
    std::string SelectedKey(int tree) const;
    // The node of tree t with the key; nullptr when there is none.
    QTreeWidgetItem* Node(int tree, const std::string& key) const;
    static std::string KeyOf(const QTreeWidgetItem* item);

    // The edit dialog's result of the last showing (EditOK, EditValue, EditDescription).
    bool EditOK = false;
    std::string EditValue;
    std::string EditDescription;
    // True only while UpdateTreeviewCheckBoxes sets the select-all boxes and the team nodes.
    bool IsUpdating = false;
    // The entry node pressed last in the folder tree and whether a drag of it has begun.
    std::string DragNode;
    bool InDrag = false;
    // The folder a drop goes to (the folder tree's drop highlight); empty for none.
    std::string DropHighlight;

    QTabBar* TabStrip1;
    QFrame* TabPane;
    std::array<QTreeWidget*, TreeCount + 1> TreeView1{}; // 1..3
    std::array<QFrame*, TreeCount + 1> Frame1{};         // 1..3
    // Channel panel.
    QPushButton* cmdLoadChannels;
    QPushButton* cmdSaveChannels;
    QPushButton* cmdLoadBMS;
    QPushButton* cmdEditChannel;
    // Airfield panel.
    QCheckBox* chkSelectAllAirf;
    QCheckBox* chkSelectAllTACANs;
    QCheckBox* chkSelectAllILS1;
    QCheckBox* chkSelectAllILS2;
    QCheckBox* chkSelectAllILS3;
    QCheckBox* chkSelectAllILS4;
    QPushButton* cmdLoadAirports;
    // Folder panel.
    QPushButton* cmdAddFreq;
    QPushButton* cmdEditFreq;
    QPushButton* cmdDeleteFreq;
    QPushButton* cmdAddFolder;
    QPushButton* cmdEditFolder;
    QPushButton* cmdDeleteFolder;
    QToolButton* cmdMoveAllUp;
    QToolButton* cmdMoveUp;
    QToolButton* cmdMoveDown;
    QToolButton* cmdMoveAllDown;
    // The voice client's status.
    QGroupBox* FraIVCStatus;
    QLabel* Image_IVCRunning;
    QLabel* Image_IVCConnected;
    QLineEdit* txtIVC_UHF;
    QLineEdit* txtIVC_VHF;
    QPushButton* cmdRefresh;

    // The select-all box of a kind.
    QCheckBox* SelectAllBoxOf(SelectAllBox box) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTabs(QWidget* content);
    void BuildChannelPanel();
    void BuildAirfieldPanel();
    void BuildFolderPanel();
    void BuildStatusPanel(QWidget* content);
    void TabChanged(int index);
    void Rebuild(const std::optional<TreeRebuild>& change);
    void FillTree(int tree, const std::string& select);
    RadioData& Data() { return ctx_.Store.Data; }
    // The full map redraw.
    void DrawMap();

    // The edit dialog, with its result in EditOK, EditValue and EditDescription.
    void ShowEditDialog(int mode, bool isNew, const std::string& value, const std::string& description);

    // Buttons.
    void EditChannelClicked();
    void LoadBmsClicked();
    void LoadChannelsClicked();
    void AddFolderClicked();
    void EditFolderClicked();
    void DeleteFolderClicked();
    void AddFreqClicked();
    void EditFreqClicked();
    void DeleteFreqClicked();
    void MoveClicked(std::optional<TreeRebuild> (*move)(RadioData&, const std::string&));

    // Check marks.
    void SetMark(QTreeWidgetItem* item, bool checked);
    void NodeChanged(QTreeWidgetItem* item);
    void NodeCheck(QTreeWidgetItem* item, bool checked);
    void SelectAllChanged(SelectAllBox box, bool on);

    // Tuning the voice client from the trees.
    void TreeDoubleClicked(int tree);
    void TreeRightReleased(int tree, const QPoint& at, const QPoint& globalAt);
    void ShowIvcStatus();

    // Dragging an entry onto a folder.
    bool FolderTreeMouse(QEvent* event);
    void SetDropHighlight(const std::string& key);
    void Drop();
    void EndDragCursor();

    ToolWindow& window_;
    FreqFrmContext ctx_;
    PresetButtons buttons_;
    std::array<QHash<QString, QTreeWidgetItem*>, TreeCount + 1> nodes_;
    // Above 0 while the program sets marks, texts or highlights itself: the trees' change signals then
    // stand for no user action.
    int programChange_ = 0;
    // The trees' viewports, whose mouse events tune the voice client; the folder tree's also start and end
    // the drags.
    std::array<QObject*, TreeCount + 1> viewports_{};
    QObject* folderViewport_ = nullptr;
    // The second reading of the voice client's status after a refresh.
    QTimer* statusSettle_ = nullptr;
    // A drag was begun by the current press of the left button in the folder tree.
    bool dragging_ = false;
    bool dragCursor_ = false;
};

// The seven tree pictures (1 folder, 2 UHF, 3 VHF, 4 airfield, 5 TACAN, 6 ILS, 7 invalid), drawn by the
// program.
QIcon FrequencyTreeIcon(int image);
// The four pictures of the voice client's status: 1 connected, 2 not connected, 3 running, 4 not running.
QPixmap IvcStatusPicture(int picture);
