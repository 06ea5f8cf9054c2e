#include "platform/RegisteredWindow.h"

#include "common/Cp1252.h"
#include "common/TextUtil.h"

#include <QPointer>
#include <QSocketNotifier>

Result<std::unique_ptr<RegisteredWindow>> RegisteredWindow::Create(std::string title, std::string className,
                                                                   std::vector<WindowControl> controls)
{
    auto folder = RuntimeFolder();
    if (!folder) {
        return Result<std::unique_ptr<RegisteredWindow>>::Fail(folder.Error());
    }
    return Create(*folder, std::move(title), std::move(className), std::move(controls));
}

Result<std::unique_ptr<RegisteredWindow>> RegisteredWindow::Create(const std::filesystem::path& runtimeFolder,
                                                                   std::string title, std::string className,
                                                                   std::vector<WindowControl> controls)
{
    auto reg = WindowRegistration::Create(runtimeFolder, std::move(title), std::move(className), std::move(controls));
    if (!reg) {
        return Result<std::unique_ptr<RegisteredWindow>>::Fail(reg.Error());
    }
    return std::unique_ptr<RegisteredWindow>(new RegisteredWindow(std::move(reg).Value()));
}

RegisteredWindow::RegisteredWindow(std::unique_ptr<WindowRegistration> registration)
    : registration_(std::move(registration))
{
    notifier_ = new QSocketNotifier(registration_->SocketFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

RegisteredWindow::~RegisteredWindow()
{
    // The notifier goes before the socket it watches.
    delete notifier_;
    notifier_ = nullptr;
}

void RegisteredWindow::OnReadable()
{
    auto arrived = registration_->ReceiveMessages();
    pending_.insert(pending_.end(), std::make_move_iterator(arrived.begin()), std::make_move_iterator(arrived.end()));
    if (dispatching_) {
        return; // a handler further up the stack runs a nested loop; it delivers these when it returns
    }
    dispatching_ = true;
    // A handler may end the window (a close message): stop at once when it did.
    QPointer<RegisteredWindow> self(this);
    // The list is taken out before each round, so arrivals during a handler never change a list being walked.
    while (!pending_.empty()) {
        auto batch = std::move(pending_);
        pending_.clear();
        for (const auto& message : batch) {
            if (handler_) {
                handler_(message);
            }
            if (!self) {
                return;
            }
        }
    }
    dispatching_ = false;
}

std::string ClosedByLine(const std::string& program, const WindowMessage& message,
                         const std::filesystem::path& updaterProgram)
{
    const long sender = message.SenderProcessId;
    const std::string process = "process " + std::to_string(sender);
    if (sender <= 0) {
        return program + ": asked to close by a process that the system does not name, so it ends.";
    }
    // The updater is the process that runs this folder's updater program; a name alone is anybody's to take.
    if (ProcessRunsProgram(sender, updaterProgram)) {
        return program + ": closed by the updater " + updaterProgram.filename().string() + " (" + process +
               ") for an update, so it ends.";
    }
    // Read before the look whether it is still there: a name read from a process that is there is its own.
    const std::string name = ProcessName(sender);
    if (!ProcessExists(sender)) {
        return program + ": asked to close by " + process + ", which has ended since, so it ends.";
    }
    if (name.empty()) {
        return program + ": asked to close by " + process + ", so it ends.";
    }
    // The name is whatever the process gave itself (a file name, prctl): shown as text.
    return program + ": asked to close by " + process + " (named \"" +
           Cp1252ToUtf8(PrintableText(Utf8ToCp1252(name), MaxShownValueChars)) + "\"), so it ends.";
}
