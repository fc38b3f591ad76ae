/*
 * Turns incoming message records into rows and keeps their number bounded. Add looks up the
 * record's vehicle, lets CAlarmList decide whether the record is listed, trims when the limit is
 * reached, then inserts the new row on top. A running arrival number stored in the row tells the
 * trim which rows are older.
 */
#include "client/events/CMessageList.h"

#include "client/core/CUIConfig.h"
#include "client/events/EventPaneTexts.h"
#include "client/model/CVMgrDevice.h"
#include "client/session/CAlarmList.h"
#include "client/session/EventRowTexts.h"

#include <algorithm>
#include <utility>
#include <vector>

using eventpane::L;
using eventpane::Q;

CMessageList::CMessageList(const CClientModel& model, QWidget* parent) : CXListCtrl(parent), m_model(model)
{
    setObjectName(QStringLiteral("MessageList"));
    // Messages are never rewritten, and the trim keeps the newest half by
    // their arrival wherever the rows are: the list sorts on a title's
    // click and keeps that order as messages come.
    SetSortable(true);
    const int titles[] = {20006, 20015, 80240, 80241, 80242, 80243, 80244, 80252};
    for (int i = 0; i < 8; ++i)
        InsertColumn(i, L(titles[i]), 0, i == 1 ? 130 : 120);
    const int data = InsertColumn(GetColumnCount(), QStringLiteral("Relation"), 0, 0);
    const int state = InsertColumn(GetColumnCount(), QStringLiteral("Status"), 0, 0);
    SetHiddenColumns(data, state);
    setColumnHidden(data, true);
    setColumnHidden(state, true);
}

void CMessageList::FitColumns()
{
    WidenColumnToTexts(1, {QStringLiteral("0000-00-00 00:00:00")});
}

void CMessageList::Add(const _IDNAlarmInfo* record)
{
    if (!record)
        return;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(record->idNo, 32);
    // An unknown vehicle or a refused record returns before the trim, so it costs no listed row.
    if (!device || !CAlarmList::TakeMessage(*device, *record))
        return;
    const int limit = theUIConfig.UI_JiaXiao_BListInfoCount;
    // A limit of zero or less turns the trim off. With a limit of 100 and 100 rows, 50 stay and
    // the new row makes 51; a limit of 1 halves to 0, so no old row stays.
    if (limit > 0 && GetItemCount() >= limit) {
        // The newest half stays, wherever a sort put the rows.
        std::vector<std::pair<qulonglong, QTreeWidgetItem*>> rows;
        // The items are gathered before the first delete, because deleting one takes it out of the
        // tree and shifts the rows below.
        for (int row = 0; row < GetItemCount(); ++row) {
            QTreeWidgetItem* item = topLevelItem(row);
            rows.emplace_back(item->data(0, kArrivalRole).toULongLong(), item);
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t row = static_cast<size_t>(limit / 2); row < rows.size(); ++row)
            delete rows[row].second;
    }
    const MessageRowTexts texts = MakeMessageRowTexts(*record, device->GetName());
    QStringList cells;
    for (const std::string& text : texts.cells)
        cells << Q(text);
    cells << QString() << QString();
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, kArrivalRole, ++m_arrivals);
    insertTopLevelItem(0, item);
}
