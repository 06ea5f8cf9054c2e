// A window that other programs find through the window directory, with its messages delivered on the event
// loop.
#pragma once

#include "common/Result.h"
#include "platform/sys/WindowDirectory.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class RegisteredWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const WindowMessage&)>;

    // Registers the window in RuntimeFolder() (see WindowRegistration).
    static Result<std::unique_ptr<RegisteredWindow>> Create(std::string title, std::string className,
                                                            std::vector<WindowControl> controls = {});
    // Registers the window in the given runtime folder.
    static Result<std::unique_ptr<RegisteredWindow>> Create(const std::filesystem::path& runtimeFolder,
                                                            std::string title, std::string className,
                                                            std::vector<WindowControl> controls = {});
    ~RegisteredWindow() override;

    // Called on the event loop for every message, in arrival order. A SetText has already been applied to the
    // registration when the handler runs; the handler shows it in the real control. A Close asks the program to
    // end as its own Exit command does; the handler may destroy this window. Messages that arrive while the
    // handler runs (a modal box's nested loop) are delivered after it returns.
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    WindowRegistration& Registration() { return *registration_; }
    WindowHandle Handle(int control = 0) const { return registration_->Handle(control); }
    // Changes the title (control 0) or a control's text.
    Status SetText(int control, const std::string& text) { return registration_->SetText(control, text); }

private:
    explicit RegisteredWindow(std::unique_ptr<WindowRegistration> registration);
    void OnReadable();

    std::unique_ptr<WindowRegistration> registration_;
    QSocketNotifier* notifier_ = nullptr;
    Handler handler_;
    std::vector<WindowMessage> pending_;
    bool dispatching_ = false;
};

// The line a program says on its error output (UTF-8) as it ends on a close message, saying of the sender only what
// the system tells for sure (its credentials, then /proc): "<program>: closed by the updater pellwick (process N) for
// an update, so it ends." where the sender runs updaterProgram (the updater of the program's folder); else "asked to
// close by process N (named "<its name, shown as text>")", "asked to close by process N, which has ended since" where
// it is gone, and "asked to close by a process that the system does not name" where the message came without it.
std::string ClosedByLine(const std::string& program, const WindowMessage& message,
                         const std::filesystem::path& updaterProgram);
