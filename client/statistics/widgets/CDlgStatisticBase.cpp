/*
 * Runs the alarm query of one condition and lists its result page by page. The condition dialog
 * supplies the parameters, the columns and the cell texts; this page owns the session, the records
 * and the paging. Callbacks post rows to the window's thread, where OnQueryRow has the condition
 * add the row, stores the record and asks the address worker for its place. An address comes back
 * as a post of its own and finds its row by m_generation and record index. m_handle marks a
 * running query, and m_params holds the parameters for all pages of one result.
 */
#include "client/statistics/widgets/CDlgStatisticBase.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/statistics/widgets/IStatisticServices.h"
#include "platform/ui/PostedEvent.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cstring>

CDlgStatisticBase::CDlgStatisticBase(const CClientModel& model, IStatisticServices& services,
                                     CDlgStatisticConditionBase* condition, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_condition(condition), m_list(new CXListCtrl(this)),
      m_next(new QPushButton(LangQ(37011), this)), m_prev(new QPushButton(LangQ(37012), this)),
      m_export(new QPushButton(LangQ(35016), this)), m_pageText(new QLabel(this)), m_devices(model.devices)
{
    m_list->setObjectName("list1041");
    // Result rows come whole and are found again by their row data (the
    // addresses): the list sorts on a title's click.
    m_list->SetSortable(true);
    m_next->setObjectName("button1217");
    m_prev->setObjectName("button1216");
    m_export->setObjectName("button1230");
    m_pageText->setObjectName("text1162");
    m_pageText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_buttons = {m_next, m_prev, m_export, m_pageText};
    UpdatePageText();
    ShowPageButtons(m_buttons, true);
    EnablePageButtons(m_buttons, false);
    // Must follow EnablePageButtons, which has just switched the export button off with the
    // others.
    m_export->setEnabled(m_services.CanExportList());
    if (m_condition) {
        m_condition->InitColumns(m_list);
        // With this setting a kind 12 result is shown without paging, so the paging controls are
        // hidden.
        if (m_condition->GetKind() == 12 && theUIConfig.UI_StatisticControl_DiskErrorOnlyLastest) {
            m_prev->hide();
            m_next->hide();
            m_pageText->hide();
        }
    }
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextPage(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRowDblClk(); });
    const auto lookup = CAddressWorker::LookupOfType(theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix(),
                                                     m_services.AddressMapLookup());
    // The answer is posted instead of written to the list, because the worker has its own thread.
    // The captured page pointer holds because the destructor stops the worker first.
    m_address.SetLookup(lookup, [this](uint64_t generation, int record, std::string address) {
        PostTo(this, AddressResult{generation, record, std::move(address)});
    });
}

CDlgStatisticBase::~CDlgStatisticBase()
{
    // The query's thread and the address worker are joined here, before the
    // members their posts and rows reach go. The condition dialog beside the
    // page may have gone already (its host deletes it first): the query is
    // closed without touching it.
    m_handle.Reset();
    m_address.Stop();
    ClearRows();
}

void CDlgStatisticBase::keyPressEvent(QKeyEvent* event)
{
    if (IsStatSwallowedKey(event))
        return;
    QWidget::keyPressEvent(event);
}

void CDlgStatisticBase::hideEvent(QHideEvent* event)
{
    // A hidden page lets go of its device copy unless a query still adds
    // rows; the next row takes a fresh one.
    if (!m_handle)
        m_devices.Release();
    QWidget::hideEvent(event);
}

void CDlgStatisticBase::resizeEvent(QResizeEvent*)
{
    LayoutPagedList(this, m_buttons, m_list, 10);
}

void CDlgStatisticBase::UpdatePageText()
{
    m_pageText->setText(Q(FormatPageText(kPageSize, m_page)));
}

// The list can be sorted, so a row's place says nothing about its record: after a click on a
// title, row 0 may carry index 57. The row data moves with the row and gives the right one.
const _IDNAlarmInfo* CDlgStatisticBase::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const int index = m_list->GetRowData(row);
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[static_cast<size_t>(index)]
                                                                       : nullptr;
}

// Empties rows and records together and makes pending addresses stale. Without the new generation,
// an address already posted for record 5 of the old page would land on record 5 of the new one.
void CDlgStatisticBase::ClearRows()
{
    m_address.Cancel();
    ++m_generation;
    m_list->DeleteAllItems();
    m_records.clear();
}

