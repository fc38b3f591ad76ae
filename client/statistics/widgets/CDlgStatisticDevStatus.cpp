/*
 * Downloads the last status of the chosen vehicles and lists a row for each record that arrives.
 * The query button packs the identity numbers, opens a download handle and starts it; the library
 * then calls back on its own thread, where a record is copied and posted. The posts come back
 * through event() to the OnPosted overloads on the interface thread, which add a row or end the
 * download. m_handle doubles as the running flag: once it is empty, late posts are dropped.
 * m_records keeps the raw records, tied to the list by row data.
 */
#include "client/statistics/widgets/CDlgStatisticDevStatus.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/statistics/core/DeviceStatistics.h"
#include "client/statistics/core/StatisticTree.h"
#include "platform/ui/PostedEvent.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>

CDlgStatisticDevStatus::CDlgStatisticDevStatus(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : CStatVehiclePage(model, services, parent), m_devices(model.devices), m_next(new QPushButton(LangQ(37011), this)),
      m_prev(new QPushButton(LangQ(37012), this)), m_pageText(new QLabel(this))
{
    setObjectName("CDlgStatisticDevStatus");
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_pageText->setObjectName("text1162");
    m_buttons = {m_next, m_prev, m_export, m_pageText};
    InitStatColumns(m_list, DevStatusColumns());
    m_pageText->setText(Q(FormatPageText(kPageSize, 0)));
    // The download has no pages: every row stays in one list and the page
    // buttons stay disabled.
    EnablePageButtons(m_buttons, false);
    m_pageText->hide();
    connect(m_query, &QPushButton::clicked, this, [this] { OnQuery(); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportList(80285); });
}

CDlgStatisticDevStatus::~CDlgStatisticDevStatus()
{
    // The handle's close joins the download's thread: no callback posts to
    // the page after this.
    StopDownload();
}

void CDlgStatisticDevStatus::hideEvent(QHideEvent* event)
{
    // A hidden page lets go of its device copy unless a query still adds
    // rows; the next row takes a fresh one.
    if (!m_handle)
        m_devices.Release();
    CStatVehiclePage::hideEvent(event);
}

void CDlgStatisticDevStatus::resizeEvent(QResizeEvent*)
{
    LayoutPagedList(this, m_buttons, m_list, 50);
    FillLastColumn(m_list, 20);
}

// The index comes from the row data, not from the row's place in the list. The pointer goes into
// m_records, which the next added row may move and a new download clears, so it must not be kept.
const _IDNLastStatusInfo* CDlgStatisticDevStatus::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

// One button starts and stops. With no vehicle chosen the click opens the chooser and returns
// without starting.
void CDlgStatisticDevStatus::OnQuery()
{
    if (m_handle) {
        StopDownload();
        return;
    }
    if (m_idnos.empty()) {
        OnChooseVehicle();
        return;
    }
    // Each identity number gets a 32-byte field in a zeroed block, with at most 31 bytes copied so
    // that a zero ends it. Three numbers make 96 bytes, the third starting at 64.
    m_idnoArray.assign(m_idnos.size() * 32, 0);
    for (size_t i = 0; i < m_idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_idnos[i].data(), std::min<size_t>(31, m_idnos[i].size()));
    StartDownload();
    if (m_handle)
        m_query->setText(LangQ(35020));
}

void CDlgStatisticDevStatus::StartDownload()
{
    m_list->DeleteAllItems();
    m_records.clear();
    CLastStatusInfoDownHandle handle;
    int result = VADERID_DEVOpenLastStatusInfoDown(handle.Receive());
    if (result == 0 && handle) {
        VADERID_DEVRegLastStatusInfobDownCB(handle.Get(), this, &CDlgStatisticDevStatus::OnLastStatusCB);
        result = VADERID_DEVStartLastStatusInfoDown(handle.Get(), m_idnoArray.data(), static_cast<int>(m_idnos.size()));
        if (result != 0)
            handle.Reset();
    }
    EnablePageButtons(m_buttons, false);
    // An open that reports 0 but gives no handle is a failure too, shown as -1.
    if (result != 0 || !handle) {
        ShowQueryFailure(this, result ? result : -1);
        return;
    }
    m_handle = std::move(handle);
}

void CDlgStatisticDevStatus::StopDownload()
{
    if (!m_handle)
        return;
    m_query->setText(LangQ(35007));
    // Rows still waiting in the event queue are dropped by OnPosted from here on.
    m_handle.Reset();
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    EnablePageButtons(m_buttons, false);
}

// Runs on the library's thread, so it touches no widget. Type 1 carries a record, type 2 a failure
// and type 3 the end; a failure is posted on as state 1, so type 2 with the value 5 becomes {1,
// 5}.
void CDlgStatisticDevStatus::OnLastStatusCB(int type, const void* recordOrCode, void* user)
{
    auto* page = static_cast<CDlgStatisticDevStatus*>(user);
    if (type == 1) {
        if (!recordOrCode)
            return;
        auto block = std::make_unique<_IDNLastStatusInfo>();
        std::memcpy(block.get(), recordOrCode, sizeof(_IDNLastStatusInfo));
        PostTo(page, std::move(block));
    } else if (type == 2) {
        // The library hands a failure's code as the record pointer's value.
        PostTo(page, QueryState{1, static_cast<int>(reinterpret_cast<intptr_t>(recordOrCode))});
    } else if (type == 3) {
        PostTo(page, QueryState{3, 0});
    }
}

bool CDlgStatisticDevStatus::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

// After the stop what comes is freed with its owner.
void CDlgStatisticDevStatus::OnPosted(std::unique_ptr<_IDNLastStatusInfo> row)
{
    if (m_handle)
        AddRow(*row);
}

void CDlgStatisticDevStatus::OnPosted(QueryState state)
{
    if (!m_handle)
        return;
    // A failure keeps the rows that came before it.
    if (state.type == 1)
        ShowQueryFailure(this, state.code);
    StopDownload();
}

void CDlgStatisticDevStatus::AddRow(const _IDNLastStatusInfo& record)
{
    const int index = m_list->GetItemCount();
    CVDvsDevice* device =
        m_devices.Get().FindDeviceByIdnoField(reinterpret_cast<const char*>(record.data + lst::kIdno));
    const int row =
        AddStatRow(m_list, FormatDevStatusRow(record, DeviceTextsOf(device), index, CurrentFormatSettings()));
    // List and records are cleared together and grow together: the third record has index 2, and
    // with three records held its row data is 2 as well.
    m_records.push_back(record);
    m_list->SetRowData(row, static_cast<int>(m_records.size()) - 1);
}
