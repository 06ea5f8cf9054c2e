#include "display/theaters/ui/TheaterTools.h"

#include "appkit/TextConvert.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "display/base/TheaterFiles.h"
#include "display/theaters/TheaterEditing.h"
#include "display/theaters/TheaterReload.h"

#include <system_error>

namespace {

QStringList Captions(const std::vector<std::string>& texts)
{
    QStringList captions;
    for (const std::string& text : texts) {
        captions.append(ToQString(text));
    }
    return captions;
}

} // namespace

TheaterTools::TheaterTools(TheaterContext context)
    : ctx_(context), theaters_(std::make_unique<MdfTheatersFrm>(*this)),
      theaterDetails_(std::make_unique<TheateDetailsFrm>(*this)), bullseyes_(std::make_unique<MdfBullsFrm>(*this)),
      bullseyeDetails_(std::make_unique<BullsDetailsFrm>(*this))
{
    ctx_.Windows.WhenToolWindowMade(BullseyeToolWindow.Id,
                                    [this](ToolWindow& window) { bulls_ = std::make_unique<BullsFrm>(window); });
}

TheaterTools::~TheaterTools() = default;

void TheaterTools::Tell(const std::string& text, const QString& title)
{
    ctx_.Prompts.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Exclamation, title);
}

// ---- The reload chain ----

void TheaterTools::ReloadTheater()
{
    // The boxes below let events run: a quit waits until the theater in memory is the current one whole.
    const ApplicationEnd::Hold reloading = HoldStep(ctx_.Prompts.Host());
    std::vector<std::string> failures;
    if (Status loaded = ctx_.Host.LoadMapPicture(); !loaded) {
        // The theater's data is still loaded, so that what is in memory and the current theater agree and
        // the next save writes each theater's data to its own files.
        failures.push_back("The map picture of this theater cannot be loaded; the map is shown without it.\n" +
                           loaded.Error());
    }
    LoadTheaterData(failures);
    ReloadNameMenu();
    TellFailures(failures);
}

void TheaterTools::ResetTheaterData()
{
    std::vector<std::string> failures;
    LoadTheaterData(failures);
    TellFailures(failures);
}

void TheaterTools::TellFailures(const std::vector<std::string>& failures)
{
    for (const std::string& failure : failures) {
        Tell(failure, "Error");
    }
}

void TheaterTools::LoadTheaterData(std::vector<std::string>& failures)
{
    const TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    ResetViewToTheater(ctx_.Map.View(), *theater);
    ReloadBulls();
    // What the theater saves is loaded before anything can show a box: the areas file, whose store tells its
    // own failure while it loads, comes last, and the other failures are told once everything is loaded. At
    // every box the data in memory is the current theater's, whatever runs while the box is up.
    ctx_.Host.LoadViewShortcuts();
    if (Status frequencies = ctx_.Frequencies.LoadTheaterFrequencies(); !frequencies) {
        failures.push_back(frequencies.Error());
    }
    ctx_.Host.LoadTheaterElevation();
    ctx_.Areas.LoadAreasFile();
    // A file that the folder holds under two names (in different letter case) is read and saved under one of
    // them; the user is told once which, so that data under the other is not silently missing. Every
    // theater's settings file is read and saved, so every one is looked at.
    std::vector<std::string> names = TheaterFiles(ctx_.AppPath, *theater).Names();
    for (const TheaterRecord& each : ctx_.Settings.Maps) {
        names.push_back(each.IniFile);
    }
    if (std::string told = nameClashes_.Untold(TheaterFiles::NameClashes(ctx_.AppPath, names)); !told.empty()) {
        failures.push_back(std::move(told));
    }
    ctx_.Areas.RefreshList("");
    ctx_.Frequencies.RefreshList(0, 0, "", true);
    ctx_.Frequencies.UpdateTreeviewCheckBoxes();
    ctx_.Host.ReloadMiniMap();
    ctx_.Map.ResetResolution();
    // Open lists follow a theater switch made from the main window's menu.
    if (theaters_->isVisible()) {
        theaters_->RefreshGrid(theaters_->SelectedIndex);
    }
    if (bullseyes_->isVisible()) {
        bullseyes_->RefreshGrid(0);
    }
}

