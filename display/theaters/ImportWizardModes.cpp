/*
 * Prepares what the objective and airfield imports work with and passes the call on to one of
 * them. The chosen theater's definition becomes full folder texts, which travel with the mode
 * through ImportModeSwitch; AskCampaignFile opens its dialog in the campaign folder among them.
 */
#include "display/theaters/ImportWizardModes.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"

namespace {

std::string WithBackslash(std::string folder)
{
    if (folder.empty() || folder.back() != '\\') {
        folder += '\\';
    }
    return folder;
}

} // namespace

SimImportFolders MakeSimImportFolders(const SimInstall& bms, const SimPaths& paths, std::int32_t theaterIndex)
{
    SimImportFolders folders;
    folders.Files = paths;
    // Files is set before this test, so an index outside the list still returns the paths, with
    // the folder texts empty.
    if (theaterIndex < 1 || static_cast<std::size_t>(theaterIndex) > bms.Theaters.Count()) {
        return folders;
    }
    const SimTheaterDef& theater = bms.Theaters[static_cast<std::size_t>(theaterIndex)];
    // BaseDir is joined as it stands, so it has to end with a backslash already.
    const std::string data = bms.BaseDir + "Data\\";
    // An empty CampaignDir gives the Data folder itself, without a second backslash.
    folders.SimCampaignDir = WithBackslash(data + theater.CampaignDir);
    folders.SimObjectDir = WithBackslash(data + theater.ObjectDir);
    folders.Sim3dDataDir = WithBackslash(data + theater.Data3dDir);
    folders.SimTheaterName = theater.Name;
    return folders;
}

std::optional<std::filesystem::path> AskCampaignFile(Prompter& prompts, const SimImportFolders& folders)
{
    FileRequest request;
    request.Title = "Open Campaign File";
    request.Filter = "Falcon tac/cam/trn files|*.tac;*.cam;*.trn";
    request.InitialFolder = PathToQString(folders.Files.ToFsPath(folders.SimCampaignDir));
    request.FileName = "te_new.tac";
    const std::optional<FileChoice> choice = prompts.OpenFile(request);
    if (!choice) {
        return std::nullopt;
    }
    return PathFromQString(choice->Path);
}

bool ImportModeSwitch::RunImportMode(std::int16_t importMode, const SimImportFolders& folders)
{
    switch (importMode) {
    case ImportModeObjectives:
        return objectives_.RunImportMode(importMode, folders);
    case ImportModeAirfields:
        return airfields_.RunImportMode(importMode, folders);
    default:
        return true;
    }
}
