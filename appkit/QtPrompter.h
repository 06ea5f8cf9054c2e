// The production Prompter: real QMessageBox, QInputDialog, QFileDialog and QColorDialog, and a font
// dialog that also picks the colour.
#pragma once

#include "appkit/Prompter.h"

#include <QPointer>
#include <QWidget>

class QDialog;

class QtPrompter : public Prompter {
public:
    // The window the dialogs open over when no other window of the program is in front (nullptr: none).
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // The window a box or dialog opens over: the program's open modal dialog, else its active window,
    // else the owner set; only one that shows.
    QWidget* BoxOwner() const;
    // Runs a dialog modally: its loop holds the program's end, and a quit asked for while it is up closes it.
    int Run(QDialog& dialog) const;

protected:
    MsgResult DoMessage(const MessageRequest& request) override;
    std::optional<QString> DoInput(const InputRequest& request) override;
    std::optional<FileChoice> DoOpenFile(const FileRequest& request) override;
    std::optional<FileChoice> DoSaveFile(const FileRequest& request) override;
    std::optional<QString> DoChooseFolder(const FolderRequest& request) override;
    std::optional<std::uint32_t> DoChooseColor(const ColorRequest& request) override;
    std::optional<FontChoice> DoChooseFont(const FontRequest& request) override;

private:
    QPointer<QWidget> owner_;
};

// The classic filter "Text (*.txt)|*.txt|All (*.*)|*.*" as Qt name filters, one per pair: the
// description without a trailing "(...)" of its own, then the real patterns in parentheses
// ("Images |*.bmp;*.png" gives "Images (*.bmp *.png)"). "*.*" becomes "*" so that it also matches
// names without a dot. A trailing description without patterns is dropped.
QStringList QtNameFilters(const QString& classicFilter);
