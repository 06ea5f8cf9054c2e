/*
 * Connects the main window's hooks to the setup list, editor, chooser and error window, and keeps
 * at most one of each open. The QPointers are the shared state: a window deletes itself on
 * closing, its pointer turns null and the next request builds a new one. List and editor replace
 * the main window on screen; chooser and error window open modally over it.
 */
#include "server/validation/ui/ValidationWindows.h"

#include "appkit/WindowPlace.h"
#include "server/relay/ui/ServerWindows.h"
#include "server/validation/ui/EditSetupFrm.h"
#include "server/validation/ui/SetupListFrm.h"
#include "server/validation/ui/ValidationDialogs.h"

ValidationWindows::ValidationWindows(ValidationWindowsContext context, VldSrvForm1& main)
    : context_(std::move(context)), main_(main)
{
    main_.onEditSetupList = [this] { OpenSetupList(); };
    main_.onValidateAll = [this] { ValidateAll(); };
    main_.onValidatePlayer = [this](int socket) { ValidatePlayer(socket); };
    main_.onShowErrors = [this](int socket) { ShowErrors(socket); };
    main_.keepHidden = [this] { return !list_.isNull() || !editor_.isNull(); };
}

// The hooks capture this, so they are cleared first; a later menu command would otherwise call
// into a destroyed object.
ValidationWindows::~ValidationWindows()
{
    main_.onEditSetupList = nullptr;
    main_.onValidateAll = nullptr;
    main_.onValidatePlayer = nullptr;
    main_.onShowErrors = nullptr;
    main_.keepHidden = nullptr;
    for (QWidget* window : std::initializer_list<QWidget*>{list_, editor_, chooser_, errors_}) {
        delete window;
    }
}

SetupWindowContext ValidationWindows::WindowContext() const
{
    return SetupWindowContext{context_.Catalog,  context_.Prompts,   context_.Installs,    context_.DetectInstalls,
                              context_.SimFiles, context_.Checksums, context_.TellNotSaved};
}

void ValidationWindows::OpenSetupList()
{
    // The editor is tested first because the list still exists, hidden, behind it; testing the
    // list first would show both at once.
    if (!editor_.isNull()) {
        editor_->raise();
        return;
    }
    if (!list_.isNull()) {
        list_->show();
        list_->raise();
        return;
    }
    main_.hide();
    list_ = new SetupListFrm(WindowContext());
    list_->setAttribute(Qt::WA_DeleteOnClose);
    list_->onEdit = [this](std::size_t setup) { OpenEditor(setup); };
    list_->onClosed = [this] {
        if (!main_.Exiting()) {
            main_.show();
        }
    };
    list_->show();
}

// Needs list_ to be set, which holds because the call comes from the list's own onEdit.
void ValidationWindows::OpenEditor(std::size_t setup)
{
    if (!editor_.isNull()) {
        editor_->raise();
        return;
    }
    // The editor stands in for the list: centred where the list stood, whole on the screen.
    const QPoint listCentre = list_->frameGeometry().center();
    list_->hide();
    editor_ = new EditSetupFrm(WindowContext());
    // A list centred on (500, 400) and an editor of 300 by 200 give the corner (350, 300).
    PlaceFrame(*editor_, listCentre - QPoint(editor_->width() / 2, editor_->height() / 2), true);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->onClosed = [this] {
        if (!list_.isNull() && !main_.Exiting()) {
            list_->show();
        }
    };
    editor_->onSaved = [this] {
        if (!list_.isNull()) {
            list_->RefreshSetupList();
        }
    };
    editor_->show();
    editor_->InitData(setup);
}

// A request made while a chooser is open just raises it: the new callback is dropped and the first
// one still gets the result.
void ValidationWindows::Choose(std::function<void(std::int32_t)> chosen)
{
    if (!chooser_.isNull()) {
        chooser_->raise();
        return;
    }
    chooser_ = new SLForm(context_.Catalog.Setups(), &main_);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted after OK and Cancel alike. Delete-on-close leaves the deletion to the event loop, so
    // chooser_ can still be read here.
    connect(chooser_, &QDialog::finished, this, [this, chosen = std::move(chosen)] {
        const std::int32_t setup = chooser_->SelectedSetup;
        chosen(setup);
    });
    chooser_->open();
}

void ValidationWindows::ValidateAll()
{
    Choose([this](std::int32_t setup) {
        if (setup != 0) {
            context_.Channel.ForceValidationAll(setup);
        }
    });
}

void ValidationWindows::ValidatePlayer(int socket)
{
    const std::size_t k = context_.Channel.FindPlayerBySocket(socket);
    if (k == 0) {
        return;
    }
    // Position k could go stale while the chooser is open, so the callback keeps the PlayerRef
    // instead.
    const PlayerRef player = context_.Channel.RefOf(k);
    Choose([this, player](std::int32_t setup) {
        if (setup != 0) {
            context_.Channel.ForceValidation(player, setup);
        }
    });
}

void ValidationWindows::ShowErrors(int socket)
{
    const std::size_t k = context_.Channel.FindPlayerBySocket(socket);
    // An error window already open stays as it is, even when another player is asked for.
    if (k == 0 || !errors_.isNull()) {
        return;
    }
    errors_ = new PLErrorForm(context_.Channel, context_.Prompts, context_.Time, &main_);
    errors_->setAttribute(Qt::WA_DeleteOnClose);
    errors_->SetErrorsList(context_.Channel.RefOf(k));
    errors_->open();
}
