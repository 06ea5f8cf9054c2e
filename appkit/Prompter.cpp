#include "appkit/Prompter.h"

ModalScope::ModalScope(ModalHost* host, ModalBracket bracket)
    : host_(host), hide_(bracket == ModalBracket::HideAndFlag || bracket == ModalBracket::HideOnly),
      flag_(bracket == ModalBracket::HideAndFlag || bracket == ModalBracket::FlagOnly)
{
    if (host_ == nullptr) {
        return;
    }
    host_->ModalOpening();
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
    if (hide_) {
        host_->HideRestoreToolWindows(true);
    }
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
    return {MsgResult::Ok};
}

MsgResult DefaultAnswer(MsgButtons buttons, int defaultButton)
{
    const auto list = ButtonsOf(buttons);
    if (defaultButton >= 1 && defaultButton <= list.size()) {
        return list[defaultButton - 1];
    }
    return list.front();
}

MsgResult Prompter::Message(const MessageRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoMessage(request);
}

MsgResult Prompter::Message(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                            ModalBracket bracket)
{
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
    ModalScope scope(host_, request.Bracket);
    return DoInput(request);
}

std::optional<FileChoice> Prompter::OpenFile(const FileRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoOpenFile(request);
}

std::optional<FileChoice> Prompter::SaveFile(const FileRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoSaveFile(request);
}

std::optional<QString> Prompter::ChooseFolder(const FolderRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoChooseFolder(request);
}

std::optional<std::uint32_t> Prompter::ChooseColor(const ColorRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoChooseColor(request);
}

std::optional<FontChoice> Prompter::ChooseFont(const FontRequest& request)
{
    ModalScope scope(host_, request.Bracket);
    return DoChooseFont(request);
}
