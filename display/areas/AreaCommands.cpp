#include "display/areas/AreaCommands.h"

#include "common/AtomicFile.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "display/areas/AreaExchange.h"
#include "display/areas/AreaFileCodec.h"
#include "display/areas/MissionImport.h"

#include <QCoreApplication>

#include <filesystem>

namespace {

std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString FileName(const QString& path)
{
    return QString::fromStdU16String(FsPath(path).filename().u16string());
}

} // namespace

Status AreaCommands::SaveAreasFile()
{
    return ctx_.Files.SaveAreasFile();
}

void AreaCommands::ExportVisibleAreas()
{
    const AreaLists selected = SelectVisibleAreas(ctx_.Areas.AreaFolders, ctx_.Areas.AreaGroups);
    if (selected.Groups.Empty()) {
        ctx_.Prompts.Message("No Area was selected for export...", MsgButtons::Ok, MsgIcon::None, "Critical");
        return;
    }
    FileRequest request;
    request.Title = "Export Visible Areas...";
    request.Filter = "Area export file (*.axp)|*.axp";
    request.FileName = exchangeFile_;
    request.OverwritePrompt = true;
    request.Bracket = ModalBracket::HideOnly;
    const std::optional<FileChoice> chosen = ctx_.Prompts.SaveFile(request);
    if (!chosen) {
        return;
    }
    exchangeFile_ = chosen->Path;
    if (Status written = WriteFileAtomic(FsPath(chosen->Path), EncodeAreaExchange(selected)); !written) {
        ctx_.Prompts.Message("The areas could not be exported; no file was written.\n" +
                                 QString::fromStdString(written.Error()),
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}

void AreaCommands::ImportAreas()
{
    FileRequest request;
    request.Title = "Import Areas...";
    request.Filter = "Area Export Files (*.axp)|*.axp";
    request.FileName = exchangeFile_;
    request.Bracket = ModalBracket::HideAndFlag;
    const std::optional<FileChoice> chosen = ctx_.Prompts.OpenFile(request);
    if (!chosen) {
        return;
    }
    exchangeFile_ = chosen->Path;
    Result<std::string> bytes = ReadWholeFile(FsPath(chosen->Path), AreaFileMaxBytes);
    AreaExchangeRead read;
    if (bytes) {
        read = DecodeAreaExchange(bytes.Value());
    } else {
        read.What = AreaExchangeRead::Outcome::Damaged;
        read.Error = bytes.Error();
    }
    switch (read.What) {
    case AreaExchangeRead::Outcome::WrongVersion:
        ctx_.Prompts.Message("Wrong Export Area File version. Disregarding...", MsgButtons::Ok, MsgIcon::None,
                             QCoreApplication::applicationName());
        return;
    case AreaExchangeRead::Outcome::Damaged:
        ctx_.Prompts.Message("The file \"" + FileName(chosen->Path) + "\" cannot be imported: " +
                                 QString::fromStdString(read.Error) + ".\nThe areas were not changed.",
                             MsgButtons::Ok, MsgIcon::Exclamation, "Error");
        return;
    case AreaExchangeRead::Outcome::Loaded:
        break;
    }
    AppendImportedAreas(ctx_.Areas, read.Lists);
    ctx_.Areas.NotifyTreeChanged("");
    ctx_.Areas.NotifyDrawingChanged();
}

void AreaCommands::ImportFalconIni()
{
    FileRequest request;
    request.Title = "Open INI File";
    request.Filter = "Falcon ini files|*.ini";
    request.FileName = missionFile_;
    request.Bracket = ModalBracket::HideAndFlag;
    const std::optional<FileChoice> chosen = ctx_.Prompts.OpenFile(request);
    if (!chosen) {
        return;
    }
    missionFile_ = chosen->Path;
    const Result<IniDocument> ini = IniDocument::Load(FsPath(chosen->Path));
    const MissionAreas mission = ini ? ReadMissionAreas(ini.Value()) : MissionAreas{};
    if (!ini || mission.What == MissionAreas::Outcome::Failed) {
        ctx_.Prompts.Message("The file \"" + FileName(chosen->Path) +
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
