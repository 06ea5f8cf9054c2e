#include "appkit/QtPrompter.h"

#include "appkit/QtColor.h"
#include "appkit/WindowPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <array>

namespace {

QMessageBox::StandardButton ToStandard(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Abort:
        return QMessageBox::Abort;
    case MsgResult::Retry:
        return QMessageBox::Retry;
    case MsgResult::Ignore:
        return QMessageBox::Ignore;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box stays above every window of its program, also above those that stay on top of all others.
void KeepAbove(QWidget& box)
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &box && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
    }
}

// A message box that stays within the free area of its screen. Qt makes a box as tall as its whole text,
// also where that is taller than the screen and the buttons would be out of reach: then the text shows in a
// scrolling area in its place, and the box takes the screen's height, its frame included. The box holds the
// whole text still (text(), the label), every line of it can be scrolled to, and the keys work as before.
// Qt sizes the box for its text as it shows it, at a change of style or font and at every new layout; the
// fit follows.
class ScreenMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (Fit()) {
            // Placed over its owner for the fitted size, as the show placed it for the whole text.
            adjustPosition(parentWidget());
            setAttribute(Qt::WA_Moved, false);
        }
    }

    bool event(QEvent* event) override
    {
        // Qt sizes the box for its text again at every new layout; the text shows in parts now, at the fitted
        // size.
        if (event->type() == QEvent::LayoutRequest && scroll_ != nullptr) {
            return QDialog::event(event);
        }
        return QMessageBox::event(event);
    }

    void changeEvent(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (scroll_ == nullptr ||
            (type != QEvent::StyleChange && type != QEvent::FontChange && type != QEvent::ApplicationFontChange)) {
            QMessageBox::changeEvent(event);
            return;
        }
        // The text goes back where the box lays it out, the box is sized for the whole text again, then fitted.
        Unfit();
        QMessageBox::changeEvent(event);
        setText(text());
        Fit();
    }

private:
    // Puts the text into a scrolling area where the box is taller than its screen leaves room for; true then.
    bool Fit()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QScreen* on = QGuiApplication::screenAt(geometry().center());
        if (on == nullptr) {
            on = screen();
        }
        if (label == nullptr || on == nullptr || layout() == nullptr || scroll_ != nullptr) {
            return false;
        }
        const int room = on->availableGeometry().height() - FrameRoom(*this).height();
        if (height() <= room) {
            return false;
        }
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        delete layout()->replaceWidget(label, scroll);
        scroll->setWidget(label);
        scroll->show();
        scroll_ = scroll;
        // As wide as before and the scroll bar, so that the text keeps its lines.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar());
        setFixedSize(width() + bar, room);
        return true;
    }

    void Unfit()
    {
        QWidget* label = scroll_->takeWidget();
        delete layout()->replaceWidget(scroll_, label);
        delete scroll_.data();
        label->show();
    }

    QPointer<QScrollArea> scroll_;
};

