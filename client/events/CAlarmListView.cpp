#include "client/events/CAlarmListView.h"

#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/events/EventPaneTexts.h"
#include "client/session/CMonitorList.h"
#include "client/session/EventRowTexts.h"

#include <QScrollBar>

#include <utility>

using eventpane::L;
using eventpane::Q;

namespace {

// The state text of the hidden column.
const char* const kStateWarning = "Warning";

} // namespace

CAlarmListView::CAlarmListView(CAlarmList& alarms, CMonitorList& monitors, QWidget* parent)
    : CXListCtrlEx(parent), m_alarms(alarms), m_monitors(monitors)
{
    const CUIConfig& ui = theUIConfig;
    setObjectName(QStringLiteral("AlarmList"));
    auto add = [this](int* index, int width, const QString& title, bool shown = true) {
        if (shown)
            *index = InsertColumn(GetColumnCount(), title, 0, width);
    };
    add(&m_cols.number, 80, L(39649));
    add(&m_cols.vehicle, 80, L(20006));
    add(&m_cols.company, 140, L(39789), ui.show_company != 0);
    add(&m_cols.line, 100, L(80161), ui.show_line != 0);
    add(&m_cols.time, 130, L(20001));
    add(&m_cols.type, 160, L(20002));
    for (const std::string& title : AlarmTypeTitles())
        m_typeTitles << Q(title);
    add(&m_cols.description, 200, L(20004));
    add(&m_cols.longitude, 76, L(20008));
    add(&m_cols.latitude, 70, L(20009));
    add(&m_cols.speed, 100, eventpane::SpeedTitle(), ui.alarmlist_show_speed != 0);
    add(&m_cols.address, 300, L(80071), ui.UI_ParseAddress_RealAlarmListOpen != 0);
    add(&m_cols.status, 1000, L(20013), ui.alarmlist_show_status != 0);
    add(&m_cols.obd, 1000, L(84505), ui.alarmlist_show_obd != 0);
    m_cols.data = InsertColumn(GetColumnCount(), QStringLiteral("Relation"), 0, 0);
    m_cols.state = InsertColumn(GetColumnCount(), QStringLiteral("Status"), 0, 0);
    SetHiddenColumns(m_cols.data, m_cols.state);
    setColumnHidden(m_cols.data, true);
    setColumnHidden(m_cols.state, true);
    SetRowColors(static_cast<COLORREF>(ui.alarmlist_alarm_text_color),
                 static_cast<COLORREF>(ui.alarmlist_alarm_text_color),
                 static_cast<COLORREF>(ui.alarmlist_confirm_text_color));
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnRowDoubleClicked(indexOfTopLevelItem(item)); });
}

// A date-time column is at least as wide as a date-time and its title in
// the font the list shows (the theme may set a larger one than the widths
// were made for); a shown position column as wide as a longitude; the type
// column as wide as the widest title an alarm row shows.
void CAlarmListView::FitColumns()
{
    WidenColumnToTexts(m_cols.time, {QStringLiteral("0000-00-00 00:00:00")});
    const QStringList position = {QStringLiteral("-000.000000")};
    for (const int column : {m_cols.longitude, m_cols.latitude})
        WidenColumnToTexts(column, position, true);
    WidenColumnToTexts(m_cols.type, m_typeTitles);
}

void CAlarmListView::AlarmRowsChanging(const _IDNAlarmInfo* adding)
{
    if (adding) {
        m_viewKept.emplace(this); // restores the view last
        if (alarmArriving)
            alarmArriving(*adding);
    }
    m_selectionKept.emplace(this);
}

void CAlarmListView::AlarmRowsChanged(bool cleared)
{
    m_selectionKept.reset();
    m_viewKept.reset();
    if (cleared && pendingChanged)
        pendingChanged();
}

void CAlarmListView::AlarmPendingChanged()
{
    if (pendingChanged)
        pendingChanged();
}

void CAlarmListView::AlarmRowInserted(int key, int number, int deviceId, const AlarmRowTexts& texts)
{
    QStringList cells;
    for (int i = 0; i < GetColumnCount(); ++i)
        cells << QString();
    const std::pair<int, QString> shown[] = {{m_cols.number, QString::number(number)},
                                             {m_cols.vehicle, Q(texts.vehicle)},
                                             {m_cols.company, Q(texts.company)},
                                             {m_cols.line, Q(texts.line)},
                                             {m_cols.time, Q(texts.time)},
                                             {m_cols.type, Q(texts.type)},
                                             {m_cols.description, Q(texts.description)},
                                             {texts.hasPosition ? m_cols.longitude : -1, Q(texts.longitude)},
                                             {texts.hasPosition ? m_cols.latitude : -1, Q(texts.latitude)},
                                             {m_cols.speed, Q(texts.speed)},
                                             {m_cols.status, Q(texts.status)},
                                             {m_cols.obd, Q(texts.obd)},
                                             {m_cols.data, QString::number(key)},
                                             {m_cols.state, QLatin1String(kStateWarning)}};
    for (const auto& [column, text] : shown)
        if (column >= 0)
            cells[column] = text;
    auto* item = new QTreeWidgetItem(cells);
    item->setData(0, Qt::UserRole, deviceId);
    item->setData(0, kKeyRole, key);
    insertTopLevelItem(0, item);
    SetRowWarning(0, TRUE);
}

