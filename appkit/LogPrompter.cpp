/*
 * Answers prompts without showing anything and leaves one text record for each. Each Do method
 * passes its fields to Append first, then takes its answer from the request and the chosen Answers
 * alone. Append escapes title and text, so that tabs and line feeds stay free as separators, and
 * ReadPrompterLog splits on those separators before it unescapes. A change to the escaping
 * therefore has to be made in both directions together.
 */
#include "appkit/LogPrompter.h"

#include <QFile>

#include <cstdio>

QString EscapePrompterField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            // Every other control character (C0, DEL, C1) as "\xHH": a box written to the error output cannot act
            // on the terminal with what a site or a file put into it.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
                // Two digits suffice because these codes end at 0x9F, and the fixed width tells
                // the reader where the code stops: ESC becomes \x1B, BEL \x07. toUpper covers the
                // digits only; the x must stay lower case to be recognised on the way back.
                out += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Goes through the field once from left to right. Replacing one escape after another would misread
// an escaped backslash followed by a t, which has to come back as those two characters and not as
// a tab.
QString UnescapePrompterField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        // A backslash that ends the field has no partner and is kept, which also keeps field[++i]
        // below in range.
        if (c != u'\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar next = field[++i];
        switch (next.unicode()) {
        case u't':
            out += u'\t';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'x': {
            bool ok = false;
            const ushort code = field.mid(i + 1, 2).toUShort(&ok, 16);
            // i stands on the x, so i + 2 is the second digit and must lie inside the field, since
            // mid would also return a single digit. After a failed parse only the x is kept, and
            // the characters behind it are read as ordinary text.
            if (ok && i + 2 < field.size()) {
                out += QChar(code);
                i += 2;
            } else {
                out += next;
            }
            break;
        }
        default:
            out += next; // "\\" and anything unknown: the character itself
        }
    }
    return out;
}

std::vector<PrompterLogRecord> ReadPrompterLog(const std::filesystem::path& file)
{
    std::vector<PrompterLogRecord> records;
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        return records;
    }
    const QString all = QString::fromUtf8(in.readAll());
    for (const QString& line : all.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 3) {
            continue;
        }
        records.push_back({fields[0], UnescapePrompterField(fields[1]), UnescapePrompterField(fields[2])});
    }
    return records;
}

void LogPrompter::Append(const char* kind, const QString& title, const QString& text) const
{
    // kind is written unescaped and read back the same way, so it must hold no tab or line feed.
    const QString line =
        QString::fromLatin1(kind) + u'\t' + EscapePrompterField(title) + u'\t' + EscapePrompterField(text) + u'\n';
    const QByteArray bytes = line.toUtf8();
    if (toStandardError_) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        return;
    }
    // Opened for each record, so that every box is on disk even if the program is killed afterwards.
    QFile out(QString::fromStdString(file_.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "prompter log: cannot open %s\n", file_.string().c_str());
        return;
    }
    // QFile buffers what it is given, so a full disk may show only at the flush. A failure is
    // reported but does not change the answer the caller gets.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        std::fprintf(stderr, "prompter log: cannot write %s\n", file_.string().c_str());
    }
}

void LogPrompter::NotShown(const char* kind, const QString& title, const QString& text)
{
    // Where the records go to the standard error output, the record alone says it there.
    if (!toStandardError_) {
        Prompter::NotShown(kind, title, text);
    }
    Append("skipped", title, text);
}

MsgResult LogPrompter::DoMessage(const MessageRequest& request)
{
    Append("message", request.Title, request.Text);
    // For Yes, No, Cancel with default button 2, the first gives Cancel and the second No.
    return answers_ == Answers::ChangeNothing ? CancelAnswer(request.Buttons)
                                              : DefaultAnswer(request.Buttons, request.DefaultButton);
}

std::optional<QString> LogPrompter::DoInput(const InputRequest& request)
{
    Append("input", request.Title, request.Prompt);
    if (answers_ == Answers::ChangeNothing) {
        return std::nullopt;
    }
    return request.Default;
}

std::optional<FileChoice> LogPrompter::DoOpenFile(const FileRequest& request)
{
    Append("open", request.Title, request.FileName);
    return std::nullopt;
}

std::optional<FileChoice> LogPrompter::DoSaveFile(const FileRequest& request)
{
    Append("save", request.Title, request.FileName);
    return std::nullopt;
}

std::optional<QString> LogPrompter::DoChooseFolder(const FolderRequest& request)
{
    // A folder request has no title, but the empty field is still written, because a record with
    // fewer than three fields would be skipped on reading.
    Append("folder", QString(), request.Prompt);
    return std::nullopt;
}

std::optional<std::uint32_t> LogPrompter::DoChooseColor(const ColorRequest& request)
{
    Append("color", request.Title, QString());
    return std::nullopt;
}

std::optional<FontChoice> LogPrompter::DoChooseFont(const FontRequest& request)
{
    Append("font", QString(), request.Initial.Name);
    return std::nullopt;
}
