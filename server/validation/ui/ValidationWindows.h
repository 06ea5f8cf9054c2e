// The validation subsystem's windows on the server's main window: the setup list (and through it the
// name window and the editor) from the menu, the setup chooser of forced validation and the verification
// error window from the player tree.
#pragma once

#include "server/validation/SetupCatalog.h"
#include "server/validation/ValidatorChannel.h"
#include "server/validation/ui/EditSetupFrm.h"
#include "server/validation/ui/SetupListFrm.h"
#include "server/validation/ui/SetupWindowContext.h"
#include "server/validation/ui/ValidationDialogs.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>

class Clock;
class VldSrvForm1;

struct ValidationWindowsContext {
    SetupCatalog& Catalog;
    ValidatorChannel& Channel;
    Prompter& Prompts;
    const Clock& Time;
    const SimInstalls& Installs;
    std::function<void()> DetectInstalls;
    const SimPaths& SimFiles;
    FileChecksum& Checksums;
    std::function<void(const std::string&)> TellNotSaved;
};

class ValidationWindows : public QObject {
    Q_OBJECT
public:
    // Hooks the windows to the main window's menu, button and player tree.
    ValidationWindows(ValidationWindowsContext context, VldSrvForm1& main);
    ~ValidationWindows() override;

    // The menu command: hides the main window and shows the setup list, not modal.
    void OpenSetupList();
    // "Validate All...": the chooser, then every player is ordered to verify against the chosen setup.
    void ValidateAll();
    // "Validate Player...": the player of a socket is taken now; once the chooser closes the order goes
    // to that same player, when it is still connected.
    void ValidatePlayer(int socket);
    // "Show Errors" and a double click: the error window of the player of a socket, modal.
    void ShowErrors(int socket);

    // The windows while they are open.
    SetupListFrm* SetupList() const { return list_; }
    EditSetupFrm* Editor() const { return editor_; }
    SLForm* Chooser() const { return chooser_; }
    PLErrorForm* ErrorWindow() const { return errors_; }

private:
    SetupWindowContext WindowContext() const;
    void OpenEditor(std::size_t setup);
    // Shows the chooser (modal, without holding the event loop); chosen gets the setup number, 0 for none.
    void Choose(std::function<void(std::int32_t)> chosen);

    ValidationWindowsContext context_;
    VldSrvForm1& main_;
    QPointer<SetupListFrm> list_;
    QPointer<EditSetupFrm> editor_;
    QPointer<SLForm> chooser_;
    QPointer<PLErrorForm> errors_;
};
