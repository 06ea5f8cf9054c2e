// A list in report view whose rows carry the keys "D1", "D2", ... (the number is the index of the row's
// element in its list), as the theater, bullseye and area windows show their lists.
#pragma once

#include <QTreeWidget>

class ReportList : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportList(QWidget* parent);
    // A row at the end with the key "D" & n.
    QTreeWidgetItem* AddRow(const QStringList& cells, int n);
    // The row with key "D" & n, or nullptr.
    QTreeWidgetItem* Row(int n) const;
    // The number after the "D" of a row's key.
    static int RowNumber(const QTreeWidgetItem* row);
    // Selects row n (nothing for a missing row) and scrolls it into view.
    void SelectRow(int n);
    int SelectedRow() const;
};