// Starts a query from the condition, or stops the running one. The parameters are read into a
// local first, so a refused condition leaves m_params and the rows listed as they were.
void CDlgStatisticBase::OnQuery()
{
    if (m_handle) {
        StopQuery();
        return;
    }
    if (!m_condition)
        return;
    StatQueryParams params;
    if (!m_condition->GetQueryParams(&params))
        return;
    m_params = std::move(params);
    // Each vehicle number gets a zeroed 32-byte slot and fills at most 31 bytes of it, which keeps
    // a closing zero. Three vehicles make 96 bytes, the third starting at byte 64.
    m_idnoArray.assign(m_params.idnos.size() * 32, 0);
    for (size_t i = 0; i < m_params.idnos.size(); ++i)
        std::memcpy(m_idnoArray.data() + i * 32, m_params.idnos[i].data(),
                    std::min<size_t>(31, m_params.idnos[i].size()));
    m_eventChoice = -1;
    // From here IsChanged tells whether the operator has altered the condition since this query;
    // both paging methods rely on that.
    m_condition->ClearChanged();
    m_eventChoice = m_condition->GetEventChoice();
    m_paging = false;
    m_page = 0;
    StartPageQuery();
    // The condition is locked only when the query really started. After a failure it stays open
    // for another try.
    if (m_handle) {
        m_condition->QueryButton()->setText(LangQ(35020));
        m_condition->EnableControls(false);
    }
}

// Queries page m_page with the stored parameters, so it serves a new query and both paging
// directions. The old rows go first, even if the new query then fails.
void CDlgStatisticBase::StartPageQuery()
{
    ClearRows();
    CAlarmQueryHandle handle;
    int result = VADERID_OpenAlarmQuery(handle.Receive(), m_page, kPageSize, m_params.onlyLatest);
    if (result == 0 && handle) {
        VADERID_SetAlarmQueryMsgCB(handle.Get(), this, &CDlgStatisticBase::OnQueryMsgCB);
        VADERID_SetAlarmQueryDataCB(handle.Get(), this, &CDlgStatisticBase::OnQueryDataCB);
        const VADERID_SYSTEMTIME begin = ToVaderTime(m_params.begin), end = ToVaderTime(m_params.end);
        result = VADERID_StartAlarmQuery(handle.Get(), m_idnoArray.data(), static_cast<int>(m_params.idnos.size()),
                                         m_params.types.data(), static_cast<int>(m_params.types.size()), &begin, &end);
        // A session that was opened but would not start is closed at once, which also sends the
        // code below into its failure branch.
        if (result != 0)
            handle.Reset();
    }
    EnablePageButtons(m_buttons, false);
    if (result != 0 || !handle) {
        // Nothing runs: the operator learns why and the page stays idle.
        ShowQueryFailure(this, result ? result : -1);
        SetPageButtonsAfterStop(m_buttons, true, m_paging, m_lastNext, m_page, 0, kPageSize);
        return;
    }
    m_handle = std::move(handle);
}

// Unlocks the condition and closes the session, leaving the rows in place. A second call finds no
// handle and returns.
void CDlgStatisticBase::StopQuery()
{
    if (!m_handle)
        return;
    if (m_condition) {
        m_condition->QueryButton()->setText(LangQ(35007));
        m_condition->EnableControls(true);
    }
    m_handle.Reset();
    if (m_list->GetItemCount() > 0)
        ShowPageButtons(m_buttons, true);
    if (m_page == 0) {
        UpdatePageText();
        m_prev->setEnabled(false);
    }
}

void CDlgStatisticBase::OnNextPage()
{
    if (m_handle)
        return;
    // The query itself uses m_params. Restoring an altered condition keeps the controls in step
    // with the rows about to be listed.
    if (m_condition && m_condition->IsChanged())
        m_condition->RestoreCondition(m_params.selKind, m_params.selId, m_eventChoice);
    ++m_page;
    m_paging = true;
    m_lastNext = true;
    StartPageQuery();
    UpdatePageText();
    if (m_handle && m_condition) {
        m_condition->QueryButton()->setText(LangQ(35020));
        m_condition->EnableControls(false);
    }
}

void CDlgStatisticBase::OnPrevPage()
{
    // Page 0 is the first, so the check also keeps m_page from going negative.
    if (m_handle || m_page == 0)
        return;
    if (m_condition && m_condition->IsChanged())
        m_condition->RestoreCondition(m_params.selKind, m_params.selId, m_eventChoice);
    --m_page;
    m_paging = true;
    m_lastNext = false;
    StartPageQuery();
    UpdatePageText();
    if (m_handle && m_condition) {
        m_condition->QueryButton()->setText(LangQ(35020));
        m_condition->EnableControls(false);
    }
}