std::optional<FileChoice> RunFileDialog(const QtPrompter& prompter, const FileRequest& request, bool save)
{
    QFileDialog dialog(prompter.BoxOwner(), request.Title);
    KeepAbove(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !request.OverwritePrompt) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = std::clamp(request.FilterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.InitialFolder.isEmpty()) {
        dialog.setDirectory(request.InitialFolder);
    }
    if (!request.FileName.isEmpty()) {
        dialog.selectFile(request.FileName);
    }
    if (prompter.Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    FileChoice choice;
    choice.Path = dialog.selectedFiles().front();
    choice.FilterIndex = std::max(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    return choice;
}

// The sixteen colours that the classic font dialog offers.
constexpr std::array<std::pair<const char*, std::uint32_t>, 16> FontColors = {{
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
}};

QIcon Swatch(std::uint32_t rgb)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(ToQColor(rgb));
    return QIcon(pixmap);
}

// The sizes the font dialog keeps, in points.
constexpr int SmallestFontPt = 8;
constexpr int LargestFontPt = 72;

// The list of sizes inside Qt's font dialog: the list whose rows are all whole numbers.
QStringListModel* SizeList(QFontDialog& dialog, QListView** view)
{
    for (QListView* list : dialog.findChildren<QListView*>()) {
        auto* model = qobject_cast<QStringListModel*>(list->model());
        if (model == nullptr || model->rowCount() == 0) {
            continue;
        }
        const QStringList rows = model->stringList();
        if (std::all_of(rows.begin(), rows.end(), [](const QString& row) {
                bool number = false;
                row.toInt(&number);
                return number;
            })) {
            *view = list;
            return model;
        }
    }
    return nullptr;
}

// Qt's font dialog with a colour list under it, as one dialog. It offers only the sizes it keeps, and
// what the user leaves as it was shown is given back as it was stored: a face that this system lacks
// shows as its substitute, but a plain OK keeps the stored face, size and style.
class FontColorDialog : public QDialog {
public:
    FontColorDialog(const FontChoice& initial, QWidget* owner) : QDialog(owner), initial_(initial)
    {
        setWindowTitle(QStringLiteral("Font"));
        auto* layout = new QVBoxLayout(this);
        fonts_ = new QFontDialog(this);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        QFont font(initial.Name);
        font.setPointSizeF(std::clamp(static_cast<double>(initial.SizePt), 8.0, 72.0));
        font.setBold(initial.Bold);
        font.setItalic(initial.Italic);
        font.setStrikeOut(initial.Strikethru);
        font.setUnderline(initial.Underline);
        connect(fonts_, &QFontDialog::currentFontChanged, this, [this] { KeepSizesInRange(); });
        fonts_->setCurrentFont(font);
        KeepSizesInRange();
        for (QLineEdit* edit : fonts_->findChildren<QLineEdit*>()) {
            if (qobject_cast<const QDoubleValidator*>(edit->validator()) != nullptr ||
                qobject_cast<const QIntValidator*>(edit->validator()) != nullptr) {
                edit->setValidator(new QIntValidator(SmallestFontPt, LargestFontPt, edit));
            }
        }
        shown_ = fonts_->currentFont();
        layout->addWidget(fonts_);

        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Color:"), this));
        colors_ = new QComboBox(this);
        colors_->setObjectName(QStringLiteral("cmbColor"));
        for (const auto& [name, rgb] : FontColors) {
            colors_->addItem(Swatch(rgb), QString::fromLatin1(name), QVariant::fromValue<uint>(rgb));
        }
        int index = colors_->findData(QVariant::fromValue<uint>(initial.Color));
        if (index < 0) {
            colors_->addItem(Swatch(initial.Color), QStringLiteral("Custom"), QVariant::fromValue<uint>(initial.Color));
            index = colors_->count() - 1;
        }
        colors_->setCurrentIndex(index);
        row->addWidget(colors_, 1);
        layout->addLayout(row);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    FontChoice Choice() const
    {
        const QFont font = fonts_->currentFont();
        FontChoice choice = initial_;
        if (font.family() != shown_.family()) {
            choice.Name = font.family();
        }
        if (font.pointSizeF() != shown_.pointSizeF()) {
            choice.SizePt = static_cast<float>(std::clamp(font.pointSizeF(), 8.0, 72.0));
        }
        const auto changed = [&](bool now, bool shown, bool& stored) {
            if (now != shown) {
                stored = now;
            }
        };
        changed(font.weight() == QFont::Bold, shown_.weight() == QFont::Bold, choice.Bold);
        changed(font.italic(), shown_.italic(), choice.Italic);
        changed(font.strikeOut(), shown_.strikeOut(), choice.Strikethru);
        changed(font.underline(), shown_.underline(), choice.Underline);
        choice.Color = colors_->currentData().toUInt();
        return choice;
    }

private:
    // The size list, refilled by Qt for each face and style, loses the sizes outside 8 to 72 points.
    void KeepSizesInRange()
    {
        QListView* view = nullptr;
        QStringListModel* model = SizeList(*fonts_, &view);
        if (model == nullptr) {
            return;
        }
        const QStringList rows = model->stringList();
        QStringList kept;
        for (const QString& row : rows) {
            const int size = row.toInt();
            if (size >= SmallestFontPt && size <= LargestFontPt) {
                kept << row;
            }
        }
        if (kept.size() == rows.size()) {
            return;
        }
        const QString current = view->currentIndex().data().toString();
        const QSignalBlocker quiet(view->selectionModel());
        model->setStringList(kept);
        if (const qsizetype row = kept.indexOf(current); row >= 0) {
            view->setCurrentIndex(model->index(static_cast<int>(row)));
        }
    }

    FontChoice initial_;
    QFont shown_;
    QFontDialog* fonts_;
    QComboBox* colors_;
};

} // namespace

QStringList QtNameFilters(const QString& classicFilter)
{
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = classicFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        description = description.trimmed();
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty()) {
            continue;
        }
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

QWidget* QtPrompter::BoxOwner() const
{
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(), owner_.data()}) {
        if (w != nullptr && w->isVisible()) {
            return w->window();
        }
    }
    return nullptr;
}

