// The Prompter of end-to-end tests, chosen by HALVERN_PROMPTER=log:FILE, and of a program that runs without a
// display (its records on the standard error output). No dialog is shown: each call appends one line to FILE and
// answers at once like a user pressing Enter: a message box with its default button, an input box with its default
// text; file, folder, colour and font dialogs are cancelled. A program whose questions must not be answered for a
// person who is not there (the updater: Yes there closes programs and changes the installation) takes, on the
// standard error output, the answer that changes nothing instead (Answers::ChangeNothing): a message box its
// CancelAnswer, an input box is cancelled.
//
// Line format (UTF-8): KIND "\t" TITLE "\t" TEXT "\n", where KIND is one of "message", "input", "open",
// "save", "folder", "color", "font", or "skipped" for a call answered as cancelled without showing because the
// program is ending (TEXT is then what the box would have said). TEXT is the message text or the prompt; for file
// dialogs the proposed file name, for the font dialog the initial font name. In TITLE and TEXT a backslash is written
// "\\", a tab
// "\t", a line feed "\n" and a carriage return "\r", so one record is always one line. `ReadPrompterLog` reads it back.
#pragma once

#include "appkit/Prompter.h"

#include <filesystem>
#include <string>
#include <vector>

struct PrompterLogRecord {
    QString Kind;
    QString Title;
    QString Text;
    bool operator==(const PrompterLogRecord&) const = default;
};

class LogPrompter : public Prompter {
public:
    explicit LogPrompter(std::filesystem::path file) : file_(std::move(file)) {}
    // How a box is answered: as Enter would (its default button), or with the answer that changes nothing.
    enum class Answers { Default, ChangeNothing };
    // Writes the records to the standard error output, flushed one by one: a program that runs where nobody can
    // answer a box (no display) tells each box there and goes on with the answer given.
    struct StandardError {};
    explicit LogPrompter(StandardError, Answers answers = Answers::Default) : toStandardError_(true), answers_(answers)
    {
    }
    // The log file; empty where the records go to the standard error output.
    const std::filesystem::path& File() const { return file_; }
    Answers AnswersTaken() const { return answers_; }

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
    void Append(const char* kind, const QString& title, const QString& text) const;
    std::filesystem::path file_;
    bool toStandardError_ = false;
    Answers answers_ = Answers::Default;
};

// Escapes a field for one log line, and back: backslash, tab, CR and LF as "\\", "\t", "\r", "\n", every other
// control character (C0, DEL, C1) as "\xHH".
QString EscapePrompterField(const QString& field);
QString UnescapePrompterField(const QString& field);
// Every record of a log file in order; an empty list when the file does not exist. A line that does not
// hold three fields is skipped.
std::vector<PrompterLogRecord> ReadPrompterLog(const std::filesystem::path& file);
