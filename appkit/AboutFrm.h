// The about box that both programs show with their own texts: a window without border or title bar
// with the program's title and version, its description, the maker's line, the maker's mail address as
// a link that opens a new mail, the logo and an OK button. The caller shows it modally (exec) with its
// own window as owner, inside a ModalScope.
#pragma once

#include "appkit/ProgramVersion.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;
class UrlOpener;

struct AboutTexts {
    QString Title;       // e.g. VersionCaption("Kestrav", version)
    QString Description; // lines joined by "\r\n" or "\n"
    QString MakerLine;
    QString MailAddress; // the MAIL value of "update.txt" (may be empty)
    QPixmap Logo;        // 128 x 128; a null pixmap gives the program's generated icon
};

class AboutFrm : public QDialog {
    Q_OBJECT
public:
    AboutFrm(const AboutTexts& texts, UrlOpener& opener, QWidget* owner = nullptr);

    QLabel* lblTitle;
    QLabel* lblDescription;
    QLabel* lblMaker;
    QLabel* lblEmail;
    QLabel* Image1;
    QPushButton* Command1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetMailUnderline(bool on);

    UrlOpener& opener_;
    QString mailAddress_;
};
