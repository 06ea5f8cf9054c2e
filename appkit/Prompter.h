// The one way the programs show message boxes, input boxes and the common dialogs.
//
// Every call takes the modal bracket the caller asks for. The bracket is carried out through a
// `ModalHost` that the program installs: the display program's host hides and restores its tool windows
// (`HideRestoreToolWindows`) and keeps the `ModalDialogOpen` flag in its application object.
//
// Three implementations: `QtPrompter` (the real dialogs), `ScriptedPrompter` (tests: queued answers and a
// record of every call) and `LogPrompter` (end-to-end tests: HALVERN_PROMPTER=log:FILE, see LogPrompter.h).
// `MakePrompter` (PrompterFactory.h) picks the production or the log form from the environment.
//
// When the host carries the program's end (ApplicationEnd, ApplicationQuit.h), a quit asked for while a box is up
// closes it and the call answers as cancelled; once a quit is asked for and until the end begins, every call
// answers as cancelled at once without showing anything.
#pragma once

#include "appkit/ApplicationQuit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Buttons of a message box, with the values of the classic message box style bits.
enum class MsgButtons : int {
    Ok = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
};

// Icon of a message box, with the values of the classic message box style bits.
enum class MsgIcon : int {
    None = 0,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
};

// The button that closed a message box, with the classic result codes.
enum class MsgResult : int {
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

// What happens around a modal call.
enum class ModalBracket {
    HideAndFlag, // hide the tool windows, set ModalDialogOpen; clear it and restore afterwards
    HideOnly,    // hide before and restore after; the flag is not touched
    FlagOnly,    // set the flag during the call; the tool windows are not touched
    None,        // nothing around the call
};

// The program's side of the modal bracket. The flag belongs to the program's application object.
//
// The tool windows come back only once no box or dialog of any bracket is open any more, whichever way they
// are asked back (a bracket's end, the program's activation): the host's HideRestoreToolWindows puts a restore
// off while one is open (RestorePutOff), and the last one to close brings them back if it hid them, else it
// tells the program (ActivationDue).
class ModalHost {
public:
    virtual ~ModalHost() = default;
    // Restore false hides the floating windows, true restores them. The display program's implementation does
    // nothing while ModalDialogOpen() is true, and restores nothing while RestorePutOff() says so.
    virtual void HideRestoreToolWindows(bool restore) = 0;
    virtual bool ModalDialogOpen() const = 0;
    virtual void SetModalDialogOpen(bool open) = 0;
    // A box or dialog is about to open, whatever its bracket: what the program shows is brought up to date
    // first (work it had put off to the end of the event loop's pass).
    virtual void ModalOpening() {}
    // The last open box or dialog has closed without restoring the tool windows itself, and while boxes were
    // open a box that set the flag without hiding them (FlagOnly) has closed, or a restore was put off: the
    // hide or restore the program skipped meanwhile (its activation changing) is due now, and nothing else
    // would bring it.
    virtual void ActivationDue() {}

