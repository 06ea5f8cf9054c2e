// The Prompter of end-to-end tests that must meet the real boxes: HALVERN_PROMPTER=press:MS. Every box and
// dialog is the real Qt one with its nested event loop, as a user meets it; MS milliseconds after it opens,
// its default button is pressed (a message box's default button, an input box's OK; a file, folder, colour
// or font dialog is cancelled, as the log mode does).
//
// `PressModalLater` does the same for a dialog that a program opens without the Prompter: the modal window
// in front when the time is up is answered.
#pragma once

#include "appkit/QtPrompter.h"

class PressingPrompter : public QtPrompter {
public:
    explicit PressingPrompter(int delayMs) : delayMs_(delayMs) {}
    int DelayMs() const { return delayMs_; }

protected:
    MsgResult DoMessage(const MessageRequest& request) override;
    std::optional<QString> DoInput(const InputRequest& request) override;
    std::optional<FileChoice> DoOpenFile(const FileRequest& request) override;
    std::optional<FileChoice> DoSaveFile(const FileRequest& request) override;
    std::optional<QString> DoChooseFolder(const FolderRequest& request) override;
    std::optional<std::uint32_t> DoChooseColor(const ColorRequest& request) override;
    std::optional<FontChoice> DoChooseFont(const FontRequest& request) override;

private:
    int delayMs_;
};

// After delayMs, presses the default button of the modal window in front (a dialog without one is
// accepted when it is an input box, else rejected). When no modal window is up yet, it looks again later.
void PressModalLater(int delayMs);
