/*
 * Lists a track's points as rows while the query is still delivering them. A point goes from the
 * query thread into m_pending, is moved in whole batches to m_backlog, and FormatPoint then either
 * drops it by the band or gives it a row and a place in m_points. The row's data is its index
 * there, which links later address answers and double clicks back to the point. Answers return as
 * posted events with the generation of their query, so those of an earlier query can be told
 * apart. Passes are started by a posted message, by the previous pass or by the query's stop.
 */
#include "client/statistics/widgets/CDlgStatisticSpeedSelect.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "common/CAutoLock.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <cstring>

namespace {

// Reads an integer box: false (after the message, the kept value shown
// again) when the entry is no integer.
bool ReadIntBox(QWidget* page, QLineEdit* box, int* value)
{
    bool ok = false;
    const int entered = box->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowLangMessage(89100, page);
        // The value is written only after a good parse, so it still holds the last accepted number
        // here.
        box->setText(QString::number(*value));
        box->setFocus();
        return false;
    }
    *value = entered;
    return true;
}

} // namespace

CDlgStatisticSpeedSelect::CDlgStatisticSpeedSelect(const CClientModel& model, IStatisticServices& services,
                                                   QWidget* parent)
    : CDlgStatisticMileageSelect(model, services, parent), m_fromBox(new QLineEdit("0", this)),
      m_toBox(new QLineEdit("160", this))
{
    setObjectName("CDlgStatisticSpeedSelect");
    m_titleId = 80072;
    ObdBox()->hide();
    m_fromBox->setObjectName("edit1344");
    m_toBox->setObjectName("edit1345");
    auto* label = new QLabel(LangQ(20007), this);
    label->setObjectName("label1343");
    label->setGeometry(530, 14, 60, 22);
    m_fromBox->setGeometry(595, 12, 60, 24);
    (new QLabel("-", this))->setGeometry(660, 14, 10, 22);
    m_toBox->setGeometry(675, 12, 60, 24);
    InitColumns({});
    m_gate.SetSettings({theUIConfig.UI_ParseAddress_GpsTrackType, theUIConfig.UI_ParseAddress_GpsTrackJGTime,
                        theUIConfig.UI_ParseAddress_GpsTrackJGDistense, theUIConfig.UI_ParseAddress_GpsTrackJGMiddle});
    const auto lookup = CAddressWorker::LookupOfType(theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(),
                                                     m_services.AddressMapLookup());
    // The answer is posted rather than written to the list here, so the list is touched only when
    // the page handles the event.
    m_address.SetLookup(lookup, [this](uint64_t generation, int point, std::string address) {
        PostTo(this, DetailAddress{generation, point, std::move(address)});
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRowDblClk(); });
}

CDlgStatisticSpeedSelect::~CDlgStatisticSpeedSelect()
{
    // The query thread calls this page's point handler: it stops first.
    CloseQuietly();
    // The lookup callback posts to this page, so the worker has to stop while the page still
    // exists.
    m_address.Stop();
}

void CDlgStatisticSpeedSelect::InitColumns(const std::vector<StatColumn>& extra)
{
    // With address display off, the address column gets width 0 but stays in place. Its index
    // remains 7 and the extra columns begin at 10 in either case.
    std::vector<StatColumn> columns = {{80003, 70},  {kStatTextVehicle, 80},
                                       {39789, 140}, {80161, 100},
                                       {20001, 130}, {20008, 90},
                                       {20009, 90},  {80071, theUIConfig.UI_ParseAddress_HisSpeedOpen ? 300 : 0},
                                       {20076, 60},  {20007, 80}};
    columns.insert(columns.end(), extra.begin(), extra.end());
    // A derived constructor calls this a second time with its own extras, so the columns of the
    // first call are removed before the new set is added.
    m_list->clear();
    m_list->setColumnCount(0);
    InitStatColumns(m_list, columns);
    m_visibleColumns = static_cast<int>(columns.size());
}

bool CDlgStatisticSpeedSelect::ReadInputs()
{
    // A bad first box ends the check, so the user sees one message and the second box is not read.
    return ReadIntBox(this, m_fromBox, &m_from) && ReadIntBox(this, m_toBox, &m_to);
}

