// PreferForm, the phonebook editor: named server addresses for the connection menu. Every change is
// stored at once (settings file and connection menu); there is no separate commit.
#pragma once

#include "display/base/SettingsRecord.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <functional>

class PhonebookForm : public QDialog {
    Q_OBJECT
public:
    // store runs after every change: it writes the phonebook and rebuilds the connection menu.
    PhonebookForm(OneBasedList<PhonebookEntry>& phonebook, std::function<void()> store, QWidget* parent = nullptr);

    QListWidget* List1;
    QLabel* Label1;
    QLineEdit* Text1; // name
    QLabel* Label2;
    QLineEdit* Text2;      // address
    QPushButton* Command1; // New
    QPushButton* Command2; // Delete
    QPushButton* Command3; // Save
    QPushButton* Command4; // Close

private:
    void NewEntry();
    void DeleteEntry();
    void SaveEntry();
    void StoreAndRefresh();
    void RefreshList();
    void ShowSelected();

    OneBasedList<PhonebookEntry>& phonebook_;
    std::function<void()> store_;
};