int QtPrompter::Run(QDialog& dialog) const
{
    // A quit asked for while the dialog is up closes it as cancelled.
    const ApplicationEnd::Hold box = End() != nullptr ? End()->HoldLoop(&dialog) : ApplicationEnd::Hold();
    return dialog.exec();
}

MsgResult QtPrompter::DoMessage(const MessageRequest& request)
{
    ScreenMessageBox box(ToQtIcon(request.Icon), request.Title, request.Text, QMessageBox::NoButton, BoxOwner());
    KeepAbove(box);
    const auto results = ButtonsOf(request.Buttons);
    for (const MsgResult result : results) {
        box.addButton(ToStandard(result));
    }
    box.setDefaultButton(ToStandard(DefaultAnswer(request.Buttons, request.DefaultButton)));
    if (results.contains(MsgResult::Cancel)) {
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (results.size() == 1) {
        box.setEscapeButton(QMessageBox::Ok);
    }
    Run(box);
    if (QAbstractButton* clicked = box.clickedButton()) {
        const QMessageBox::StandardButton chosen = box.standardButton(clicked);
        for (const MsgResult result : results) {
            if (chosen == ToStandard(result)) {
                return result;
            }
        }
    }
    // Closed without a button (the program quits while the box is up): the answer that changes nothing.
    return CancelAnswer(request.Buttons);
}

std::optional<QString> QtPrompter::DoInput(const InputRequest& request)
{
    QInputDialog dialog(BoxOwner());
    KeepAbove(dialog);
    dialog.setWindowTitle(request.Title);
    dialog.setLabelText(request.Prompt);
    dialog.setTextValue(request.Default);
    if (Run(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

std::optional<FileChoice> QtPrompter::DoOpenFile(const FileRequest& request)
{
    return RunFileDialog(*this, request, false);
}

std::optional<FileChoice> QtPrompter::DoSaveFile(const FileRequest& request)
{
    return RunFileDialog(*this, request, true);
}

std::optional<QString> QtPrompter::DoChooseFolder(const FolderRequest& request)
{
    QFileDialog dialog(BoxOwner(), request.Prompt, request.InitialFolder);
    KeepAbove(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

std::optional<std::uint32_t> QtPrompter::DoChooseColor(const ColorRequest& request)
{
    QColorDialog dialog(ToQColor(request.Initial), BoxOwner());
    KeepAbove(dialog);
    if (!request.Title.isEmpty()) {
        dialog.setWindowTitle(request.Title);
    }
    if (Run(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid()) {
        return std::nullopt;
    }
    return FromQColor(dialog.selectedColor());
}

std::optional<FontChoice> QtPrompter::DoChooseFont(const FontRequest& request)
{
    FontColorDialog dialog(request.Initial, BoxOwner());
    KeepAbove(dialog);
    if (Run(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Choice();
}
