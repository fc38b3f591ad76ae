/*
 * Shows the monitoring list's rows and carries changes both ways between them and CMonitorList.
 * The model names rows by index when it inserts, removes, ticks or fills them, so the order here
 * and in the model must match; a sort therefore ends by handing the new order back. Cells are
 * filled late: a paint or a taken record asks the model for the rows in view, and the texts come
 * in through MonitorCellsChanged. Operator ticks travel the other way through itemChanged, with
 * m_ownChange marking the list's own changes.
 */
#include "client/events/CMonitorListView.h"

#include "client/core/CUIConfig.h"
#include "client/core/LangMessageBox.h"
#include "client/events/EventPaneTexts.h"
#include "client/session/CMonitorAddresses.h"
#include "platform/ui/CBeatTimer.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QEvent>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QStatusBar>

#include <memory>
#include <tuple>

using eventpane::L;
using eventpane::Q;

CMonitorListView::CMonitorListView(CMonitorList& monitors, CMonitorAddresses& addresses, QWidget* pane)
    : CXListCtrl(pane), m_monitors(monitors), m_addresses(addresses), m_pane(pane)
{
    const CUIConfig& ui = theUIConfig;
    setObjectName(QStringLiteral("MonitorList"));
    // A column that is not shown keeps its index of -1, which later code tests before it writes a
    // cell. The others close up: line is column 3 when company is shown and 2 when it is not.
    auto add = [this](int* index, int width, const QString& title, bool shown = true) {
        if (shown)
            *index = InsertColumn(GetColumnCount(), title, 0, width);
    };
    // A hidden map column is still inserted, with width 0, so that column 0 exists and the rows
    // keep their check states.
    const bool mapHidden = ui.map_hide_all != 0;
    add(&m_cols.map, mapHidden ? 0 : 40, mapHidden ? QString() : L(20018));
    add(&m_cols.vehicle, 80, L(20006));
    add(&m_cols.company, 140, L(39789), ui.show_company != 0);
    add(&m_cols.line, 100, L(80161), ui.show_line != 0);
    add(&m_cols.time, 130, L(20010));
    add(&m_cols.longitude, 80, L(20008));
    add(&m_cols.latitude, 80, L(20009));
    add(&m_cols.speed, 100, eventpane::SpeedTitle());
    add(&m_cols.address, 300, L(80071), ui.UI_ParseAddress_VEHIListOpen != 0);
    add(&m_cols.status, 1000, L(20013), ui.reallist_show_status != 0);
    add(&m_cols.obd, 1000, L(84505), ui.reallist_show_obd != 0);
    m_cols.data = InsertColumn(GetColumnCount(), QStringLiteral("Relation"), 0, 0);
    m_cols.state = InsertColumn(GetColumnCount(), QStringLiteral("Status"), 0, 0);
    SetHiddenColumns(m_cols.data, m_cols.state);
    setColumnHidden(m_cols.data, true);
    setColumnHidden(m_cols.state, true);
    // A click on a title sorts the rows (the tick boxes' column excepted)
    // and the list keeps that order as vehicles join and their figures
    // change; the model's order follows each sort, so the rows it updates
    // by their places stay its own.
    SetSortable(true);
    SetColumnSortable(m_cols.map, false);
    // Rows out of view may hold old texts, so all are written before the rows are compared.
    beforeSort = [this] { m_monitors.WriteAllCells(); };
    afterSort = [this] { Sorted(); };
    // Qt emits itemChanged for changes made by code as well as by the operator, and for text as
    // well as ticks. Only a tick in the map column made outside the list's own changes is reported
    // to the model.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != m_cols.map || m_ownChange)
            return;
        const int row = indexOfTopLevelItem(item);
        if (row >= 0)
            m_monitors.OnOperatorTicked(row, item->checkState(m_cols.map) == Qt::Checked);
    });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column != m_cols.map)
            m_monitors.OnRowClicked(indexOfTopLevelItem(item));
    });
}

// A date-time column is at least as wide as a date-time and its title in
// the font the list shows (the theme may set a larger one than the widths
// were made for); a shown position column as wide as a longitude.
void CMonitorListView::FitColumns()
{
    WidenColumnToTexts(m_cols.time, {QStringLiteral("0000-00-00 00:00:00")});
    const QStringList position = {QStringLiteral("-000.000000")};
    for (const int column : {m_cols.longitude, m_cols.latitude})
        WidenColumnToTexts(column, position, true);
}

bool CMonitorListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint)
        WriteCellsInView();
    return CXListCtrl::viewportEvent(event);
}

void CMonitorListView::MonitorRowMapTip(int index, const std::string& tip)
{
    if (QTreeWidgetItem* item = topLevelItem(index))
        item->setToolTip(m_cols.map, Q(tip));
}

void CMonitorListView::MapNoticeChanged(const std::string& text)
{
    if (auto* main = qobject_cast<QMainWindow*>(m_pane->window()))
        main->statusBar()->showMessage(Q(text));
}

bool CMonitorListView::CanAskNow()
{
    // Another box (a notice) open beside the window keeps the map as it is.
    return !IsMessageBoxOpen();
}

void CMonitorListView::SubscriptionFull()
{
    ShowLangNotice(20075, m_pane); // never waits: this may run for a pushed alarm
}

int CMonitorListView::CurrentMonitorRow()
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void CMonitorListView::SetCurrentMonitorRow(int index)
{
    setCurrentItem(topLevelItem(index));
}

