/*
 * Lists the map marks held by the model, shows or hides them on the maps through check boxes, and
 * sends additions, changes and deletions to the server. A mark's name links a list row, the
 * model's entry and the maps. A successful upload starts a download of the whole list, which is
 * gathered in m_collection and replaces the model's list once complete. The library's callbacks
 * post their outcomes to the pane, whose handlers then release the transfer and update the list.
 * At most one upload and one download are held at a time.
 */
#include "client/track/widgets/CDlgPaneMyMapInfo.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/MyMapInfoRecord.h"
#include "client/track/widgets/CDlgOpMapTabInfo.h"
#include "platform/ui/PostedEvent.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "serverclient/include/VaderId.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidgetItem>

#include <cstring>

CDlgPaneMyMapInfo::CDlgPaneMyMapInfo(const CClientModel& model, IMapMarkHost& maps, MapMarkPaneOptions options,
                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_maps(maps), m_options(std::move(options)), m_list(new CXListCtrl(this))
{
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The marks are listed whole and found again by their names: the list
    // sorts on a title's click.
    m_list->SetSortable(true);
    // Qt emits this signal for changes made by code as well as by the operator, hence the guards
    // in OnItemChanged.
    QObject::connect(m_list, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
    QObject::connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item)
            m_maps.LocateUserPoint(item->text(2).toStdString());
    });
}

// The callbacks hold plain pointers to this pane, so both transfers are released while its members
// still exist.
CDlgPaneMyMapInfo::~CDlgPaneMyMapInfo()
{
    ReleaseUpload();
    StopDownload();
}

unsigned CDlgPaneMyMapInfo::DisplayMask() const
{
    return m_options.displayMask ? m_options.displayMask()
                                 : static_cast<unsigned>(theUIConfig.map_custom_object_display);
}

void CDlgPaneMyMapInfo::OnInitDialog()
{
    // The columns are set up once; a later call only refills the rows.
    if (m_list->GetColumnCount() == 0) {
        m_list->InsertColumn(0, LangText(80028), 0, 50);
        m_list->InsertColumn(1, QStringLiteral("ID"), 0, 50);
        m_list->InsertColumn(2, LangText(69101), 0, 100);
        m_list->InsertColumn(3, LangText(69102), 0, 110);
        // A mark is found by its name: the number, id and name columns take
        // their widest texts, so a name is read whole in the pane's usual
        // width, and the type takes the rest (whole in a wider pane, cut
        // short in a narrow one; the list scrolls when the names alone
        // are wider than the pane).
        QHeaderView* header = m_list->header();
        header->setStretchLastSection(false);
        for (int column : {0, 1, 2})
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(3, QHeaderView::Stretch);
    }
    FillList();
    // One find dialog is kept for the pane's lifetime, so its text and search position survive
    // closing.
    if (!m_find) {
        m_find =
            new CDlgOpMapTabFind([this](int start, const QString& text) { return FindNextMark(start, text); }, this);
        m_find->setWindowFlag(Qt::Window);
        m_find->hide();
    }
}

void CDlgPaneMyMapInfo::FillList()
{
    // Ticking the boxes below emits itemChanged; this flag stops every row from being sent to the
    // maps during the fill.
    m_filling = true;
    m_list->DeleteAllItems();
    const unsigned mask = DisplayMask();
    int row = 0;
    for (const auto& [name, mark] : m_model.mapMarks.GetMapTabList()) {
        m_list->InsertItem(row, QString::number(row + 1));
        m_list->SetItemText(row, 1, QString::number(mapmark::GetMarkId(mark)));
        m_list->SetItemText(row, 2, QString::fromStdString(name));
        const int typeText = mapmark::TypeTextId(mapmark::GetType(mark));
        m_list->SetItemText(row, 3, typeText ? LangText(typeText) : QString());
        // The tick comes from the mark's kind and the display mask, so a refill drops what the
        // operator had ticked by hand.
        SetRowChecked(row, mapmark::KindShownAtStart(mapmark::GetKind(mark), mask));
        ++row;
    }
    m_filling = false;
    m_loaded = true;
}