void TheaterTools::ReloadNameMenu()
{
    MainWindowOperations* main = ctx_.Windows.MainOperations();
    if (main == nullptr) {
        return;
    }
    const SettingsRecord& settings = ctx_.Settings;
    main->FillMenuArray(MenuArray::Theatername, Captions(TheaterMenuCaptions(settings)), settings.CurrentMap);
    const TheaterRecord* theater = settings.CurrentTheater();
    if (theater != nullptr) {
        main->FillMenuArray(MenuArray::BullseyesName, Captions(BullseyeMenuCaptions(*theater)), theater->CurrentBull);
    } else {
        main->FillMenuArray(MenuArray::BullseyesName, {});
    }
}

void TheaterTools::ReloadBulls()
{
    const TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    const std::size_t current = theater->CurrentBull > 0 ? static_cast<std::size_t>(theater->CurrentBull) : 0;
    if (current >= 1 && current <= theater->Bullseyes.Count()) {
        const BullseyeRecord& bullseye = theater->Bullseyes[current];
        PlaceBullseye(bullseye.X, bullseye.Y);
    } else {
        // A theater without a (valid) current bullseye measures from its centre.
        PlaceBullseye(theater->Size / 2, theater->Size / 2);
    }
    // An open list moves its marker to a bullseye chosen from the main window's menu.
    if (bullseyes_->isVisible()) {
        bullseyes_->RefreshGrid(bullseyes_->SelectedIndex);
    }
}

void TheaterTools::ReloadBulls(double xKm, double yKm)
{
    PlaceBullseye(xKm, yKm);
}

void TheaterTools::MakeBullseyeCurrent(int n)
{
    TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    if (MainWindowOperations* main = ctx_.Windows.MainOperations()) {
        main->CheckMenuArrayItem(MenuArray::BullseyesName, theater->CurrentBull, false);
        main->CheckMenuArrayItem(MenuArray::BullseyesName, n, true);
    }
    theater->CurrentBull = static_cast<std::int16_t>(n);
    ReloadBulls();
}

void TheaterTools::PlaceBullseye(double xKm, double yKm)
{
    const TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    MapViewport& view = ctx_.Map.View();
    view.Size = theater->Size;
    ::PlaceBullseye(view, xKm, yKm, ctx_.Map.Surface().Width(), ctx_.Map.Surface().Height());
    ctx_.Map.DrawMap(false);
    const std::size_t current = theater->CurrentBull > 0 ? static_cast<std::size_t>(theater->CurrentBull) : 0;
    bulls_->SetBullseyeName(current <= theater->Bullseyes.Count() && current > 0 ? theater->Bullseyes[current].Name
                                                                                 : std::string());
}

void TheaterTools::DisableBullsAction(bool flag)
{
    if (MainWindowOperations* main = ctx_.Windows.MainOperations()) {
        main->SetCommandEnabled("mnuBullseyes", flag);
        main->SetCommandEnabled("mnuSetNewBulls", flag);
    }
}

void TheaterTools::ShowBearingRange(int bearingDegrees, double rangeNm)
{
    if (bulls_ != nullptr) {
        bulls_->ShowBearingRange(bearingDegrees, rangeNm);
    }
}

bool TheaterTools::OfferMapClick(double xKm, double yKm)
{
    if (!bullsInputMode_) {
        return false;
    }
    bullseyeDetails_->Text2->setText(QString::fromStdString(FormatNumberDot(xKm, "0.00")));
    bullseyeDetails_->Text3->setText(QString::fromStdString(FormatNumberDot(yKm, "0.00")));
    return true;
}

bool TheaterTools::SaveTheaterData()
{
    std::string errors;
    for (const Status& s :
         {ctx_.Areas.SaveAreasFile(), ctx_.Frequencies.SaveTheaterFrequencies(), ctx_.Host.SaveSettings()}) {
        if (!s) {
            errors += (errors.empty() ? "" : "\n") + s.Error();
        }
    }
    if (errors.empty()) {
        return true;
    }
    Tell("The theater's data could not be saved; the previous files were kept.\n" + errors, "Error");
    return false;
}

