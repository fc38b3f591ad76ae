// The header of the report list (CXListCtrl): the column the rows are
// sorted by and its direction, and the columns' widths an owner stores and
// sets again.
//
// User-interface thread only.
#pragma once

#include <QHeaderView>

#include <vector>

class CSortHeaderCtrl : public QHeaderView {
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    // The item count followed by each item's width.
    std::vector<int> SaveWidths() const;
    // Sets the widths when the stored count equals the current count;
    // false (and nothing changed) otherwise.
    bool LoadWidths(const std::vector<int>& stored);
};
