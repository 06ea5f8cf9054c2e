// The areas subsystem of the display program with its windows: the file commands, the AREAS tool window's
// tree of folders and groups, the window of one group's areas, the area editor with its point dialogs, and
// the area under edit on the map. The windows take turns: the areas window opens a group's window and
// hides itself, the group's window opens the editor and hides itself, and each shows its opener again
// when it is left ("Add New Icon Area" opens the editor in the areas window's place). While the group's
// window or the editor is open, the main window's theater menu, the areas window's toggles and "Add New
// Icon Area" are disabled.
#pragma once

#include "display/areas/AreaCommands.h"
#include "display/areas/AreaEditSession.h"
#include "display/areas/ui/AreasFrm.h"
#include "display/base/ui/DisplayContext.h"
#include "display/mapview/MapView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class AreasDetailsListFrm;
class AreasDetailsFrm;
class PointDetailsFrm;
class FPPointDetailsFrm;

struct AreaToolsContext {
    Prompter& Prompts;
    AreaModel& Areas;
    AreasStore& Files;
    // The map the areas are drawn on.
    MapView& Map;
};

class AreaTools : public AreaCommands, private AreaObserver {
public:
    explicit AreaTools(AreaToolsContext context);
    ~AreaTools() override;
    AreaTools(const AreaTools&) = delete;
    AreaTools& operator=(const AreaTools&) = delete;

    // The program's windows, values and modal bracket; before the shell makes its windows, so that the
    // areas window fills its frame.
    void Attach(const DisplayContext& shell);

    // What the map draws of the area under edit, and where the map's clicks go while it is edited.
    AreaPreview& Preview() { return session_.Preview(); }
    AreaEditSession& Session() { return session_; }

    // "Add New Icon Area" of the map's context menu: a new icon at the pointer, in a new group "Temp Area
    // n" of "Temporary Folder", in the editor.
    void AddNewIconArea() override;

    // The areas window's content, once the shell made its frame; the group's window while it is open.
    AreasFrm* Tree() const { return tree_; }
    AreasDetailsListFrm* GroupWindow() const { return groupWindow_.get(); }
    // The editor and the point dialogs, once made (they are kept, hidden, when closed).
    AreasDetailsFrm* Editor() const { return editor_.get(); }
    PointDetailsFrm* LineDialog() const { return lineDialog_.get(); }
    FPPointDetailsFrm* PointDialog() const { return pointDialog_.get(); }

    // The group's window on group groupIndex: placed where it was last, shown, the areas window hidden.
    void OpenGroupWindow(std::int32_t groupIndex);
    // Its "Exit": the areas window comes back unless it was closed, its tree is rebuilt.
    void ExitGroupWindow();
    // The area editor on area areaIndex of group groupIndex, or on a new area of it (areaIndex 0), in the
    // group's window's place.
    void OpenEditor(std::int32_t groupIndex, std::int32_t areaIndex);
    // OK and Cancel of the editor: an open point dialog is closed as by its Cancel, the editor's opener
    // comes back.
    void EditorOk();
    void EditorCancel();
    // The line dialog for line lineIndex (0: a new line) in the editor's place; its OK and Cancel.
    void OpenLineDialog(int lineIndex);
    void LineDialogOk();
    void LineDialogCancel();
    // The point dialog for point pointIndex (0: a new point, the editor staying in sight); its OK and
    // Cancel.
    void OpenPointDialog(int pointIndex);
    void PointDialogOk();
    void PointDialogCancel();

    AreaModel& Areas() { return ctx_.Areas; }
    Prompter& Prompts() { return ctx_.Prompts; }
    // The modal bracket's host; nullptr before Attach.
    ModalHost* Modal() const { return shell_ ? &shell_->Modal : nullptr; }
    // A full redraw of the map.
    void DrawMap() { ctx_.Areas.NotifyDrawingChanged(); }

private:
    // AreaObserver
    void AreaTreeChanged(const std::string& selectKey) override;
    void AreaGroupListChanged() override;

    ToolWindow* AreasWindow() const;
    // The main window's theater menu, the areas window's menu entry and toggle, and "Add New Icon Area":
    // enabled only while neither the group's window nor the area editor is open.
    void UpdateMainCommands();
    DisplaySettings* Values() const { return shell_ ? &shell_->Values.Values() : nullptr; }
    bool GroupWindowOpen() const;
    bool Editing() const override { return GroupWindowOpen() || session_.IsOpen(); }
    void ShowEditor();
    void CloseEditor(bool ok);
    // A point dialog shows at its remembered place (twips) and map input stops while it is open; it closes
    // keeping its place, map input comes back and the editor shows again.
    void ShowPointEntry(QWidget& dialog, bool& open, double DisplaySettings::*left, double DisplaySettings::*top,
                        bool hideEditor);
    void ClosePointEntry(QWidget& dialog, bool& open, double DisplaySettings::*left, double DisplaySettings::*top);
    void CloseLineDialog();
    void ClosePointDialog();

    AreaToolsContext ctx_;
    std::optional<DisplayContext> shell_;
    AreaEditSession session_;
    QPointer<AreasFrm> tree_;
    std::unique_ptr<AreasDetailsListFrm> groupWindow_;
    std::unique_ptr<AreasDetailsFrm> editor_;
    std::unique_ptr<PointDetailsFrm> lineDialog_;
    std::unique_ptr<FPPointDetailsFrm> pointDialog_;
    bool lineDialogOpen_ = false;
    bool pointDialogOpen_ = false;
};