void CDlgStatisticSpeedSelect::EnableOwnInputs(bool enable)
{
    m_fromBox->setEnabled(enable);
    m_toBox->setEnabled(enable);
}

size_t CDlgStatisticSpeedSelect::PendingPoints()
{
    CAutoLock lock(&m_lock);
    return m_pending.size();
}

void CDlgStatisticSpeedSelect::OnTrackPoint(const _IDNTrackPoint& point)
{
    size_t before;
    {
        CAutoLock lock(&m_lock);
        // The size before the append decides the post. The first point after a swap sees 0 and
        // asks for a pass, points 1 to 49 add no message, and point 50 asks again only if no
        // message is under way.
        before = m_pending.size();
        m_pending.push_back(point);
    }
    // One message at a time: the pass that it starts takes every point
    // waiting by then.
    if (before % 50 == 0 && !m_posted.exchange(true))
        PostTo(this, PointsPending{});
}

void CDlgStatisticSpeedSelect::ResetResults()
{
    m_address.Cancel();
    // An address event already posted for the old rows carries the old number, and OnPosted drops
    // it. Without this it could land on a new row with the same point index.
    ++m_generation;
    m_gate.Reset();
    {
        CAutoLock lock(&m_lock);
        m_pending.clear();
    }
    m_backlog.clear();
    // The position belongs to the front batch, so it has to go back to 0 together with the
    // backlog.
    m_backlogNext = 0;
    m_list->DeleteAllItems();
    m_points.clear();
}

bool CDlgStatisticSpeedSelect::event(QEvent* event)
{
    return DeliverPosted(event) || CDlgStatisticMileageSelect::event(event);
}

void CDlgStatisticSpeedSelect::OnPosted(DetailAddress result)
{
    if (result.generation != m_generation)
        return;
    // The row is found by its stored point index, not by its position, so the match does not
    // depend on the order of the rows.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetRowData(row) == result.point) {
            m_list->SetItemText(row, kAddressColumn, Q(result.address));
            break;
        }
}

double CDlgStatisticSpeedSelect::PointValue(const _IDNTrackPoint& point) const
{
    // The band is compared in the user's speed unit, the same unit that the speed column is
    // formatted in.
    return GetGpsSpeedValue(point.alarm.gps, theApp.GetSpeedUnit());
}

const _IDNTrackPoint* CDlgStatisticSpeedSelect::RowPoint(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    // The pointer stays valid while more points are added, since a deque's push_back does not move
    // its elements. It ends when ResetResults clears m_points.
    return index >= 0 && static_cast<size_t>(index) < m_points.size() ? &m_points[static_cast<size_t>(index)] : nullptr;
}

bool CDlgStatisticSpeedSelect::IsFormatting()
{
    // Points outside the band count here too, until a pass has looked at them and dropped them.
    return !m_backlog.empty() || PendingPoints() > 0;
}

void CDlgStatisticSpeedSelect::FormatPendingPoints()
{
    // Cleared before the swap: a point that arrives after the swap sees an empty list and can post
    // again. Cleared later, that point could find the flag still set, and it would wait without a
    // message until the list reached 50. At worst an extra message starts a pass that finds
    // nothing.
    m_posted = false;
    // The query thread waits only for the swap, never for the formatting.
    {
        std::vector<_IDNTrackPoint> points;
        {
            CAutoLock lock(&m_lock);
            points.swap(m_pending);
        }
        if (!points.empty())
            m_backlog.push_back(std::move(points));
    }
    if (m_backlog.empty())
        return;
    const bool addresses = theUIConfig.UI_ParseAddress_HisSpeedOpen != 0 && m_address.HasLookup();
    QElapsedTimer spent;
    spent.start();
    m_list->setUpdatesEnabled(false);
    // Kept for one pass only, so a device pointer is never compared with one from an earlier turn
    // of the event loop.
    DeviceTexts last;
    // The clock is read once per round of up to 16 points, so a pass can run over by the rest of a
    // round. A backlog of 40 points takes rounds of 16, 16 and 8 if time allows.
    while (!m_backlog.empty() && spent.elapsed() < 10) {
        for (int n = 0; n < 16 && !m_backlog.empty(); ++n) {
            std::vector<_IDNTrackPoint>& batch = m_backlog.front();
            FormatPoint(batch[m_backlogNext], addresses, &last);
            if (++m_backlogNext == batch.size()) {
                // This destroys the vector that batch refers to, so batch must not be used after
                // it.
                m_backlog.pop_front();
                m_backlogNext = 0;
            }
        }
    }
    m_list->setUpdatesEnabled(true);
    // The rest comes on the next turn, after the window's own events.
    if (!m_backlog.empty() && !m_posted.exchange(true))
        PostTo(this, PointsPending{});
}