bool CDlgPaneMyMapInfo::IsRowChecked(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CDlgPaneMyMapInfo::SetRowChecked(int row, bool checked)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

QString CDlgPaneMyMapInfo::RowName(int row) const
{
    return m_list->GetItemText(row, 2);
}

void CDlgPaneMyMapInfo::ShowOnAllMaps(const std::string& name, int show)
{
    m_maps.ShowUserPoint(name, show);
}

// Passes a changed tick on to the maps once. Column 0 also reports changes of text and other data,
// so the state last sent is kept in the item and compared.
void CDlgPaneMyMapInfo::OnItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0 || m_filling || !m_loaded || !item)
        return;
    const QVariant last = item->data(0, Qt::UserRole + 7);
    const int state = item->checkState(0) == Qt::Checked ? 1 : 0;
    if (last.isValid() && last.toInt() == state)
        return;
    // Storing the state emits itemChanged again; the nested call finds it equal and stops. It must
    // therefore be stored before the maps are told.
    item->setData(0, Qt::UserRole + 7, state);
    if (!last.isValid() && !item->data(0, Qt::CheckStateRole).isValid())
        return;
    ShowOnAllMaps(item->text(2).toStdString(), state);
}

// Searches from start to the end, then from the top up to start: with 5 rows and start 3 the order
// is 3, 4, 0, 1, 2. Rows count as currently sorted, and case matters.
int CDlgPaneMyMapInfo::FindNextMark(int start, const QString& text)
{
    const int count = m_list->GetItemCount();
    // A start equal to the count is valid: it follows a hit in the last row, and the search goes
    // on from the top.
    if (start < 0 || start > count)
        start = 0;
    auto match = [&](int row) { return m_list->GetItemText(row, 2).contains(text); };
    int found = -1;
    for (int row = start; row < count && found < 0; ++row)
        if (match(row))
            found = row;
    for (int row = 0; row < start && found < 0; ++row)
        if (match(row))
            found = row;
    m_list->setFocus();
    if (found >= 0) {
        QTreeWidgetItem* item = m_list->topLevelItem(found);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
    return found;
}

// The record changes only when the dialog ends with OK; on false the caller must not upload it. A
// handler set in the options replaces the dialog.
bool CDlgPaneMyMapInfo::RunMarkDialog(_tagMyMapInfo* record, int mode)
{
    if (m_options.runMarkDialog)
        return m_options.runMarkDialog(record, mode);
    CDlgOpMapTabInfo dialog(m_model, this);
    dialog.Record() = *record;
    dialog.SetMode(mode);
    // This reads both the record and the mode, so it comes after them and before exec.
    dialog.OnInitDialog();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *record = dialog.Record();
    return true;
}

void CDlgPaneMyMapInfo::AddDrawnMark(const _tagMyMapInfo& drawn)
{
    // Only type, kind and position are taken from the drawing. The name stays empty, so the dialog
    // checks any name entered against those in use.
    _tagMyMapInfo record;
    memset(&record, 0, sizeof record);
    mapmark::SetType(&record, mapmark::GetType(drawn));
    mapmark::SetKind(&record, mapmark::GetKind(drawn));
    mapmark::SetLongitudes(&record, mapmark::GetLongitudes(drawn));
    mapmark::SetLatitudes(&record, mapmark::GetLatitudes(drawn));
    mapmark::SetColour(&record, 255, 0, 0);
    if (RunMarkDialog(&record, 0))
        UploadMapMark(0, record);
}

void CDlgPaneMyMapInfo::ReleaseUpload()
{
    m_upload.Reset();
}

// Operation 0 adds, 1 changes and 2 deletes. If the operator declines to give up a running upload,
// the new one is dropped.
void CDlgPaneMyMapInfo::UploadMapMark(int operation, const _tagMyMapInfo& record)
{
    if (m_upload) {
        if (UiMessageBox(this, LangText(80270), MessageButtons::YesNo) != IDYES)
            return;
        ReleaseUpload();
    }
    m_operation = operation;
    // The number goes up before the start, so replies to earlier uploads no longer match.
    auto context = std::make_unique<UploadContext>(UploadContext{this, ++m_uploadNumber});
    CTcpRequestHandle handle;
    const int result = VADERID_MCTCPSetMapTab(&record, 1, operation, context.get(), &CDlgPaneMyMapInfo::UploadCallback,
                                              handle.Receive());
    // The library was given the context's address, so the context is kept even after a failed
    // start. Growth of the vector moves the pointers, not the contexts.
    m_contexts.push_back(std::move(context));
    if (result != 0 || !handle) {
        // Nothing runs: the operator sees the operation's failure at once
        // (a handle given anyway is released as the owner goes).
        handle.Reset();
        // A start that returns 0 but gives no handle is reported as code 1.
        OnSetReply(result != 0 ? result : 1, m_uploadNumber);
        return;
    }
    m_upload = std::move(handle);
}

void CDlgPaneMyMapInfo::UploadCallback(int kind, const void* recordOrCode, void* user)
{
    auto* context = static_cast<UploadContext*>(user);
    // Kind 3 means success and becomes code 3; for other kinds the pointer's value is itself the
    // code.
    const int code = kind == 3 ? 3 : static_cast<int>(reinterpret_cast<intptr_t>(recordOrCode));
    PostTo(context->pane, SetReply{code, context->number});
}

void CDlgPaneMyMapInfo::OnSetReply(int code, int number)
{
    // If upload 1 was released and upload 2 started, a late reply numbered 1 must not end upload
    // 2.
    if (number != m_uploadNumber)
        return; // the reply of a released upload
    // Released before the message below, whose event loop lets the operator start another upload.
    ReleaseUpload();
    int done = 80271, failed = 80272;
    switch (m_operation) {
    case 0:
        done = 80315, failed = 80316;
        break;
    case 1:
        done = 80317, failed = 80318;
        break;
    case 2:
        done = 80319, failed = 80320;
        break;
    default:
        break;
    }
    if (code == 3) {
        ReloadMarks();
        ShowLangMessage(done, this);
    } else {
        ShowMessage(LangText(failed) + QStringLiteral(" ") + QString::fromStdString(GetErrorCodeText(code)), this);
    }
}

void CDlgPaneMyMapInfo::StopDownload()
{
    m_download.Reset();
}

// Starts a fresh download and drops one still running. If it cannot be opened or started, the list
// shown stays as it is.
void CDlgPaneMyMapInfo::ReloadMarks()
{
    StopDownload();
    m_collection.clear();
    CMapTabDownHandle handle;
    if (VADERID_DEVOpenMapTabDown(handle.Receive()) != 0 || !handle)
        return;
    // Registered before the start, so that no record arrives without a receiver.
    VADERID_DEVRegMapTabDownCB(handle.Get(), this, &CDlgPaneMyMapInfo::DownloadCallback);
    m_download = std::move(handle);
    if (VADERID_DEVStartMapTabDown(m_download.Get()) != 0)
        StopDownload();
}

// Kind 1 brings one record, 3 ends the list and 2 reports a failure. Records go into m_collection,
// which the pane's other methods touch only after releasing the download.
void CDlgPaneMyMapInfo::DownloadCallback(int kind, const void* recordOrCode, void* user)
{
    auto* pane = static_cast<CDlgPaneMyMapInfo*>(user);
    if (kind == 1 && recordOrCode) {
        const auto* record = static_cast<const _tagMyMapInfo*>(recordOrCode);
        pane->m_collection.emplace(mapmark::GetName(*record), *record); // a repeated name keeps its first
    } else if (kind == 3) {
        PostTo(pane, ListReady{});
    } else if (kind == 2) {
        // The library hands a failure's code as the record pointer's value.
        PostTo(pane, ListFailed{static_cast<int>(reinterpret_cast<intptr_t>(recordOrCode))});
    }
}

void CDlgPaneMyMapInfo::OnListReady()
{
    // A notice that arrives when no download is held is ignored.
    if (!m_download)
        return;
    StopDownload();
    m_model.mapMarks.SetMapTabList(std::move(m_collection));
    // A moved-from container has no defined content, so it is emptied for the next download.
    m_collection.clear();
    m_loaded = false;
    FillList();
    // The maps reload last, when the model already holds the new marks.
    m_maps.ReloadUserPoints();
}

bool CDlgPaneMyMapInfo::event(QEvent* event)
{
    // Posted outcomes arrive as events and are tried first; the rest goes to QWidget.
    return DeliverPosted(event) || QWidget::event(event);
}

void CDlgPaneMyMapInfo::OnPosted(ListFailed failed)
{
    // The list and the manager stay as they were.
    if (!m_download)
        return;
    StopDownload();
    // Records received before the failure are thrown away, so no partial list is shown.
    m_collection.clear();
    ShowMessage(QString::fromStdString(GetErrorMessage(failed.code)), this);
}

std::vector<int> CDlgPaneMyMapInfo::MenuCommands() const
{
    std::vector<int> commands{kShowAll, kHideAll};
    // Qt can keep a current item that is no longer selected, so both are checked before change and
    // delete are offered.
    if (m_list->currentItem() && m_list->currentItem()->isSelected()) {
        commands.push_back(kChange);
        commands.push_back(kDelete);
    }
    commands.push_back(kImport);
    commands.push_back(kFind);
    return commands;
}

void CDlgPaneMyMapInfo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const std::vector<int> commands = MenuCommands();
    auto add = [&](int command, int text) {
        QAction* action = menu.addAction(LangText(text));
        QObject::connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    };
    for (int command : commands) {
        switch (command) {
        case kShowAll:
            add(command, 80262);
            break;
        case kHideAll:
            add(command, 80263);
            break;
        case kChange:
            // The separator belongs to the first command of a group, so without a selection no
            // empty group appears.
            menu.addSeparator();
            add(command, 80274);
            break;
        case kDelete:
            add(command, 80275);
            break;
        case kImport:
            menu.addSeparator();
            add(command, 80450);
            break;
        case kFind:
            menu.addSeparator();
            add(command, 80452);
            break;
        default:
            break;
        }
    }
    menu.exec(event->globalPos());
}

