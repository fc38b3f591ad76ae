// The rows of the record search panel's lists: each row keeps its record
// (a found file or a download) in its first column's data, owned by the
// list's keeper; and the name of a device's channel as the rows show it.
// User-interface thread only.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

class IFormatLookup;

// The data role that holds a row's record.
constexpr int kRecRowDataRole = Qt::UserRole + 1;

// The record of a row; null past the end.
template <class T>
T* RecRowData(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? reinterpret_cast<T*>(item->data(0, kRecRowDataRole).value<quintptr>()) : nullptr;
}

// The selected rows, in order.
std::vector<int> RecSelectedRows(const QTreeWidget* list);

// The name of a device's channel (0-based), "channel N" when it has none;
// empty for an unknown device (devices looked up in lookup).
std::string RecChannelName(const IFormatLookup& lookup, const std::string& idNo, int index);
