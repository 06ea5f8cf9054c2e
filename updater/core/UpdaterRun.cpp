#include "updater/core/UpdaterRun.h"

#include "appkit/ProgramLauncher.h"
#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/FileUtil.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdaterView.h"

UpdaterRun::UpdaterRun(UpdaterEnvironment environment)
    : env_(std::move(environment)), updateTempPath_(env_.UpdaterPath / "UpdateTemp")
{
}

UpdaterRun::~UpdaterRun() = default;

void UpdaterRun::Start(const std::vector<std::string>& arguments)
{
    std::error_code ignored;
    silent_ = IsSilentCommandLine(arguments);
    // Whatever a file held open keeps of an earlier run's work folder stays; later steps write over it.
    if (std::filesystem::is_directory(updateTempPath_, ignored)) {
        DeleteFolder(updateTempPath_);
    }
    const ConfigReadResult read = ReadUpdateConfig(env_.UpdaterPath, config_);
    if (read.Outcome != ConfigRead::Read) {
        const QString text = read.Outcome == ConfigRead::Missing
                                 ? QStringLiteral("File update.txt doesn't exist. Application will exit...")
                                 : QStringLiteral("File update.txt is not valid: %1. Application will exit...")
                                       .arg(ToQString(read.Problem));
        env_.Prompts.Message(text, MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error"), ModalBracket::None);
        End(1);
        return;
    }
    versionPageUrl_ = VersionPageUrl(config_);
    if (!silent_) {
        view_->ShowWindow();
    } else {
        // Nothing runs without the window: a hidden run ends at once.
        ExitAndRun({});
    }
}

void UpdaterRun::OfflineUpdate()
{
    if (finished_) {
        return;
    }
    FileRequest request;
    request.Title = QStringLiteral("Offline Update...");
    request.Filter = QStringLiteral("Update files (*.zupd)|*.zupd");
    request.Bracket = ModalBracket::None;
    const auto choice = env_.Prompts.OpenFile(request);
    if (!choice) {
        return;
    }
    mode_ = UpdateMode::Patch;
    AddMsg("Applying Update...");
    std::error_code ignored;
    std::filesystem::create_directory(updateTempPath_, ignored);
    const std::filesystem::path chosen = std::filesystem::path(choice->Path.toStdString());
    const std::filesystem::path copy = updateTempPath_ / chosen.filename();
    if (Status copied = CopyIfDifferent(chosen, copy); !copied) {
        AddMsg("An error occurred:\r\n75: Path/File access error: " + copied.Error());
        return;
    }
    ApplyUpdate(copy);
}

void UpdaterRun::ShowDetails(const std::string& line)
{
    env_.Prompts.Message(ToQString(line), MsgButtons::Ok, MsgIcon::None, QStringLiteral("Details"), ModalBracket::None);
}

void UpdaterRun::WindowClosed()
{
    if (finished_) {
        return;
    }
    view_->CloseWindows();
    End(0);
}

void UpdaterRun::ApplyUpdate(const std::filesystem::path& packagePath)
{
    if (finished_) {
        return;
    }
    const ApplyContext context{
        env_.UpdaterPath, updateTempPath_,
        config_,          mode_,
        env_.Prompts,     env_.Time,
        env_.Registry,    [this](const std::filesystem::path& file) { return view_->ShowTextFile(file); }};
    lastApply_ = ::ApplyUpdate(context, packagePath);
    if (lastApply_.What == ApplyResult::Outcome::HandOver) {
        ExitAndRun(env_.UpdaterPath / LoaderProgramName);
    }
}

void UpdaterRun::ExitAndRun(const std::filesystem::path& program)
{
    if (finished_) {
        return;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(updateTempPath_, ignored)) {
        DeleteFolder(updateTempPath_);
    }
    view_->CloseWindows();
    if (!program.empty()) {
        env_.Launcher.StartDetached(QString::fromStdString(program.string()), {},
                                    QString::fromStdString(env_.UpdaterPath.string()));
    }
    End(0);
}

void UpdaterRun::End(int code)
{
    finished_ = true;
    exitCode_ = code;
    if (env_.Quit) {
        env_.Quit(code);
    }
}

void UpdaterRun::AddMsg(const std::string& line)
{
    view_->AddMsg(line);
}