// ---- Theater list ----

void TheaterTools::ShowModifyTheaters()
{
    theaters_->RefreshGrid(0);
    theaters_->show();
}

void TheaterTools::TheaterListAdd(bool isNew)
{
    if (!isNew && theaters_->SelectedIndex < 1) {
        return;
    }
    theaters_->hide();
    theaterDetails_->IsNew = isNew;
    theaterDetails_->Populate(theaters_->SelectedIndex);
    theaterDetails_->show();
}

void TheaterTools::TheaterListDelete()
{
    SettingsRecord& settings = ctx_.Settings;
    std::int32_t& selected = theaters_->SelectedIndex;
    const ListDeleteCheck check = CheckTheaterDelete(settings, selected);
    if (check == ListDeleteCheck::NoSelection) {
        return;
    }
    if (check == ListDeleteCheck::IsCurrent) {
        ctx_.Prompts.Message("The Theater you selected is the currently active Theater. This Theater can't be deleted.",
                             MsgButtons::Ok, MsgIcon::None, "Theater delete...");
        return;
    }
    const QString question = "Are you sure you want to delete the " +
                             ToQString(settings.Maps[static_cast<std::size_t>(selected)].DisplayName) + " Theater?";
    if (ctx_.Prompts.Message(question, MsgButtons::YesNo, MsgIcon::Question, "Theater delete...") != MsgResult::Yes) {
        return;
    }
    const TheaterDeleteOutcome outcome =
        DeleteTheater(ctx_.AppPath, settings, selected, [this] { return ctx_.Host.SaveSettings(); });
    theaters_->RefreshGrid(selected);
    ReloadNameMenu();
    if (!outcome.Error.empty()) {
        Tell(outcome.Error, "Theater delete...");
    }
}

void TheaterTools::TheaterListActivate()
{
    const std::int32_t selected = theaters_->SelectedIndex;
    if (selected < 1 || static_cast<std::size_t>(selected) > ctx_.Settings.Maps.Count()) {
        return;
    }
    if (!ctx_.Host.TheaterSwitchAllowed()) {
        return; // refused as the theater menu refuses it: an area edit or a tape works on this theater
    }
    // The saving notice lets events run: a quit waits for the switch.
    const ApplicationEnd::Hold switching = HoldStep(ctx_.Prompts.Host());
    ctx_.Host.ShowSavingMessage();
    const bool saved = SaveTheaterData();
    ctx_.Host.HideSavingMessage();
    if (!saved) {
        return; // the active theater's data stays in memory; switching now would lose it
    }
    ctx_.Settings.CurrentMap = static_cast<std::int16_t>(selected);
    ReloadTheater();
    theaters_->RefreshGrid(selected);
}

// ---- Theater details ----

void TheaterTools::TheaterDetailsChange()
{
    FileRequest request;
    request.Title = "Open Map Image";
    request.Filter = "Images |*.bmp;*.jpg;*.gif;*.png;*.dds";
    const std::optional<FileChoice> choice = ctx_.Prompts.OpenFile(request);
    if (!choice) {
        return; // cancelled: the held picture stays
    }
    Result<TheaterPicture> loaded = TheaterPicture::LoadForTheater(PathFromQString(choice->Path));
    if (!loaded) {
        ctx_.Prompts.Message("Error loading image file.\n" + ToQString(loaded.Error()), MsgButtons::Ok, MsgIcon::None,
                             "");
        return; // the held picture stays
    }
    theaterDetails_->SetHeldPicture(std::move(loaded.Value()), true);
}

void TheaterTools::TheaterDetailsGetCoords()
{
    FileRequest request;
    request.Title = "Open Map File";
    request.Filter = "Theater.map file |*.map";
    request.FileName = "theater.map";
    const std::optional<FileChoice> choice = ctx_.Prompts.OpenFile(request);
    if (!choice) {
        return;
    }
    Result<MapFileOrigin> origin = ReadMapFileOrigin(PathFromQString(choice->Path));
    if (!origin) {
        Tell(origin.Error(), "Error");
        return;
    }
    theaterDetails_->txtCoordLat->setText(QString::fromStdString(FormatNumberDot(origin->Lat, "0.00000000")));
    theaterDetails_->txtCoordLong->setText(QString::fromStdString(FormatNumberDot(origin->Lon, "0.00000000")));
}

