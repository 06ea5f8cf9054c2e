/*
 * Runs the export and import of areas from the file dialog to the changed model. Export selects
 * the visible areas, encodes them and writes them in one atomic step. An import asks for a file,
 * reads it completely, reports a failure and stops, or else appends the result to the shared
 * AreaModel and then notifies its listeners. That order matters: nothing may touch the model
 * before the last failure check, because the messages promise unchanged areas.
 */
#include "display/areas/AreaCommands.h"

#include "appkit/TextConvert.h"
#include "common/AtomicFile.h"
#include "common/IniDocument.h"
#include "display/areas/AreaExchange.h"
#include "display/areas/AreaFileCodec.h"
#include "display/areas/MissionImport.h"

#include <QCoreApplication>

#include <filesystem>

namespace {

// Reduces a full path to its last component, which the error messages quote.
QString FileName(const QString& path)
{
    return PathToQString(PathFromQString(path).filename());
}

// Shows an open or save dialog that starts with the name chosen last, and remembers the new choice.
std::optional<QString> ChooseFile(Prompter& prompts, bool save, const QString& title, const QString& filter,
                                  QString& last)
{
    FileRequest request;
    request.Title = title;
    request.Filter = filter;
    request.FileName = last;
    // The export's save dialog leaves the modal flag alone; every other dialog sets it.
    request.Bracket = save ? ModalBracket::HideOnly : ModalBracket::HideAndFlag;
    const std::optional<FileChoice> chosen = save ? prompts.SaveFile(request) : prompts.OpenFile(request);
    // A cancelled dialog leaves last as it was, so the next dialog still offers the earlier name.
    if (!chosen) {
        return std::nullopt;
    }
    last = chosen->Path;
    return chosen->Path;
}

} // namespace

Status AreaCommands::SaveAreasFile()
{
    // Shows no message of its own; the caller gets the Status and has to deal with a failure.
    return ctx_.Files.SaveAreasFile();
}

void AreaCommands::ExportVisibleAreas()
{
    // Selected before the dialog opens, so a user with nothing visible is told at once and is not
    // asked for a name first.
    const AreaLists selected = SelectVisibleAreas(ctx_.Areas.AreaFolders, ctx_.Areas.AreaGroups);
    if (selected.Groups.Empty()) {
        ctx_.Prompts.Message("No Area was selected for export...", MsgButtons::Ok, MsgIcon::None, "Critical");
        return;
    }
    const std::optional<QString> chosen =
        ChooseFile(ctx_.Prompts, true, "Export Visible Areas...", "Area export file (*.axp)|*.axp", exchangeFile_);
    if (!chosen) {
        return;
    }
    // The Status is true on success, which passes without a message; on failure its error text is
    // added to the message.
    if (Status written = WriteFileAtomic(PathFromQString(*chosen), EncodeAreaExchange(selected)); !written) {
        ctx_.Prompts.Message("The areas could not be exported; no file was written.\n" +
                                 QString::fromStdString(written.Error()),
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}

void AreaCommands::ImportAreas()
{
    const std::optional<QString> chosen =
        ChooseFile(ctx_.Prompts, false, "Import Areas...", "Area Export Files (*.axp)|*.axp", exchangeFile_);
    if (!chosen) {
        return;
    }
    const AreaFileRead read = ReadAreaExchange(PathFromQString(*chosen));
    // Both failures return from inside the switch, so only a loaded file reaches the append below.
    switch (read.What) {
    case AreaFileRead::Outcome::WrongVersion:
        ctx_.Prompts.Message("Wrong Export Area File version. Disregarding...", MsgButtons::Ok, MsgIcon::None,
                             QCoreApplication::applicationName());
        return;
    case AreaFileRead::Outcome::Damaged:
        ctx_.Prompts.Message("The file \"" + FileName(*chosen) + "\" cannot be imported: " +
                                 QString::fromStdString(read.Error) + ".\nThe areas were not changed.",
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        return;
    case AreaFileRead::Outcome::Loaded:
        break;
    }
    AppendImportedAreas(ctx_.Areas, read.Lists);
    // Notified after the append, so that listeners rebuilding the tree or the map find the new
    // areas in the model.
    ctx_.Areas.NotifyTreeChanged("");
    ctx_.Areas.NotifyDrawingChanged();
}

void AreaCommands::ImportFalconIni()
{
    const std::optional<QString> chosen =
        ChooseFile(ctx_.Prompts, false, "Open INI File", "Falcon ini files|*.ini", missionFile_);
    if (!chosen) {
        return;
    }
    const Result<IniDocument> ini = IniDocument::Load(PathFromQString(*chosen));
    // Assigned rather than chosen by a conditional expression: for the latter g++ 12 at -O3 warns falsely
    // (-Wmaybe-uninitialized) that the folder's name may be destroyed uninitialized.
    MissionAreas mission;
    // The value exists only when the load succeeded; otherwise mission keeps its defaults, and the
    // !ini test below must come first.
    if (ini) {
        mission = ReadMissionAreas(ini.Value());
    }
    // Two failures share this message: a file that could not be loaded gives ini.Error(), one that
    // loaded but could not be read as a mission gives mission.Error.
    if (!ini || mission.What == MissionAreas::Outcome::Failed) {
        ctx_.Prompts.Message("The file \"" + FileName(*chosen) +
                                 "\" cannot be imported: " + QString::fromStdString(ini ? mission.Error : ini.Error()) +
                                 "\nThe areas were not changed.",
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        return;
    }
    if (mission.What == MissionAreas::Outcome::NoTitle) {
        ctx_.Prompts.Message("It doesn't seem to be a valid Falcon BMS ini file.", MsgButtons::Ok, MsgIcon::None,
                             QCoreApplication::applicationName());
        return;
    }
    AppendMissionAreas(ctx_.Areas, mission);
    ctx_.Areas.NotifyTreeChanged("");
    ctx_.Areas.NotifyDrawingChanged();
    ctx_.Areas.NotifyGroupListChanged();
}
