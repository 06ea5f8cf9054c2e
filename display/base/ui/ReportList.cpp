/*
 * Ties each row to a number through a text key in its first column's user data, so that lookup and
 * selection go by number wherever the row stands.
 */
#include "display/base/ui/ReportList.h"

ReportList::ReportList(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("ListView1");
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
}

QTreeWidgetItem* ReportList::AddRow(const QStringList& cells, int n)
{
    auto* row = new QTreeWidgetItem(this, cells);
    row->setData(0, Qt::UserRole, QString("D%1").arg(n));
    return row;
}

QTreeWidgetItem* ReportList::Row(int n) const
{
    const QString key = QString("D%1").arg(n);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Scans from the top, so the first row wins if two carry the same number.
        if (topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
            return topLevelItem(i);
        }
    }
    return nullptr;
}

int ReportList::RowNumber(const QTreeWidgetItem* row)
{
    // Dropping the first character turns "D12" into 12; no row gives 0, as an empty selection does
    // in SelectedRow.
    return row != nullptr ? row->data(0, Qt::UserRole).toString().mid(1).toInt() : 0;
}

void ReportList::SelectRow(int n)
{
    // Cleared first, so a number without a row leaves nothing selected.
    clearSelection();
    if (QTreeWidgetItem* row = Row(n)) {
        setCurrentItem(row);
        row->setSelected(true);
        scrollToItem(row);
    }
}

int ReportList::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? 0 : RowNumber(selected.front());
}