void TheaterTools::TheaterDetailsOk()
{
    TheateDetailsFrm& d = *theaterDetails_;
    if (!d.CheckInputData()) {
        return;
    }
    if (!ctx_.Host.TheaterSwitchAllowed()) {
        return; // the theater is reloaded below, which an area edit or an open tape must not meet
    }
    // From the store to the reload, a quit waits.
    const ApplicationEnd::Hold storing = HoldStep(ctx_.Prompts.Host());
    SettingsRecord& settings = ctx_.Settings;
    TheaterDetailsInput input;
    input.Name = FromQString(d.Text1->text());
    input.SizeText = FromQString(d.Text3->text());
    input.LatText = FromQString(d.txtCoordLat->text());
    input.LonText = FromQString(d.txtCoordLong->text());
    input.BullXText = FromQString(d.Text6->text());
    input.BullYText = FromQString(d.Text7->text());

    TheaterRecord theater;
    if (d.IsNew) {
        theater = NewTheaterRecord(UniqueTheaterNames(ctx_.AppPath, settings, input.Name), input);
    } else {
        if (d.EditIndex() < 1 || static_cast<std::size_t>(d.EditIndex()) > settings.Maps.Count()) {
            return;
        }
        theater = settings.Maps[static_cast<std::size_t>(d.EditIndex())];
        ApplyTheaterDetails(theater, input);
    }
    // A new or newly chosen picture is written first: when it cannot be, nothing is stored and the dialog
    // stays open. The theater's own picture is not written again.
    if (d.PictureChosen()) {
        const auto path = TheaterFiles(ctx_.AppPath, theater).PicturePath();
        if (!path) {
            Tell("The picture name " + theater.Picture + " is not a plain file name; nothing was stored.", "Error");
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        if (Status saved = d.HeldPicture().Save(*path); !saved) {
            Tell("The picture could not be saved; nothing was stored.\n" + saved.Error(), "Error");
            return;
        }
        theater.PicSize = d.HeldPicture().Width();
    }
    if (d.IsNew) {
        settings.Maps.Add(std::move(theater));
    } else {
        settings.Maps[static_cast<std::size_t>(d.EditIndex())] = std::move(theater);
    }
    d.hide();
    d.SetHeldPicture(TheaterPicture());
    theaters_->RefreshGrid(0);
    theaters_->show();
    if (!SaveTheaterData()) {
        return; // the active theater's data stays in memory; reloading it from disk now would lose it
    }
    ReloadTheater();
}

void TheaterTools::TheaterDetailsCancel()
{
    theaterDetails_->hide();
    theaterDetails_->SetHeldPicture(TheaterPicture());
    theaters_->RefreshGrid(0);
    theaters_->show();
    ReloadNameMenu();
}

// ---- Bullseye list ----

void TheaterTools::ShowModifyBullseyes()
{
    bullseyes_->RefreshGrid(0);
    bullseyes_->show();
}

void TheaterTools::BullseyeListAdd(bool isNew)
{
    if (!isNew && bullseyes_->SelectedIndex < 1) {
        return;
    }
    bullseyes_->hide();
    bullseyeDetails_->IsNew = isNew;
    bullseyeDetails_->FromMap = false;
    bullseyeDetails_->Populate(bullseyes_->SelectedIndex, 0, 0);
    bullsInputMode_ = true;
    bullseyeDetails_->show();
}

void TheaterTools::BullseyeListDelete()
{
    TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (theater == nullptr) {
        return;
    }
    std::int32_t& selected = bullseyes_->SelectedIndex;
    const ListDeleteCheck check = CheckBullseyeDelete(*theater, selected);
    if (check == ListDeleteCheck::NoSelection) {
        return;
    }
    if (check == ListDeleteCheck::IsCurrent) {
        ctx_.Prompts.Message(
            "The Bullseye you selected is the currently active Bullseye. This Bullseye can't be deleted.",
            MsgButtons::Ok, MsgIcon::None, "Bullseye delete...");
        return;
    }
    const QString question = "Are you sure you want to delete the " +
                             ToQString(theater->Bullseyes[static_cast<std::size_t>(selected)].Name) + " Bullseye?";
    if (ctx_.Prompts.Message(question, MsgButtons::YesNo, MsgIcon::Question, "Bullseye delete...") != MsgResult::Yes) {
        return;
    }
    DeleteBullseye(*theater, selected);
    bullseyes_->RefreshGrid(selected);
    ReloadNameMenu();
}

void TheaterTools::BullseyeListActivate()
{
    TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    const std::int32_t selected = bullseyes_->SelectedIndex;
    if (theater == nullptr || selected < 1 || static_cast<std::size_t>(selected) > theater->Bullseyes.Count()) {
        return;
    }
    MakeBullseyeCurrent(selected);
    bullseyes_->RefreshGrid(selected);
}

// ---- Bullseye details ----

void TheaterTools::CreateBullsAndMakeCurrent()
{
    bullseyeDetails_->IsNew = true;
    bullseyeDetails_->FromMap = true;
    const MapViewport& view = ctx_.Map.View();
    bullseyeDetails_->Populate(0, view.CursorMapX, view.CursorMapY);
    bullsInputMode_ = true;
    bullseyeDetails_->show();
}

void TheaterTools::BullseyeDetailsOk()
{
    BullsDetailsFrm& d = *bullseyeDetails_;
    // The dialog is modeless: the bullseye goes to the theater it was opened for, even when the theater
    // was switched meanwhile.
    SettingsRecord& settings = ctx_.Settings;
    TheaterRecord* theater =
        d.TheaterIndex() >= 1 && static_cast<std::size_t>(d.TheaterIndex()) <= settings.Maps.Count()
            ? &settings.Maps[static_cast<std::size_t>(d.TheaterIndex())]
            : nullptr;
    if (theater != nullptr) {
        BullseyeRecord bullseye =
            BullseyeFromTexts(FromQString(d.Text1->text()), FromQString(d.Text2->text()), FromQString(d.Text3->text()));
        if (d.IsNew) {
            AddBullseye(*theater, std::move(bullseye));
        } else if (d.EditIndex() >= 1 && static_cast<std::size_t>(d.EditIndex()) <= theater->Bullseyes.Count()) {
            theater->Bullseyes[static_cast<std::size_t>(d.EditIndex())] = std::move(bullseye);
        }
        ReloadBulls();
    }
    bullseyes_->RefreshGrid(0);
    if (!d.FromMap) {
        bullseyes_->show();
    }
    d.hide();
    ReloadNameMenu();
    bullsInputMode_ = false;
}

void TheaterTools::BullseyeDetailsCancel()
{
    if (!bullseyeDetails_->FromMap) {
        bullseyes_->show();
    }
    bullseyeDetails_->hide();
    ReloadNameMenu();
    bullsInputMode_ = false;
}

void TheaterTools::ShowImportWizard(int importMode)
{
    if (importWizard_) {
        importWizard_(importMode);
    }
}

// ---- Bullseye from a campaign file ----

void TheaterTools::GetBullseyeFromCampaign()
{
    FileRequest request;
    request.Title = "Open Campaign File";
    request.Filter = "Falcon tac/cam/trn files|*.tac;*.cam;*.trn";
    const std::optional<FileChoice> choice = ctx_.Prompts.OpenFile(request);
    TheaterRecord* theater = ctx_.Settings.CurrentTheater();
    if (!choice || theater == nullptr) {
        return;
    }
    Result<BullseyeRecord> bullseye = BullseyeFromCampaign(PathFromQString(choice->Path));
    if (!bullseye) {
        Tell(bullseye.Error() + "\nNo bullseye was added.", "Open Campaign File");
        return;
    }
    AddBullseye(*theater, std::move(bullseye.Value()));
    ReloadBulls();
    ReloadNameMenu();
    bullseyes_->RefreshGrid(0);
}
