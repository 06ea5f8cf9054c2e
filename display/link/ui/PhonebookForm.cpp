/*
 * Edits the owner's phonebook in place, through a reference, so the list must outlive the form.
 * Each button handler changes the list first and then calls StoreAndRefresh, which runs the
 * owner's store step and rebuilds the visible list from the data. List rows count from 0 and
 * phonebook entries from 1, so row 0 is entry 1 in all the handlers. Every rebuild puts the
 * selection back on the first entry.
 */
#include "display/link/ui/PhonebookForm.h"

#include "appkit/TextConvert.h"
#include "appkit/WindowIcons.h"
#include "display/base/ui/WindowUtilities.h"

#include <QGridLayout>

PhonebookForm::PhonebookForm(OneBasedList<PhonebookEntry>& phonebook, std::function<void()> store, QWidget* parent)
    : QDialog(parent), phonebook_(phonebook), store_(std::move(store))
{
    setObjectName("PreferForm");
    setWindowTitle("Phonebook");
    setFont(QFont("Verdana", 8));
    List1 = new QListWidget(this);
    List1->setObjectName("List1");
    Label1 = new QLabel("Name", this);
    Label1->setObjectName("Label1");
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Label2 = new QLabel("IP", this);
    Label2->setObjectName("Label2");
    Text2 = new QLineEdit(this);
    Text2->setObjectName("Text2");
    // The labels name their boxes (also for a screen reader).
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Command1 = new QPushButton("New", this);
    Command1->setObjectName("Command1");
    Command2 = new QPushButton("Delete", this);
    Command2->setObjectName("Command2");
    Command3 = new QPushButton("Save", this);
    Command3->setObjectName("Command3");
    Command4 = new QPushButton("Close", this);
    Command4->setObjectName("Command4");
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
    // then press one of them and change the phonebook.
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) {
        b->setAutoDefault(false);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(List1, 0, 0, 6, 1);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(Text1, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 1);
    grid->addWidget(Text2, 3, 1, 1, 2);
    grid->addWidget(Command1, 4, 1);
    grid->addWidget(Command2, 4, 2);
    grid->addWidget(Command3, 5, 1);
    grid->addWidget(Command4, 5, 2);

    // The boxes follow the selection however it changes (a click, the arrow keys), and a click on the line
    // already selected shows its entry again.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(List1, &QListWidget::itemClicked, this, [this] { ShowSelected(); });
    connect(Command1, &QPushButton::clicked, this, [this] { NewEntry(); });
    connect(Command2, &QPushButton::clicked, this, [this] { DeleteEntry(); });
    connect(Command3, &QPushButton::clicked, this, [this] { SaveEntry(); });
    connect(Command4, &QPushButton::clicked, this, [this] { close(); });

    SetWindowIcons(this, "DEF", false);
    SetFormTopMost(this);
    RefreshList();
}

void PhonebookForm::ShowSelected()
{
    const int row = List1->currentRow();
    // There may be no current row, for instance while RefreshList empties the list; the boxes then
    // keep their text.
    if (row < 0 || static_cast<std::size_t>(row) >= phonebook_.Count()) {
        return;
    }
    const PhonebookEntry& entry = phonebook_[static_cast<std::size_t>(row) + 1];
    Text1->setText(ToQString(entry.Name));
    Text2->setText(ToQString(entry.IP));
}

void PhonebookForm::NewEntry()
{
    // The new entry takes whatever the boxes hold, untrimmed and without a check for duplicates.
    // It must be read before the refresh, which overwrites both boxes.
    phonebook_.Add({FromQString(Text1->text()), FromQString(Text2->text())});
    StoreAndRefresh();
}

void PhonebookForm::DeleteEntry()
{
    const int row = List1->currentRow();
    // The sign is tested before the cast, since -1 as std::size_t would be a huge number.
    if (phonebook_.Empty() || row < 0 || static_cast<std::size_t>(row) >= phonebook_.Count()) {
        return;
    }
    phonebook_.RemoveAt(static_cast<std::size_t>(row) + 1);
    StoreAndRefresh();
}

void PhonebookForm::SaveEntry()
{
    const int row = List1->currentRow();
    if (row >= 0 && static_cast<std::size_t>(row) < phonebook_.Count()) {
        // Both fields are replaced together: with row 2 selected, entry 3 gets the name and the
        // address from the boxes.
        phonebook_[static_cast<std::size_t>(row) + 1] = {FromQString(Text1->text()), FromQString(Text2->text())};
    }
    StoreAndRefresh();
}

void PhonebookForm::StoreAndRefresh()
{
    if (store_) {
        store_();
    }
    RefreshList();
}

void PhonebookForm::RefreshList()
{
    List1->clear();
    for (const PhonebookEntry& entry : phonebook_) {
        List1->addItem(ToQString(entry.Name));
    }
    if (phonebook_.Empty()) {
        List1->setCurrentRow(-1);
        Text1->clear();
        Text2->clear();
    } else {
        // Selecting a row may already fill the boxes through currentRowChanged; the direct call
        // fills them even when that signal does not come.
        List1->setCurrentRow(0);
        ShowSelected();
    }
}