    // The program's end: every modal window holds it while it is up (ModalScope), and the steps that let
    // events run reach it through here (HoldStep). nullptr: the program has none.
    void SetEnd(ApplicationEnd* end) { end_ = end; }
    ApplicationEnd* End() const { return end_; }

protected:
    // For HideRestoreToolWindows(true): true while a box or dialog is open, when the restore is put off until
    // the last of them closes (and that close then restores, or tells ActivationDue).
    bool RestorePutOff();

private:
    friend class ModalScope;
    ApplicationEnd* end_ = nullptr;
    // The brackets open now, of every kind, and whether the program's activation step is due once the last of
    // them has closed (a flag-only one closed, or a restore was put off, since the first was opened).
    int openScopes_ = 0;
    bool activationDue_ = false;
};

// A step under way that lets events run (a theater reload, an import, a calculation): the program's end, reached
// through the host, waits until the hold is let go. Holds nothing without a host or an end.
ApplicationEnd::Hold HoldStep(ModalHost* host);

// A host that holds the flag and hands hide/restore to a callback (may be empty), but no restore that is put
// off. Programs without tool windows (the server) use it as it is.
class BasicModalHost : public ModalHost {
public:
    BasicModalHost() = default;
    explicit BasicModalHost(std::function<void(bool)> hideRestore) : hideRestore_(std::move(hideRestore)) {}
    void HideRestoreToolWindows(bool restore) override
    {
        if (hideRestore_ && !(restore && RestorePutOff())) {
            hideRestore_(restore);
        }
    }
    bool ModalDialogOpen() const override { return open_; }
    void SetModalDialogOpen(bool open) override { open_ = open; }

private:
    std::function<void(bool)> hideRestore_;
    bool open_ = false;
};

// Carries out one bracket for the lifetime of the object (also for modal windows that do not go through
// the Prompter, such as the about box), and holds the program's end meanwhile: a modal window's nested loop
// runs for as long as the scope lives. Order: ModalOpening, hide, set flag / call / flag back, restore (which
// the host puts off while another box or dialog is still open: a file or font dialog opened before it may
// still be up). When the last open scope closes and does not restore the windows itself, the host is told
// ActivationDue if a flag-only scope cleared the flag or a restore was put off meanwhile.
// The flag goes back to the value it had before, so a box opened from within another box leaves the
// outer box's flag set, and the outer bracket is the one that restores the windows.
// A null host makes the scope do nothing.
class ModalScope {
public:
    ModalScope(ModalHost* host, ModalBracket bracket);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    ApplicationEnd::Hold loop_;
    ModalHost* host_;
    bool hide_;
    bool flag_;
    bool flagBefore_ = false;
};

struct MessageRequest {
    QString Text;
    QString Title;
    MsgButtons Buttons = MsgButtons::Ok;
    MsgIcon Icon = MsgIcon::None;
    int DefaultButton = 1; // 1..3: which button (in the order of the box) is the default
    ModalBracket Bracket = ModalBracket::HideAndFlag;
};

struct InputRequest {
    QString Prompt;
    QString Title;
    QString Default;
    ModalBracket Bracket = ModalBracket::HideAndFlag;
};

// File dialogs. Filter uses the classic form "Description|*.a;*.b|Other|*.c"; FilterIndex is 1-based.
struct FileRequest {
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialFolder;       // empty: the dialog's own choice
    QString FileName;            // proposed file name (may be a full path)
    bool OverwritePrompt = true; // save dialogs only
    ModalBracket Bracket = ModalBracket::HideAndFlag;
};

struct FileChoice {
    QString Path;        // full path of the chosen file
    int FilterIndex = 1; // 1-based index of the filter selected when the dialog closed
    bool operator==(const FileChoice&) const = default;
};

struct FolderRequest {
    QString Prompt;
    QString InitialFolder;
    ModalBracket Bracket = ModalBracket::HideAndFlag;
};

// Colours are the system's 32-bit RGB values with red in the lowest byte.
struct ColorRequest {
    std::uint32_t Initial = 0;
    QString Title;
    ModalBracket Bracket = ModalBracket::HideAndFlag;
};

// A font with its colour, as the font dialog with effects gives them.
struct FontChoice {
    QString Name;
    float SizePt = 8.0F; // points; the dialog allows 8 to 72
    bool Bold = false;
    bool Italic = false;
    bool Strikethru = false;
    bool Underline = false;
    std::uint32_t Color = 0; // red in the lowest byte
    bool operator==(const FontChoice&) const = default;
};

struct FontRequest {
    FontChoice Initial;
    ModalBracket Bracket = ModalBracket::HideOnly;
};

// The result a message box gives when its default button is taken (Enter, or a log-mode answer).
// A DefaultButton outside the buttons of the box means the first button.
MsgResult DefaultAnswer(MsgButtons buttons, int defaultButton);
// The answer that changes nothing, as a box closed without a button gives it: Cancel, else No, else Abort,
// else its only button.
MsgResult CancelAnswer(MsgButtons buttons);
// The buttons of a box in their order, as result codes.
QList<MsgResult> ButtonsOf(MsgButtons buttons);

class Prompter {
public:
    virtual ~Prompter() = default;

    // The host that carries out brackets; nullptr (the default) makes every bracket do nothing.
    void SetModalHost(ModalHost* host) { host_ = host; }
    ModalHost* Host() const { return host_; }
    // The program's end, through the host; nullptr without one.
    ApplicationEnd* End() const { return host_ != nullptr ? host_->End() : nullptr; }

    // Each call applies the request's bracket around the dialog.
    MsgResult Message(const MessageRequest& request);
    // Short form for the common case.
    MsgResult Message(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                      ModalBracket bracket = ModalBracket::HideAndFlag);
    // nullopt when the user cancels; else the text typed (possibly empty).
    std::optional<QString> Input(const InputRequest& request);
    std::optional<FileChoice> OpenFile(const FileRequest& request);
    std::optional<FileChoice> SaveFile(const FileRequest& request);
    std::optional<QString> ChooseFolder(const FolderRequest& request);
    std::optional<std::uint32_t> ChooseColor(const ColorRequest& request);
    std::optional<FontChoice> ChooseFont(const FontRequest& request);

protected:
    virtual MsgResult DoMessage(const MessageRequest& request) = 0;
    virtual std::optional<QString> DoInput(const InputRequest& request) = 0;
    virtual std::optional<FileChoice> DoOpenFile(const FileRequest& request) = 0;
    virtual std::optional<FileChoice> DoSaveFile(const FileRequest& request) = 0;
    virtual std::optional<QString> DoChooseFolder(const FolderRequest& request) = 0;
    virtual std::optional<std::uint32_t> DoChooseColor(const ColorRequest& request) = 0;
    virtual std::optional<FontChoice> DoChooseFont(const FontRequest& request) = 0;
    // A call answered as cancelled without showing, because the program is ending: kind as the log names it
    // ("message", "input", ...). Written to the standard error output, so that what it said is not lost.
    virtual void NotShown(const char* kind, const QString& title, const QString& text);

private:
    template <typename Answer, typename Call>
    Answer Ask(const char* kind, const QString& title, const QString& text, ModalBracket bracket, Answer cancelled,
               Call call);
    // True (after NotShown) when the call is to answer at once.
    bool AnswerAtOnce(const char* kind, const QString& title, const QString& text);
    // The requests for an end counted so far; a call that saw them change answers as cancelled.
    int EndRequests() const;

    ModalHost* host_ = nullptr;
};
