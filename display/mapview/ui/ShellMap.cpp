#include "display/mapview/ui/ShellMap.h"

#include "appkit/TextConvert.h"
#include "display/shell/ui/KestravApp.h"
#include "display/shell/ui/MainWindow.h"

#include <QMenu>
#include <QVBoxLayout>

ShellMap::ShellMap() : MapView(std::make_unique<PainterSurface>(1, 1)) {}

ShellMap::~ShellMap()
{
    // The widget reaches this map view: it must not outlive it.
    delete widget_;
}

void ShellMap::Bind(KestravApp& app)
{
    app_ = &app;
    Data.Settings = &app.Values().Settings;
    Data.Picture = &app.MapPicture();
    Data.SuspendDrawing = [&app] { return app.SuspendDrawing(); };
}

void ShellMap::Attach()
{
    if (widget_ != nullptr || app_ == nullptr || app_->Main() == nullptr) {
        return;
    }
    QWidget* picture = app_->Main()->mainFrm()->Picture1;
    auto* layout = new QVBoxLayout(picture);
    layout->setContentsMargins(0, 0, 0, 0);
    widget_ = new MapWidget(*this, static_cast<PainterSurface&>(Surface()), picture);
    layout->addWidget(widget_);
    widget_->show();
    // The map's context menu: "Set Center of Map", "Set New Bullseye", "Add New Icon Area".
    widget_->OnContextMenu = [this](const QPoint& at) {
        if (app_ != nullptr && app_->Main() != nullptr) {
            app_->Main()->PopUp2->popup(at);
        }
    };
    Host = this;
    // The widget is destroyed with the main window: stop reaching it then.
    QObject::connect(widget_, &QObject::destroyed, [this] {
        widget_ = nullptr;
        Host = nullptr;
    });
}

void ShellMap::FillOptionsWindow()
{
    Attach();
}

void ShellMap::ChangeRes(double resolution, bool keepScroll)
{
    Attach();
    MapView::ChangeRes(resolution, keepScroll);
}

void ShellMap::IncreaseResolution()
{
    Attach();
    MapView::IncreaseResolution();
}

void ShellMap::DecreaseResolution()
{
    Attach();
    MapView::DecreaseResolution();
}

void ShellMap::SetCenterOfScreen(bool noRedraw)
{
    Attach();
    MapView::SetCenterOfScreen(noRedraw);
}

void ShellMap::ResetZoomAndCenter()
{
    Attach();
    MapView::ResetZoomAndCenter();
}

void ShellMap::Refresh()
{
    if (widget_ != nullptr) {
        widget_->Refresh();
    }
}

void ShellMap::SetZoomText(const std::string& text)
{
    if (app_ != nullptr && app_->Main() != nullptr) {
        app_->Main()->SetReadOut(ReadOut::Zoom, ToQString(text));
    }
}

void ShellMap::MovePointer(int x, int y)
{
    if (widget_ != nullptr) {
        widget_->MovePointer(x, y);
    }
}
