/*
 * Lists event lines whose memory comes from a pool. The row stores the line's address, and Clear
 * reads it back to return the line before the rows are deleted. Add calls Clear when the list is
 * full, and the destructor calls it so that remaining lines are returned too.
 */
#include "client/events/CSystemEventList.h"

#include "client/core/CObjPool.h"
#include "client/events/EventPaneTexts.h"
#include "client/session/EventRowTexts.h"

using eventpane::L;
using eventpane::Q;

CSystemEventList::CSystemEventList(QWidget* parent) : CXListCtrl(parent)
{
    setObjectName(QStringLiteral("EventList"));
    InsertColumn(0, L(20015), 0, 120);
    InsertColumn(1, L(20017), 0, 120);
    const int data = InsertColumn(GetColumnCount(), QStringLiteral("Relation"), 0, 0);
    const int state = InsertColumn(GetColumnCount(), QStringLiteral("Status"), 0, 0);
    SetHiddenColumns(data, state);
    setColumnHidden(data, true);
    setColumnHidden(state, true);
}

CSystemEventList::~CSystemEventList()
{
    Clear();
}

void CSystemEventList::FitColumns()
{
    WidenColumnToTexts(0, {QStringLiteral("0000-00-00 00:00:00")});
}

void CSystemEventList::Add(_tagEventInfo* line)
{
    if (!line)
        return;
    // The 121st line finds 120 rows, empties the list and becomes its only row. A null line has
    // already returned and clears nothing.
    if (GetItemCount() >= kMaxLines)
        Clear();
    // The row keeps its line's place in the pane's table of lines.
    QStringList cells{Q(EventLineTimeText(*line)), Q(line->text), QString(), QString()};
    auto* item = new QTreeWidgetItem(cells);
    // Clear must read this value with the same role and type.
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(line)));
    insertTopLevelItem(0, item);
    // Row data and warning are set by row number, so the item must already stand at row 0.
    SetRowData(0, 1);
    if (line->warning != 0)
        SetRowWarning(0, TRUE);
}

void CSystemEventList::Clear()
{
    for (int row = 0; row < GetItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        auto* line = reinterpret_cast<_tagEventInfo*>(item->data(0, Qt::UserRole).value<quintptr>());
        EventInfoPool().PutObj(line);
    }
    DeleteAllItems();
}
