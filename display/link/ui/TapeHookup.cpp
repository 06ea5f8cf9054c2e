/*
 * Connects the tapes to the rest of the display program: link, settings, theaters and main window.
 * Most calls are passed straight on, but two things are kept here. One is the loading panel,
 * placed by hand over the map. The other is the tape's bullseye, which is noted as the reload
 * calls pass through and then takes the place of the theater's own in Bullseye until a reload
 * without a position clears it.
 */
#include "display/link/ui/TapeHookup.h"

#include <QVBoxLayout>

// Frame1 is declared before the bar and the label, which need it as their parent. The map surface
// owns the frame and, through it, the other two, so nothing is deleted here.
TapeHookup::TapeHookup(SettingsRecord& settings, LinkData& link, LinkServices& linkServices, TheaterServices& theaters,
                       MainWindowOperations& main, QWidget& mapSurface, std::function<void()> plotsChanged,
                       std::function<void()> clearPlots)
    : Frame1(new QFrame(&mapSurface)), ProgressBar1(new QProgressBar(Frame1)),
      Label_PB(new QLabel(QStringLiteral("Loading the requested file..."), Frame1)), settings_(settings), link_(link),
      linkServices_(linkServices), theaters_(theaters), main_(main), plotsChanged_(std::move(plotsChanged)),
      clearPlots_(std::move(clearPlots))
{
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label_PB->setObjectName(QStringLiteral("Label_PB"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setAutoFillBackground(true);
    ProgressBar1->setRange(0, 100);
    auto* layout = new QVBoxLayout(Frame1);
    layout->addWidget(Label_PB);
    layout->addWidget(ProgressBar1);
    Frame1->resize(300, 60);
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    Frame1->hide();
}

void TapeHookup::EndConnection()
{
    // "AWAEND", the socket closed and the disconnected state, as the Disconnect command does.
    linkServices_.Disconnect();
}

// All three results start at 0, so a missing theater gives zeros and not leftovers from the
// caller.
void TapeHookup::Bullseye(double& x, double& y, double& theaterSize)
{
    x = 0;
    y = 0;
    theaterSize = 0;
    const TheaterRecord* theater = settings_.CurrentTheater();
    if (theater != nullptr) {
        theaterSize = theater->Size;
        // A negative number becomes a huge one in this cast and fails the range test, which leaves
        // x and y at 0.
        const auto bull = static_cast<std::size_t>(theater->CurrentBull);
        if (bull <= theater->Bullseyes.Count()) {
            x = theater->Bullseyes.At(bull).X;
            y = theater->Bullseyes.At(bull).Y;
        }
    }
    // Only the position is replaced; the size remains the theater's. With a theater bullseye of
    // (10, 20) and a tape bullseye of (100, 50) the caller gets (100, 50).
    if (tapeBulls_) {
        x = tapeBulls_->first;
        y = tapeBulls_->second;
    }
}

void TapeHookup::PlotsChanged()
{
    // Calling an empty std::function would throw, so the callback may be left out.
    if (plotsChanged_) {
        plotsChanged_();
    }
}

void TapeHookup::ClearPlots()
{
    if (clearPlots_) {
        clearPlots_();
    }
}

void TapeHookup::SetConnectionMenuEnabled(bool enabled)
{
    main_.SetCommandEnabled(QStringLiteral("mnuConnection"), enabled);
}

void TapeHookup::SetRecordMenus(bool startEnabled, bool stopEnabled)
{
    main_.SetCommandEnabled(QStringLiteral("mnuStartRec"), startEnabled);
    main_.SetCommandEnabled(QStringLiteral("mnuStopRecording"), stopEnabled);
}

void TapeHookup::ShowRecordingLight(bool recording)
{
    main_.SetStatusLight(StatusLight::Rec, recording ? 4 : 3);
}

void TapeHookup::ShowLoadingPanel(bool show)
{
    if (show) {
        // Centred before it is shown, as the surface may have been resized while the panel was
        // hidden.
        CentrePanel();
        Frame1->raise();
    }
    Frame1->setVisible(show);
}

void TapeHookup::SetLoadingProgress(int percent)
{
    ProgressBar1->setValue(percent);
    // Centring again at each step keeps the panel in the middle when the window is resized during
    // a load.
    CentrePanel();
}

void TapeHookup::CentrePanel()
{
    const QWidget* surface = Frame1->parentWidget();
    // A surface of 800 by 600 puts the 300 by 60 panel at (250, 270). On a surface narrower than
    // the panel the offset is negative and both sides are cut equally.
    Frame1->move((surface->width() - Frame1->width()) / 2, (surface->height() - Frame1->height()) / 2);
}

void TapeHookup::ReloadBulls()
{
    // Cleared before the reload, so that a Bullseye call made during it already gets the theater's
    // own point. The overload with a position stores its point first for the same reason.
    tapeBulls_.reset();
    theaters_.ReloadBulls();
}

void TapeHookup::ReloadBulls(double xKm, double yKm)
{
    tapeBulls_ = std::make_pair(xKm, yKm);
    theaters_.ReloadBulls(xKm, yKm);
}

void TapeHookup::DisableBullsAction(bool flag)
{
    theaters_.DisableBullsAction(flag);
}