void CDlgStatisticBase::OnExport()
{
    // Asked again at the click, because the button is also in m_buttons and other helpers change
    // its state.
    if (m_services.CanExportList())
        m_services.ExportList(m_list->model(), LangQ(35017), this);
}

// Opens the map for the current row. Time, position and info come from the cells as shown, the
// rest from the record; a row without a position opens nothing.
void CDlgStatisticBase::OnRowDblClk()
{
    if (theUIConfig.map_hide_all)
        return;
    // Without a valid current row this gives -1, for which RowRecord returns null.
    const int row = m_list->currentIndex().isValid() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    const _IDNAlarmInfo* record = RowRecord(row);
    if (!record)
        return;
    const QString time = m_list->GetItemText(row, 4);
    const QString longitude = m_list->GetItemText(row, 6);
    const QString latitude = m_list->GetItemText(row, 7);
    // The info text is in column 11 when the first queried type is 15, else in column 10. The
    // types are those of the query, not the condition's present choice.
    const int infoColumn = !m_params.types.empty() && m_params.types.front() == 15 ? 11 : 10;
    const QString info = m_list->GetItemText(row, infoColumn);
    if (longitude.isEmpty() || latitude.isEmpty())
        return;
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(record->idNo);
    OpenStatisticVehicleMap(this, m_services, longitude, latitude, time, info, device, record->gps);
}

void CDlgStatisticBase::OnQueryMsgCB(int type, int code, void* user)
{
    PostTo(static_cast<CDlgStatisticBase*>(user), QueryState{type, code});
}

// Runs on the query's thread, so it touches no member of the page: it copies the record into a
// block of its own, which the post then owns.
void CDlgStatisticBase::OnQueryDataCB(const void* record, int length, void* user)
{
    if (!record || length < static_cast<int>(sizeof(_IDNAlarmInfo)))
        return; // a short record is dropped
    auto block = std::make_unique<_IDNAlarmInfo>();
    std::memcpy(block.get(), record, sizeof(_IDNAlarmInfo));
    PostTo(static_cast<CDlgStatisticBase*>(user), std::move(block));
}

bool CDlgStatisticBase::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgStatisticBase::OnPosted(std::unique_ptr<_IDNAlarmInfo> row)
{
    // A row that arrives after the stop is freed and the rows listed stay.
    if (m_handle)
        OnQueryRow(*row);
}

void CDlgStatisticBase::OnPosted(AddressResult result)
{
    // Answers for rows since cleared carry an older generation and are dropped.
    if (result.generation != m_generation)
        return;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetRowData(row) == result.record) {
            m_list->SetItemText(row, kConditionAddressColumn, Q(result.address));
            break;
        }
}

void CDlgStatisticBase::OnQueryState(int type, int code)
{
    if (!m_handle || (type != 1 && type != 3))
        return;
    if (type == 1)
        ShowQueryFailure(this, code);
    StopQuery();
    SetPageButtonsAfterStop(m_buttons, type == 1, m_paging, m_lastNext, m_page, m_list->GetItemCount(), kPageSize);
}

// The condition may refuse a record, which then gets neither an index nor an address request.
// Indexes therefore have no gaps: after three accepted rows the next record is 3, however many
// were refused between.
void CDlgStatisticBase::OnQueryRow(const _IDNAlarmInfo& record)
{
    const int row = m_list->GetItemCount();
    if (!m_condition || !m_condition->AddRow(m_devices.Get(), record, row, m_list))
        return;
    m_records.push_back(record);
    const int index = static_cast<int>(m_records.size()) - 1;
    m_list->SetRowWarning(row, FALSE);
    m_list->SetRowData(row, index);
    AskAddress(index, record);
}

// Asks only when the condition wants addresses and a lookup exists, and skips records without a
// position.
void CDlgStatisticBase::AskAddress(int recordIndex, const _IDNAlarmInfo& record)
{
    if (!m_condition || !m_condition->AddressOn() || !m_address.HasLookup())
        return;
    std::string longitude, latitude;
    if (!ConditionRowPosition(record, &longitude, &latitude))
        return;
    // std::stod throws on text that is not a number, so this relies on ConditionRowPosition
    // returning true only with numeric texts. The generation and the index travel along, so that
    // the answer can find its row.
    m_address.Ask(m_generation, recordIndex, std::stod(longitude), std::stod(latitude));
}