void CMonitorListView::MonitorRowInserted(int index, const MonitorRow& row)
{
    QStringList cells;
    for (int i = 0; i < GetColumnCount(); ++i)
        cells << QString();
    // Only the texts known at insertion are set here; time, position, speed and the other running
    // cells start empty and arrive through MonitorCellsChanged.
    cells[m_cols.vehicle] = Q(row.cells.vehicle);
    if (m_cols.company >= 0)
        cells[m_cols.company] = Q(row.cells.company);
    if (m_cols.line >= 0)
        cells[m_cols.line] = Q(row.cells.line);
    cells[m_cols.data] = QString::number(row.deviceId);
    auto* item = new QTreeWidgetItem(cells);
    const QScopedValueRollback<bool> own(m_ownChange, true);
    // Qt draws a tick box only for a cell that has a check state, so even an unticked row needs
    // one set.
    item->setCheckState(m_cols.map, Qt::Unchecked);
    insertTopLevelItem(index, item);
}

void CMonitorListView::MonitorRowRemoved(int index)
{
    const QScopedValueRollback<bool> own(m_ownChange, true);
    DeleteItem(index);
}

void CMonitorListView::MonitorRowChecked(int index, bool checked)
{
    // Without this mark the model's own tick would come back to it as an operator's tick. The
    // rollback restores the earlier value, so nested changes stay marked.
    const QScopedValueRollback<bool> own(m_ownChange, true);
    if (QTreeWidgetItem* item = topLevelItem(index))
        item->setCheckState(m_cols.map, checked ? Qt::Checked : Qt::Unchecked);
}

void CMonitorListView::MonitorCellsChanged(int index, const MonitorRow& row, unsigned cells)
{
    const MonitorCells& texts = row.cells;
    // One cell bit can drive several columns: kPosition fills both longitude and latitude. The
    // texts are references into row, used only within this call.
    const std::tuple<unsigned, int, const std::string&> shown[] = {
        {MonitorCells::kVehicle, m_cols.vehicle, texts.vehicle},
        {MonitorCells::kTime, m_cols.time, texts.time},
        {MonitorCells::kPosition, m_cols.longitude, texts.longitude},
        {MonitorCells::kPosition, m_cols.latitude, texts.latitude},
        {MonitorCells::kSpeed, m_cols.speed, texts.speed},
        {MonitorCells::kStatus, m_cols.status, texts.status},
        {MonitorCells::kObd, m_cols.obd, texts.obd},
        {MonitorCells::kAddress, m_cols.address, texts.address}};
    for (const auto& [cell, column, text] : shown)
        if ((cells & cell) != 0 && column >= 0)
            SetItemText(index, column, Q(text));
}

IMonitorListView::Answer CMonitorListView::AskToReplaceOnMap(QObject* context,
                                                             std::function<void(bool agreed)> answered)
{
    // The answer may come during the call below or long after it, so the state is shared with the
    // callback. An answer given in place is stored and returned as Yes or No without calling
    // answered; a later one finds first set and goes to answered. Zero stands for no answer yet.
    auto state = std::make_shared<std::pair<bool, int>>(false, 0); // (returned, answer given in place)
    UiMessageBoxAsync(m_pane, L(20071), MessageButtons::OkCancel, context,
                      [state, answered = std::move(answered)](int answer) {
                          if (state->first)
                              answered(answer == IDOK);
                          else
                              state->second = answer;
                      });
    state->first = true;
    if (state->second == 0)
        return Answer::Open;
    return state->second == IDOK ? Answer::Yes : Answer::No;
}

void CMonitorListView::Sorted()
{
    std::vector<int> ids;
    // The ids are collected from top to bottom: rows showing 1003, 1001, 1002 give the model
    // exactly that order.
    for (int row = 0; row < GetItemCount(); ++row)
        ids.push_back(GetRowData(row));
    m_monitors.Reorder(ids);
}

std::pair<int, int> CMonitorListView::RowsInView() const
{
    const QRect view = viewport()->rect();
    const QModelIndex first = indexAt(view.topLeft());
    if (!first.isValid())
        return {-1, -1};
    // Both ends are inclusive. When the rows end above the bottom edge there is no index there, so
    // the last row is taken: five rows in a tall view give 0 to 4.
    const QModelIndex last = indexAt(QPoint(view.left(), view.bottom()));
    return {first.row(), last.isValid() ? last.row() : GetItemCount() - 1};
}

void CMonitorListView::WriteCellsInView()
{
    if (!isVisible() || GetItemCount() == 0)
        return;
    // While the rows are in the order of a column the records change, every
    // row shows its newest record: the list sorts them by what they show.
    const int sorted = IsSorted() ? GetSortColumn() : -1;
    // Sorted by speed, every row is written; sorted by vehicle, company or line, only those in
    // view, as for an unsorted list. A hidden company or line column is -1 and cannot match, since
    // sorted is at least 0 here.
    if (sorted >= 0 && sorted != m_cols.vehicle && sorted != m_cols.company && sorted != m_cols.line) {
        m_monitors.WriteAllCells();
        return;
    }
    const auto [first, last] = RowsInView();
    if (first >= 0)
        m_monitors.WriteCells(first, last);
}

bool CMonitorListView::TakesRunningOnFrames()
{
    return m_frames && m_frames->isActive();
}

void CMonitorListView::AddressTick()
{
    if (!isVisible() || m_cols.address < 0)
        return;
    // An empty list still ticks the addresses, with -1 for both ends.
    const auto [first, last] = GetItemCount() > 0 ? RowsInView() : std::pair<int, int>(-1, -1);
    m_addresses.Tick(first, last);
}

void CMonitorListView::SpeedSortTick()
{
    // The speeds must be in the cells before the sort compares them. The speed column is inserted
    // under any settings, so its index needs no test.
    m_monitors.WriteSortSpeeds();
    SortByColumn(m_cols.speed, FALSE);
}