void CAlarmListView::AlarmRowRemoved(int index)
{
    DeleteItem(index);
}

void CAlarmListView::AlarmRowAddress(int index, const std::string& address)
{
    SetItemText(index, m_cols.address, Q(address));
}

void CAlarmListView::AlarmRowConfirmed(int index)
{
    SetRowConfirmed(index);
    SetRowData(index, 0);
}

void CAlarmListView::AlarmAckFailed(int errorCode)
{
    if (_tagEventInfo* line = EventInfoPool().GetObj()) {
        GetLocalTime(&line->time);
        line->kind = 104;
        line->text = GetLangText(35060) + GetErrorCodeText(errorCode);
        line->warning = 1;
        if (systemEvent)
            systemEvent(line);
        else
            EventInfoPool().PutObj(line);
    }
}

CAlarmListView::SelectionKeeper::SelectionKeeper(CAlarmListView* list) : list(list), outer(list->m_ownSelection)
{
    list->m_ownSelection = true;
}

CAlarmListView::SelectionKeeper::~SelectionKeeper()
{
    list->m_ownSelection = outer;
    if (!outer)
        list->KeepChosenAlarm();
}

// The rows the operator reads stay in place while alarms arrive: a list
// scrolled away from the newest rows, or showing the chosen alarm, gets the
// new rows above its view (the scroll bar grows); a list at its top that
// shows no chosen alarm shows each new row at the top.
CAlarmListView::ViewKeeper::ViewKeeper(CAlarmListView* list) : list(list)
{
    // A list at its top without a chosen alarm holds nothing: known without
    // laying out the rows added since the last look (a layout never moves
    // the scroll bar from 0).
    bool hold = list->verticalScrollBar()->value() > 0;
    const int chosen = list->ChosenRow();
    if (!hold && chosen < 0)
        return;
    top = list->itemAt(QPoint(0, 0));
    if (!top)
        return;
    if (!hold && chosen >= 0) {
        const QRect rect = list->visualItemRect(list->topLevelItem(chosen));
        hold = rect.isValid() && rect.intersects(list->viewport()->rect());
    }
    if (!hold) {
        top = nullptr;
        return;
    }
    offset = list->visualItemRect(top).top();
}

CAlarmListView::ViewKeeper::~ViewKeeper()
{
    if (!top)
        return;
    if (list->indexOfTopLevelItem(top) >= 0)
        list->scrollToItem(top, QAbstractItemView::PositionAtTop);
    if (list->indexOfTopLevelItem(top) < 0 || list->itemAt(QPoint(0, 0)) != top) {
        // The rows shown reached the end of the list and leave it: the list
        // follows the newest rows again.
        if (list->topLevelItemCount() > 0)
            list->scrollToItem(list->topLevelItem(0), QAbstractItemView::PositionAtTop);
        return;
    }
    if (list->verticalScrollMode() == QAbstractItemView::ScrollPerPixel && offset < 0) {
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->value() - offset);
    }
}

void CAlarmListView::OnSelectionChanged()
{
    if (m_ownSelection)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    m_chosenKey = selected.isEmpty() ? 0 : selected.front()->data(0, kKeyRole).toInt();
}

// Rows that arrive, are acknowledged or leave move the rows around: the
// selection goes back to the chosen alarm, or to none once it has left.
void CAlarmListView::KeepChosenAlarm()
{
    const int row = ChosenRow();
    m_ownSelection = true;
    if (row < 0) {
        m_chosenKey = 0;
        if (!selectedItems().isEmpty() || currentItem())
            setCurrentItem(nullptr);
        clearSelection();
    } else {
        QTreeWidgetItem* item = topLevelItem(row);
        if (currentItem() != item || !item->isSelected() || selectedItems().size() != 1)
            setCurrentItem(item);
    }
    m_ownSelection = false;
}

void CAlarmListView::OnRowDoubleClicked(int row)
{
    // The row keeps its device's id; the device may have gone since.
    if (row >= 0 && row < GetItemCount())
        m_monitors.ShowAlarmVehicle(topLevelItem(row)->data(0, Qt::UserRole).toInt());
}
