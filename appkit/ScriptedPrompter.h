// A Prompter for tests: answers come from queues, and every call is recorded with the state of the
// modal flag while the dialog was "up". An empty queue answers like a user pressing Enter: the default
// button of a message box, the default text of an input box, cancel for every other dialog.
#pragma once

#include "appkit/Prompter.h"

#include <deque>
#include <vector>

enum class PromptKind { Message, Input, OpenFile, SaveFile, Folder, Color, Font };

struct PromptRecord {
    PromptKind Kind = PromptKind::Message;
    QString Title;
    QString Text; // message text, input prompt, folder prompt; empty for the others
    MsgButtons Buttons = MsgButtons::Ok;
    MsgIcon Icon = MsgIcon::None;
    int DefaultButton = 1;
    ModalBracket Bracket = ModalBracket::None;
    bool FlagDuringCall = false; // the host's ModalDialogOpen while the dialog was open (false without host)
    FileRequest File;            // the request of a file dialog
};

class ScriptedPrompter : public Prompter {
public:
    void QueueMessage(MsgResult answer) { messages_.push_back(answer); }
    void QueueInput(std::optional<QString> answer) { inputs_.push_back(std::move(answer)); }
    void QueueFile(std::optional<FileChoice> answer) { files_.push_back(std::move(answer)); }
    void QueueFolder(std::optional<QString> answer) { folders_.push_back(std::move(answer)); }
    void QueueColor(std::optional<std::uint32_t> answer) { colors_.push_back(answer); }
    void QueueFont(std::optional<FontChoice> answer) { fonts_.push_back(std::move(answer)); }
    // Runs during the next dialog (after the bracket has been applied and the dialog's answer taken from
    // its queue), e.g. to open a nested box.
    void OnNextCall(std::function<void()> action) { onNext_ = std::move(action); }

    const std::vector<PromptRecord>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // The calls answered as cancelled without showing because the program was ending (title and text only);
    // they are not in Calls().
    const std::vector<PromptRecord>& NotShownCalls() const { return notShown_; }

protected:
    MsgResult DoMessage(const MessageRequest& request) override;
    std::optional<QString> DoInput(const InputRequest& request) override;
    std::optional<FileChoice> DoOpenFile(const FileRequest& request) override;
    std::optional<FileChoice> DoSaveFile(const FileRequest& request) override;
    std::optional<QString> DoChooseFolder(const FolderRequest& request) override;
    std::optional<std::uint32_t> DoChooseColor(const ColorRequest& request) override;
    std::optional<FontChoice> DoChooseFont(const FontRequest& request) override;
    void NotShown(const char* kind, const QString& title, const QString& text) override;

private:
    PromptRecord& Record(PromptKind kind, const QString& title, const QString& text, ModalBracket bracket);
    void RunPending();

    std::deque<MsgResult> messages_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<std::optional<FileChoice>> files_;
    std::deque<std::optional<QString>> folders_;
    std::deque<std::optional<std::uint32_t>> colors_;
    std::deque<std::optional<FontChoice>> fonts_;
    std::function<void()> onNext_;
    std::vector<PromptRecord> calls_;
    std::vector<PromptRecord> notShown_;
};
