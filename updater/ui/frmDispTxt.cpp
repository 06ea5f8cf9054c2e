#include "updater/ui/frmDispTxt.h"

#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"
#include "common/FileUtil.h"
#include "common/TextUtil.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// A read-me is a short text; anything far larger is not one.
constexpr std::uintmax_t MaxTextBytes = 16 * 1024 * 1024;

} // namespace

frmDispTxt::frmDispTxt(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmDispTxt"));
    SetWindowIcons(this, QStringLiteral("DEF"), false);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->resize(81, 24);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 420);
    LayOut();
}

Status frmDispTxt::OpenTxtFile(const std::filesystem::path& file)
{
    Text1->clear();
    setWindowTitle(QString::fromStdString(file.string()));
    auto bytes = ReadWholeFile(file, MaxTextBytes);
    if (!bytes) {
        return Status::Fail(bytes.Error());
    }
    QString text;
    // A read-me comes with the package: it is shown as text, its lines and tabs kept.
    for (std::string_view line : SplitLines(bytes.Value())) {
        text += ToQString(PrintableText(line, std::string_view::npos, "\t")) + u'\n';
    }
    Text1->setPlainText(text);
    return {};
}

void frmDispTxt::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void frmDispTxt::LayOut()
{
    const int width = this->width();
    const int height = this->height();
    const int textHeight = height - Command1->height() - 32;
    if (width - 16 <= 0 || textHeight <= 0) {
        return; // too small to lay out: left as it was
    }
    Text1->setGeometry(8, 8, width - 16, textHeight);
    Command1->move((width - Command1->width()) / 2, 8 + textHeight + 8);
}
