/*
 * Turns a header's column widths into one flat list of integers and applies such a list again
 * after checking it against the present columns.
 */
#include "client/controls/CSortHeaderCtrl.h"

#include <algorithm>

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

std::vector<int> CSortHeaderCtrl::SaveWidths() const
{
    // The braces make one element holding the count; parentheses would make that many zeros.
    std::vector<int> stored{count()};
    for (int i = 0; i < count(); ++i)
        stored.push_back(sectionSize(i));
    return stored;
}

bool CSortHeaderCtrl::LoadWidths(const std::vector<int>& stored)
{
    if (stored.empty() || stored[0] != count() || static_cast<int>(stored.size()) != count() + 1)
        return false;
    for (int i = 0; i < count(); ++i)
        resizeSection(i, std::max(stored[i + 1], 0));
    return true;
}
