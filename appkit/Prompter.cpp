/*
 * Takes each prompt through the same steps, whichever Prompter shows it. The public calls go to
 * Ask, which answers as cancelled at once if the program is ending, and otherwise opens a
 * ModalScope and runs the matching Do method inside it. ModalScope and ModalHost share a count of
 * open scopes and a note that an activation step is due, which together decide when the tool
 * windows come back. The order of the steps in the scope's constructor and destructor matters.
 */
#include "appkit/Prompter.h"

#include "appkit/LogPrompter.h"

#include <cstdio>
#include <utility>

ApplicationEnd::Hold HoldStep(ModalHost* host)
{
    ApplicationEnd* end = host != nullptr ? host->End() : nullptr;
    return end != nullptr ? end->HoldStep() : ApplicationEnd::Hold();
}

// loop_ is the first member, so it is initialised from the parameter host, as host_ has no value
// yet. It is also destroyed last: the end stays held until the whole destructor body,
// ActivationDue included, has run.
ModalScope::ModalScope(ModalHost* host, ModalBracket bracket)
    : loop_(host != nullptr && host->End() != nullptr ? host->End()->HoldLoop() : ApplicationEnd::Hold()), host_(host),
      hide_(bracket == ModalBracket::HideAndFlag || bracket == ModalBracket::HideOnly),
      flag_(bracket == ModalBracket::HideAndFlag || bracket == ModalBracket::FlagOnly)
{
    if (host_ == nullptr) {
        return;
    }
    ++host_->openScopes_;
    host_->ModalOpening();
    // Hiding comes before the flag is set, because a host may ignore HideRestoreToolWindows while
    // ModalDialogOpen is true.
    if (hide_) {
        host_->HideRestoreToolWindows(false);
    }
    if (flag_) {
        flagBefore_ = host_->ModalDialogOpen();
        host_->SetModalDialogOpen(true);
    }
}

ModalScope::~ModalScope()
{
    if (host_ == nullptr) {
        return;
    }
    if (flag_) {
        host_->SetModalDialogOpen(flagBefore_);
    }
    // The flag is put back and this scope is taken off the count before the restore; otherwise
    // RestorePutOff would count the closing scope itself and put off the restore it asks for.
    --host_->openScopes_;
    if (hide_) {
        host_->HideRestoreToolWindows(true);
    } else if (flag_ && !flagBefore_) {
        // Only the scope that really turned the flag on leaves the note; one nested in a flagged
        // box changed nothing.
        host_->activationDue_ = true;
    }
    // The exchange stands before the hide_ test so that the last scope clears the note even when
    // it has restored the windows itself. Example: a hiding box closes above a dialog with bracket
    // None, its restore is put off and noted, and the dialog's close then calls ActivationDue.
    if (host_->openScopes_ == 0 && std::exchange(host_->activationDue_, false) && !hide_) {
        host_->ActivationDue();
    }
}

bool ModalHost::RestorePutOff()
{
    if (openScopes_ == 0) {
        return false;
    }
    activationDue_ = true;
    return true;
}

QList<MsgResult> ButtonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return {MsgResult::Ok};
    case MsgButtons::OkCancel:
        return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore:
        return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel:
        return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo:
        return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel:
        return {MsgResult::Retry, MsgResult::Cancel};
    }
    // Reached only by a value outside the enumeration, such as a cast integer. The list is thus
    // never empty, which front() in the two functions below relies on.
    return {MsgResult::Ok};
}

MsgResult DefaultAnswer(MsgButtons buttons, int defaultButton)
{
    const auto list = ButtonsOf(buttons);
    // The number counts from 1: for Yes, No, Cancel, 2 gives No, while 0 or 4 falls back to Yes.
    if (defaultButton >= 1 && defaultButton <= list.size()) {
        return list[defaultButton - 1];
    }
    return list.front();
}

