// The areas subsystem of the display program with its windows: the file commands, the AREAS tool window's
// tree of folders and groups, the window of one group's areas, and the area under edit on the map. The
// windows take turns: the areas window opens a group's window and hides itself, and the group's window
// shows it again when it is left; meanwhile the main window's theater menu, the areas window's toggles
// and "Add New Icon Area" are disabled.
#pragma once

#include "display/areas/AreaCommands.h"
#include "display/areas/AreaPreview.h"
#include "display/areas/ui/AreasFrm.h"
#include "display/base/ui/DisplayContext.h"
#include "display/mapview/MapView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class AreasDetailsListFrm;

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

    // What the map draws of the area under edit.
    AreaPreview& Preview() { return preview_; }

    // The areas window's content, once the shell made its frame; the group's window while it is open.
    AreasFrm* Tree() const { return tree_; }
    AreasDetailsListFrm* GroupWindow() const { return groupWindow_.get(); }

    // The group's window on group groupIndex: placed where it was last, shown, the areas window hidden.
    void OpenGroupWindow(std::int32_t groupIndex);
    // Its "Exit": the areas window comes back unless it was closed, its tree is rebuilt.
    void ExitGroupWindow();
    // The area editor on area areaIndex of group groupIndex, or on a new area of it (areaIndex 0).
    void OpenEditor(std::int32_t groupIndex, std::int32_t areaIndex);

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

    AreaToolsContext ctx_;
    std::optional<DisplayContext> shell_;
    AreaPreview preview_;
    QPointer<AreasFrm> tree_;
    std::unique_ptr<AreasDetailsListFrm> groupWindow_;
};
