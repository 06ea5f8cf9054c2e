// The text viewer that a README command of an update shows, modally: the file's lines in a scrolling
// text box, its full path as the caption, and a "Close" button.
#pragma once

#include "common/Result.h"

#include <QDialog>

#include <filesystem>

class QPlainTextEdit;
class QPushButton;

class frmDispTxt : public QDialog {
    Q_OBJECT
public:
    explicit frmDispTxt(QWidget* owner = nullptr);

    // Shows the text file: clears the text, sets the caption to the file's path and puts every line of
    // the file into the text box. A file that cannot be read is an error for the caller.
    Status OpenTxtFile(const std::filesystem::path& file);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    QPlainTextEdit* Text1;
    QPushButton* Command1;
};
