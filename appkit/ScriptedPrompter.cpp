/*
 * Each dialog override keeps one order: append a record, take the answer, run the pending action,
 * return the answer. A dialog nested in that action is therefore recorded after the outer one and
 * takes the next queued answer. Open and save dialogs share one queue, so their answers must be
 * queued in the order the dialogs come up.
 */
#include "appkit/ScriptedPrompter.h"

namespace {

template <typename T> T Take(std::deque<T>& queue, T fallback)
{
    if (queue.empty()) {
        return fallback;
    }
    // Moved into the parameter rather than into a new local: for an optional answer g++ 12 at -O3 warns
    // falsely (-Wmaybe-uninitialized) that the new local's value may be used uninitialized.
    fallback = std::move(queue.front());
    queue.pop_front();
    return fallback;
}

} // namespace

// The reference points into calls_ and may dangle once another record is appended, so callers
// finish filling it in before RunPending, whose action may record a nested call.
PromptRecord& ScriptedPrompter::Record(PromptKind kind, const QString& title, const QString& text, ModalBracket bracket)
{
    PromptRecord record;
    record.Kind = kind;
    record.Title = title;
    record.Text = text;
    record.Bracket = bracket;
    record.FlagDuringCall = Host() != nullptr && Host()->ModalDialogOpen();
    calls_.push_back(record);
    return calls_.back();
}

void ScriptedPrompter::RunPending()
{
    if (onNext_) {
        // Cleared before it runs: the action may open a nested dialog of its own.
        auto action = std::move(onNext_);
        onNext_ = nullptr;
        action();
    }
}

// Takes no queued answer and leaves the pending action alone; both wait for the next dialog shown.
// Kind keeps its default, Message, whichever dialog it was.
void ScriptedPrompter::NotShown(const char* /*kind*/, const QString& title, const QString& text)
{
    PromptRecord record;
    record.Title = title;
    record.Text = text;
    notShown_.push_back(record);
}

MsgResult ScriptedPrompter::DoMessage(const MessageRequest& request)
{
    auto& record = Record(PromptKind::Message, request.Title, request.Text, request.Bracket);
    record.Buttons = request.Buttons;
    record.Icon = request.Icon;
    record.DefaultButton = request.DefaultButton;
    // A queued answer is returned as it is, without a check against request.Buttons.
    auto answer = Take(messages_, DefaultAnswer(request.Buttons, request.DefaultButton));
    RunPending();
    return answer;
}

std::optional<QString> ScriptedPrompter::DoInput(const InputRequest& request)
{
    Record(PromptKind::Input, request.Title, request.Prompt, request.Bracket);
    // A queued nullopt means cancel, unlike an empty queue, which gives the default text.
    auto answer = Take(inputs_, std::optional<QString>(request.Default));
    RunPending();
    return answer;
}

std::optional<FileChoice> ScriptedPrompter::DoOpenFile(const FileRequest& request)
{
    Record(PromptKind::OpenFile, request.Title, {}, request.Bracket).File = request;
    auto answer = Take(files_, std::optional<FileChoice>());
    RunPending();
    return answer;
}

std::optional<FileChoice> ScriptedPrompter::DoSaveFile(const FileRequest& request)
{
    Record(PromptKind::SaveFile, request.Title, {}, request.Bracket).File = request;
    auto answer = Take(files_, std::optional<FileChoice>());
    RunPending();
    return answer;
}

std::optional<QString> ScriptedPrompter::DoChooseFolder(const FolderRequest& request)
{
    Record(PromptKind::Folder, {}, request.Prompt, request.Bracket);
    auto answer = Take(folders_, std::optional<QString>());
    RunPending();
    return answer;
}

std::optional<std::uint32_t> ScriptedPrompter::DoChooseColor(const ColorRequest& request)
{
    Record(PromptKind::Color, request.Title, {}, request.Bracket);
    auto answer = Take(colors_, std::optional<std::uint32_t>());
    RunPending();
    return answer;
}

std::optional<FontChoice> ScriptedPrompter::DoChooseFont(const FontRequest& request)
{
    Record(PromptKind::Font, {}, {}, request.Bracket);
    // With A and B queued, a font dialog opened by the action gets B, while this call still
    // returns A.
    auto answer = Take(fonts_, std::optional<FontChoice>());
    RunPending();
    return answer;
}
