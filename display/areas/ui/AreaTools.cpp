#include "display/areas/ui/AreaTools.h"

#include "display/areas/ui/AreasDetailsListFrm.h"
#include "display/areas/ui/AreasFrm.h"
#include "display/base/ui/ToolWindow.h"
#include "display/base/ui/WindowUtilities.h"

#include <cmath>

namespace {

constexpr double Twips = 15;

int Px(double twips)
{
    return static_cast<int>(std::lround(twips / Twips));
}

} // namespace

AreaTools::AreaTools(AreaToolsContext context)
    : AreaCommands(AreaCommandsContext{context.Prompts, context.Areas, context.Files}), ctx_(context),
      preview_(context.Areas)
{
    ctx_.Areas.AddObserver(*this);
}

AreaTools::~AreaTools()
{
    ctx_.Areas.RemoveObserver(*this);
}

void AreaTools::Attach(const DisplayContext& shell)
{
    shell_.emplace(shell);
    shell.Windows.WhenToolWindowMade(AreasToolWindow.Id, [this](ToolWindow& frame) {
        tree_ = new AreasFrm(*this, frame.Content());
        tree_->RefreshList("");
    });
}

ToolWindow* AreaTools::AreasWindow() const
{
    return shell_ ? shell_->Windows.Tool(AreasToolWindow.Id) : nullptr;
}

void AreaTools::AreaTreeChanged(const std::string& selectKey)
{
    if (tree_ != nullptr) {
        tree_->RefreshList(selectKey);
    }
}

void AreaTools::AreaGroupListChanged()
{
    if (groupWindow_ != nullptr && groupWindow_->GroupIndex != 0) {
        groupWindow_->RefreshList();
    }
}

void AreaTools::UpdateMainCommands()
{
    MainWindowOperations* main = shell_ ? shell_->Windows.MainOperations() : nullptr;
    if (main == nullptr) {
        return;
    }
    const bool enabled = groupWindow_ == nullptr || groupWindow_->GroupIndex == 0;
    for (const char* command : {"mnuTheaters", "mnuFAreas", "chkAreas", "mnuAddnewIconArea"}) {
        main->SetCommandEnabled(command, enabled);
    }
}

void AreaTools::OpenGroupWindow(std::int32_t groupIndex)
{
    if (groupWindow_ == nullptr) {
        groupWindow_ = std::make_unique<AreasDetailsListFrm>(*this);
    }
    AreasDetailsListFrm& window = *groupWindow_;
    window.GroupIndex = groupIndex;
    window.CopyTargetGroup = 0;
    if (const DisplaySettings* values = Values()) {
        window.move(Px(values->AreaDetailListLeft), Px(values->AreaDetailListTop));
    }
    window.RefreshList();
    window.show();
    SetFormTopMost(&window);
    UpdateMainCommands();
    if (ToolWindow* areas = AreasWindow()) {
        areas->hide();
    }
}

void AreaTools::ExitGroupWindow()
{
    if (groupWindow_ == nullptr || groupWindow_->GroupIndex == 0) {
        return;
    }
    AreasDetailsListFrm& window = *groupWindow_;
    window.GroupIndex = 0;
    UpdateMainCommands();
    ToolWindow* areas = AreasWindow();
    DisplaySettings* values = Values();
    if (areas != nullptr && values != nullptr && !values->Settings.AreasFormState.Hidden) {
        areas->show();
        SetFormTopMost(areas);
    }
    ctx_.Areas.NotifyTreeChanged("");
    if (values != nullptr) {
        values->AreaDetailListLeft = window.x() * Twips;
        values->AreaDetailListTop = window.y() * Twips;
    }
    window.hide();
}

void AreaTools::OpenEditor(std::int32_t /*groupIndex*/, std::int32_t /*areaIndex*/) {}