MsgResult CancelAnswer(MsgButtons buttons)
{
    const auto list = ButtonsOf(buttons);
    // The order decides where several would fit: Yes, No, Cancel gives Cancel, Yes, No gives No,
    // and Abort, Retry, Ignore gives Abort.
    for (const MsgResult safe : {MsgResult::Cancel, MsgResult::No, MsgResult::Abort}) {
        if (list.contains(safe)) {
            return safe;
        }
    }
    return list.front();
}

void Prompter::NotShown(const char* kind, const QString& title, const QString& text)
{
    // One line, its control characters written as text (the box may hold what a site or a file sent).
    std::fprintf(stderr, "%s not shown, the program is ending: %s: %s\n", kind,
                 EscapePrompterField(title).toLocal8Bit().constData(),
                 EscapePrompterField(text).toLocal8Bit().constData());
}

bool Prompter::AnswerAtOnce(const char* kind, const QString& title, const QString& text)
{
    const ApplicationEnd* end = End();
    if (end == nullptr || !end->AnswersAtOnce()) {
        return false;
    }
    NotShown(kind, title, text);
    return true;
}

int Prompter::EndRequests() const
{
    const ApplicationEnd* end = End();
    return end != nullptr ? end->Requests() : 0;
}

// Every call: answered at once while the program waits for its end; else the dialog inside its bracket, answered
// as cancelled when an end was asked for while it was up.
template <typename Answer, typename Call>
Answer Prompter::Ask(const char* kind, const QString& title, const QString& text, ModalBracket bracket,
                     Answer cancelled, Call call)
{
    // Tested before the scope exists, so a call answered at once neither hides windows nor touches
    // the flag.
    if (AnswerAtOnce(kind, title, text)) {
        return cancelled;
    }
    // Counted before the scope opens, so that a request made while ModalOpening or the hiding runs
    // also cancels the answer.
    const int requests = EndRequests();
    ModalScope scope(host_, bracket);
    Answer answer = call();
    // The result is settled before the scope's destructor runs, so a request made during the
    // restore no longer changes it.
    return EndRequests() != requests ? cancelled : answer;
}

MsgResult Prompter::Message(const MessageRequest& request)
{
    return Ask("message", request.Title, request.Text, request.Bracket, CancelAnswer(request.Buttons),
               [&] { return DoMessage(request); });
}

MsgResult Prompter::Message(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                            ModalBracket bracket)
{
    // DefaultButton keeps its initial 1, so this form makes the first button the default.
    MessageRequest request;
    request.Text = text;
    request.Title = title;
    request.Buttons = buttons;
    request.Icon = icon;
    request.Bracket = bracket;
    return Message(request);
}

std::optional<QString> Prompter::Input(const InputRequest& request)
{
    // An empty optional means cancelled; a user who confirms an empty box yields an optional
    // holding an empty string.
    return Ask("input", request.Title, request.Prompt, request.Bracket, std::optional<QString>(),
               [&] { return DoInput(request); });
}

std::optional<FileChoice> Prompter::OpenFile(const FileRequest& request)
{
    return Ask("open", request.Title, request.FileName, request.Bracket, std::optional<FileChoice>(),
               [&] { return DoOpenFile(request); });
}

std::optional<FileChoice> Prompter::SaveFile(const FileRequest& request)
{
    return Ask("save", request.Title, request.FileName, request.Bracket, std::optional<FileChoice>(),
               [&] { return DoSaveFile(request); });
}

std::optional<QString> Prompter::ChooseFolder(const FolderRequest& request)
{
    return Ask("folder", QString(), request.Prompt, request.Bracket, std::optional<QString>(),
               [&] { return DoChooseFolder(request); });
}

std::optional<std::uint32_t> Prompter::ChooseColor(const ColorRequest& request)
{
    return Ask("color", request.Title, QString(), request.Bracket, std::optional<std::uint32_t>(),
               [&] { return DoChooseColor(request); });
}

std::optional<FontChoice> Prompter::ChooseFont(const FontRequest& request)
{
    return Ask("font", QString(), request.Initial.Name, request.Bracket, std::optional<FontChoice>(),
               [&] { return DoChooseFont(request); });
}
