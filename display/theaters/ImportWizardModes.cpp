#include "display/theaters/ImportWizardModes.h"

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
    if (theaterIndex < 1 || static_cast<std::size_t>(theaterIndex) > bms.Theaters.Count()) {
        return folders;
    }
    const SimTheaterDef& theater = bms.Theaters[static_cast<std::size_t>(theaterIndex)];
    const std::string data = bms.BaseDir + "Data\\";
    folders.SimCampaignDir = WithBackslash(data + theater.CampaignDir);
    folders.SimObjectDir = WithBackslash(data + theater.ObjectDir);
    folders.Sim3dDataDir = WithBackslash(data + theater.Data3dDir);
    folders.SimTheaterName = theater.Name;
    return folders;
}