void CDlgPaneMyMapInfo::OnCommand(int command)
{
    switch (command) {
    case kShowAll:
    case kHideAll: {
        const int show = command == kShowAll ? 1 : 0;
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            ShowOnAllMaps(RowName(row).toStdString(), show);
            // The maps were told directly, so the tick must not send the same again.
            m_filling = true;
            SetRowChecked(row, show);
            // Without this the stored state goes stale: tick a row (1), hide all, tick it again,
            // and OnItemChanged would see 1 equal to 1 and send nothing.
            m_list->topLevelItem(row)->setData(0, Qt::UserRole + 7, show);
            m_filling = false;
        }
        break;
    }
    case kChange:
    case kDelete: {
        QTreeWidgetItem* item = m_list->currentItem();
        if (!item)
            return;
        auto it = m_model.mapMarks.GetMapTabList().find(item->text(2).toStdString());
        if (it == m_model.mapMarks.GetMapTabList().end())
            return;
        // A copy is needed because the dialogs below run an event loop, in which a finished
        // download can replace the list and invalidate the iterator.
        _tagMyMapInfo copy = it->second;
        if (command == kChange) {
            if (RunMarkDialog(&copy, 1))
                UploadMapMark(1, copy);
        } else if (UiMessageBox(this, LangText(80451), MessageButtons::YesNo) == IDYES) {
            UploadMapMark(2, copy);
        }
        break;
    }
    case kImport:
        // The marks are fetched again only if the import reports true.
        if (m_maps.RunImport(this))
            ReloadMarks();
        break;
    case kFind:
        if (m_find) {
            m_find->show();
            m_find->raise();
        }
        break;
    default:
        break;
    }
}

void CDlgPaneMyMapInfo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Leaves one pixel free left, right and below: a 200 by 100 pane gives a 198 by 99 list. The
    // lower bound of 0 avoids negative sizes in a tiny pane.
    m_list->setGeometry(1, 0, std::max(0, width() - 2), std::max(0, height() - 1));
}