void CDlgStatisticSpeedSelect::FormatPoint(const _IDNTrackPoint& point, bool addresses, DeviceTexts* last)
{
    const double value = PointValue(point);
    // Both ends belong to the band: with 0 to 160, a value of 160 is listed. A dropped point uses
    // up no row number and is not kept in m_points.
    if (value < m_from || value > m_to)
        return;
    const int index = m_list->GetItemCount();
    std::vector<std::string> row(static_cast<size_t>(m_visibleColumns));
    row[0] = std::to_string(index + 1);
    const char* idno = reinterpret_cast<const char*>(&point) + trk::kIdno;
    if (CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(idno)) {
        if (last->device != device) {
            StatDeviceTexts texts = DeviceTextsOf(device);
            *last = {device, std::move(texts.name), std::move(texts.company), std::move(texts.line)};
        }
        row[1] = last->name;
        row[2] = last->company;
        row[3] = last->line;
    } else {
        // A vehicle that the model does not hold is shown by the idno text of the point, with
        // company and line left empty.
        row[1] = rec::Text(idno, 0);
    }
    SYSTEMTIME time{};
    DecodeDevTime(&time, point.alarm.gps);
    row[4] = FormatDateTime(time);
    const bool valid = FormatGpsLngLat(point.alarm.gps, &row[5], &row[6]) != 0;
    row[8] = GetGpsDirectionText(point.alarm.gps);
    row[9] = FormatGpsSpeedUnit(point.alarm.gps, theApp.GetSpeedUnit());
    AddExtraColumns(point, &row);
    // Taken before the push, this is the slot the push will fill: with 3 points stored, the row
    // gets index 3.
    const int pointIndex = static_cast<int>(m_points.size());
    AddStatRow(m_list, row, pointIndex);
    m_points.push_back(point);
    if (addresses && valid) {
        // Positions are stored in millionths of a degree: 113250000 gives 113.25. The gate gets
        // these values, while the lookup gets the listed text parsed back. Only valid positions
        // come here, as std::stod throws on text without a number. A point the gate declines goes
        // to AskLast if the middle setting is 0; otherwise its address cell stays blank.
        const double lng = point.alarm.gps.longitude / 1000000.0, lat = point.alarm.gps.latitude / 1000000.0;
        if (m_gate.Decide(PackedTimeSeconds(point.alarm.gps.dateTime), lng, lat))
            m_address.Ask(m_generation, pointIndex, std::stod(row[5]), std::stod(row[6]));
        else if (m_gate.Settings().middle == 0)
            m_address.AskLast(m_generation, pointIndex);
    }
}

void CDlgStatisticSpeedSelect::OnRowDblClk()
{
    if (theUIConfig.map_hide_all)
        return;
    QTreeWidgetItem* current = m_list->currentItem();
    // Without a current item the row is -1, for which RowPoint returns null.
    const int row = current ? m_list->indexOfTopLevelItem(current) : -1;
    const _IDNTrackPoint* point = RowPoint(row);
    if (!point)
        return;
    const QString longitude = m_list->GetItemText(row, 5), latitude = m_list->GetItemText(row, 6);
    if (longitude.isEmpty() || latitude.isEmpty())
        return;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(reinterpret_cast<const char*>(point) + trk::kIdno);
    OpenStatisticVehicleMap(this, m_services, longitude, latitude, m_list->GetItemText(row, 4),
                            m_list->GetItemText(row, 9), device, point->alarm.gps);
}
