#include "platform/RegisteredWindow.h"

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

std::string ClosedByLine(const std::string& program, const WindowMessage& message)
{
    const std::string sender = ProcessName(message.SenderProcessId);
    const std::string process = "(process " + std::to_string(message.SenderProcessId) + ")";
    if (sender == "pellwick") {
        return program + ": closed by the updater pellwick " + process + " for an update, so it ends.";
    }
    if (!sender.empty()) {
        return program + ": asked to close by " + sender + " " + process + ", so it ends.";
    }
    return program + ": another program of the family asked it to close, so it ends.";
}
