#include "client/treepane/CDlgPaneDev.h"

#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/CDevGroupCounts.h"
#include "client/treepane/CDevInfoUpdate.h"
#include "client/treepane/CDevTreeSearch.h"
#include "client/treepane/CDevTreeState.h"
#include "client/treepane/CDevTreeUpdate.h"
#include "client/treepane/DevTreeDrag.h"
#include "client/treepane/DeviceTreeImage.h"

#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>
#include <cstdint>

namespace {

// The services of a pane built without a main window: every slot its null
// object.
const CMainServices& NoServices()
{
    static const CMainServices services;
    return services;
}

} // namespace

CDlgPaneDev::CDlgPaneDev(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services,
                         QWidget* parent)
    : QWidget(parent), m_owner(owner), m_model(model), m_services(services ? services : &NoServices()),
      m_search(new QComboBox(this)), m_tree(new CDGTreeCtrl(this)), m_reload(this)
{
    setObjectName("CDlgPaneDev");
    m_search->setEditable(true);
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setObjectName("search");
    m_tree->setObjectName("tree");
    m_tree->SetBeginDragHandler(
        [this](QTreeWidgetItem& item, _tagTreeDragBlock& block) { return OnBeginDrag(item, block); });
    m_tree->viewport()->installEventFilter(this);
    m_tree->viewport()->setMouseTracking(true);
    m_tree->installEventFilter(this);
    m_view = std::make_unique<CQtDevTreeView>(m_tree);
    m_view->SetImages(DeviceTreeIcons());
    // A vehicle's channel items are built when the vehicle is first opened
    // (a fleet of 10,000 vehicles has 40,000 or more channels, most never
    // looked at), with the channels' playing and recording state of then.
    m_view->SetChildFiller([this](DevTreeItem item) { m_model.devices.FillChannelItems(m_view.get(), item); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { m_view->BuildChildren(item); });

    // A match chosen with the mouse or Enter selects its device. Only the
    // operator's edits search again; the text a chosen or highlighted match
    // writes into the box does not.
    m_searchMatches = std::make_unique<CDevTreeSearch>(m_search, m_model.devices, this);
    m_treeState = std::make_unique<CDevTreeState>(m_tree, m_view.get());
    m_rows = std::make_unique<CDevTreeRows>(m_tree, m_view.get(), &m_index, &m_model.devices, m_services);
    m_update =
        std::make_unique<CDevTreeUpdate>(m_tree, m_view.get(), &m_model.devices, &m_index,
                                         [this](CVDvsDevice& device) { return m_rows->DeviceItemText(&device); });
    connect(m_search->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { OnSearchTextChanged(text); });
    connect(m_searchMatches->Completer(), QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                if (index.isValid())
                    SelectDevice(index.data(Qt::UserRole).toInt());
            });
    connect(m_search, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { SelectDevice(m_search->itemData(index).toInt()); });
    // Enter with the list closed: the device the text names.
    connect(m_search->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (const int id = m_searchMatches->DeviceOfText(m_search->lineEdit()->text()))
            SelectDevice(id);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { ApplySelectionEffects(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDoubleClick(item); });
    m_menu = std::make_unique<CDevTreeMenu>(*this, this, m_owner, m_model, m_services);
    connect(m_tree, &CDGTreeCtrl::RightClicked, this, [this] { m_menu->OnTreeRClick(); });
}

CDlgPaneDev::~CDlgPaneDev()
{
    // A running download ends before the pane goes.
    m_reload.Stop();
    m_menu.reset(); // a pending maintenance request ends with it
    // No device change is posted from here on.
    m_liveTarget.reset();
    VADERID_DEVDeviceChangeCB(nullptr, nullptr);
    if (m_initialised) {
        CVideoRecord::SetRefreshHook(nullptr);
        CVMgrDevice::SetChannelPlayingQuery(nullptr);
    }
    m_model.devices.Unregister(m_view.get());
}

void CDlgPaneDev::Init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_model.devices.RegisterTree(m_view.get(), GetLangText(kRootTextId), true, this);
    const QString picture = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/search.png";
    m_searchPicture.load(picture);
    // A local recording that starts or stops redraws its device's channels.
    CVideoRecord::SetRefreshHook([this](CVDvsDevice* device) { RefreshDevice(device, 0, 1); });
    // A channel shows as playing while a cell of the preview plays it, on
    // either stream (the cells tell the pane when they start and stop).
    CVMgrDevice::SetChannelPlayingQuery([this](int deviceId, int channel) {
        IPreviewPane* preview = m_services ? m_services->preview : nullptr;
        return preview &&
               (preview->IsChannelPlaying(deviceId, channel, 0) || preview->IsChannelPlaying(deviceId, channel, 1));
    });
    m_liveTarget = std::make_unique<CLiveTarget>(this);
    VADERID_DEVDeviceChangeCB(m_liveTarget->User(), &CDlgPaneDev::OnDeviceChangeCB);
    Refresh();
}

// ---- Callbacks (library threads: copy and post only) ------------------------

void CDlgPaneDev::OnDeviceChangeCB(int code, void* user)
{
    PostToLiveTarget<CDlgPaneDev>(user, DeviceListChanged{code});
}

bool CDlgPaneDev::event(QEvent* event)
{
    return DeliverPosted(event) || QWidget::event(event);
}

// ---- Tree items ------------------------------------------------------------------

QTreeWidgetItem* CDlgPaneDev::FindDeviceItem(int deviceId)
{
    QTreeWidgetItem* item = DeviceItem(deviceId);
    if (item)
        m_view->BuildChildren(item);
    return item;
}

int CDlgPaneDev::GetSelectedChannel(int* deviceId, int* channel)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (IsChannelItem(item)) {
        *deviceId = ItemData(item->parent());
        *channel = ItemData(item);
        return 1;
    }
    if (IsDeviceItem(item)) {
        *deviceId = ItemData(item);
        *channel = -1;
        return 1;
    }
    return 0;
}

IDevTreeSelection::ItemKind CDlgPaneDev::SelectedKind()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return ItemKind::None;
    if (IsChannelItem(item))
        return ItemKind::Channel;
    if (IsDeviceItem(item))
        return ItemKind::Device;
    return IsGroupItem(item) ? ItemKind::Group : ItemKind::Root;
}

CVDvsDevice* CDlgPaneDev::GetSelectedDevice(int* channel)
{
    int deviceId = 0;
    int c = -1;
    if (!GetSelectedChannel(&deviceId, &c))
        return nullptr;
    if (channel)
        *channel = c;
    return m_model.devices.FindDevice(deviceId);
}

CVDevGroup* CDlgPaneDev::GetSelectedGroup()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return IsGroupItem(item) ? m_model.devices.FindGroup(ItemData(item)) : nullptr;
}

void CDlgPaneDev::SelectDevice(int deviceId)
{
    QTreeWidgetItem* item = DeviceItem(deviceId);
    if (!item)
        return;
    // Its groups open, so that the item can be seen.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

// ---- What the status road tells the tree ----------------------------------------

// Without an event pane the tree shows the new status itself.
void CDlgPaneDev::OnDeviceStatus(CVDvsDevice* device, const _IDNGpsStatus& status)
{
    if (!m_services->HasEventPane())
        UpdateDeviceImage(device, &status);
}

void CDlgPaneDev::OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus* status)
{
    (void)online;
    if (device)
        m_rows->ShowOnlineChange(device, status);
}

void CDlgPaneDev::OnDeviceState(CVDvsDevice* device)
{
    UpdateDeviceImage(device, nullptr);
}

void CDlgPaneDev::OnDeviceText(CVDvsDevice* device)
{
    if (device)
        UpdateDeviceText(device->GetId());
}

// ---- Device-list changes -----------------------------------------------------------

void CDlgPaneDev::StartReload()
{
    m_reload.Start();
}

void CDlgPaneDev::OnDeviceChanged()
{
    StartReload();
    AddSystemEventLine(103, 0, GetLangText(31044), false);
}

void CDlgPaneDev::OnReloadResult(int kind, int generation)
{
    CVMgrDevice::MergeResult result;
    uint64_t before = 0;
    if (!m_reload.Merge(kind, generation, &m_model.devices, &result, &before))
        return;
    ShowMerge(before, result);
    RefreshAfterLoad();
}

size_t CDlgPaneDev::PendingReloadDevices()
{
    return m_reload.PendingDevices();
}

void CDlgPaneDev::OnDevListLoaded(CVMgrDevice* loaded)
{
    CVMgrDevice* model = &m_model.devices;
    if (!loaded)
        return;
    const uint64_t before = model->GetListRevision();
    ShowMerge(before, model->MergeFrom(*loaded));
    RefreshAfterLoad();
}

// A merge that changed online flags alone, of the list the tree shows,
// leaves the tree as it is (its items, the selection, the opened items,
// the scroll position): those devices show their new state as a rebuild
// would draw them, their groups are sorted again and the counts follow.
// The tree then counts as built from the model's list as it is now.
void CDlgPaneDev::ShowMerge(uint64_t revisionBefore, const CVMgrDevice::MergeResult& result)
{
    CVMgrDevice* model = &m_model.devices;
    if (result.listChanged || result.onlineChanged.empty() || revisionBefore != m_builtRevision)
        return;
    m_builtRevision = model->GetListRevision();
    // Shown as a status batch: the changes waiting for their frame are
    // taken with it, the view repaints once at its end.
    m_rows->Order().BeginStatusBatch();
    for (CVDvsDevice* device : result.onlineChanged)
        RefreshDevice(device, 0, 0);
    m_rows->Order().EndStatusBatch();
}

void CDlgPaneDev::Refresh()
{
    CVMgrDevice* model = &m_model.devices;
    m_update->Stop(); // built whole here
    bool inPlace = false;
    m_tree->setUpdatesEnabled(false);
    {
        // A new list rebuilds the tree: the selection, the opened items and
        // the scroll position of the items still there stay as they were.
        // A tree that shows the list's rows already keeps its items.
        const QSignalBlocker blocker(m_tree);
        m_builtRevision = model->GetListRevision();
        m_treeState->SaveScroll();
        inPlace = m_view->RebuildInPlace(*model, GetLangText(kRootTextId));
        if (inPlace) {
            model->RebuildViewsExcept(m_view.get());
        } else {
            m_treeState->Save();
            model->RebuildViews();
        }
        // The items the index kept are gone or reused: it finds none until
        // the count of all below makes it anew, in the walk that counts.
        m_index.Clear();
        m_treeState->Restore();
    }
    m_rows->UpdateGroupCounts(true, inPlace);
    TellGroupTable();
    m_tree->setUpdatesEnabled(true);
    if (QScrollBar* bar = m_tree->verticalScrollBar(); bar && m_treeState->ScrollToRestore() >= 0) {
        m_tree->doItemsLayout();
        bar->setValue(m_treeState->ScrollToRestore());
    }
    m_treeState->ClearScrollToRestore();
    ApplySelectionEffects();
    SubscribeDevices();
}

// The status poll and the alarm channel follow the devices of the list; a
// list that kept them (a re-login's, 100,000 numbers) is not handed again.
void CDlgPaneDev::SubscribeDevices()
{
    if (!m_owner || m_model.devices.GetIdnoRevision() == m_subscribedRevision)
        return;
    m_subscribedRevision = m_model.devices.GetIdnoRevision();
    char* idnos = nullptr;
    int count = 0;
    m_model.devices.GetIdnoList(&idnos, &count);
    m_owner->SetSubscribedDevices(idnos, count);
    delete[] idnos;
}

void CDlgPaneDev::RefreshAfterLoad()
{
    CVMgrDevice* model = &m_model.devices;
    if (model->GetListRevision() == m_builtRevision) {
        // The tree shows the model's list already (the list downloaded after
        // a lost link is mostly the one held): it stays, and the rest
        // follows the load as after a rebuild.
        model->RebuildViewsExcept(m_view.get());
        ApplySelectionEffects();
        SubscribeDevices();
    } else if (StartTreeUpdate()) {
        // The other views are built whole (they are small); the server
        // follows the new devices at once.
        model->RebuildViewsExcept(m_view.get());
        SubscribeDevices();
    } else {
        Refresh();
    }
    m_services->preview->RevalidateCells();
    m_services->voice->RefreshGroupNames();
    IMonitorListModel* monitors = m_services->monitorList;
    for (int row = 0; row < monitors->GetMonitorRowCount();) {
        if (!model->FindDevice(monitors->GetMonitorRowDeviceId(row)))
            monitors->RemoveMonitorRow(row); // the next row moved to this index
        else
            ++row;
    }
}

// A list that changed, for a tree built before: the tree keeps its items
// (and what the operator opened, selected and scrolled to) and follows the
// list in place, the groups at once and the devices a slice per turn of the
// event loop, so that 100,000 vehicles never hold the window in one event.
bool CDlgPaneDev::StartTreeUpdate()
{
    if (m_builtRevision == ~uint64_t{0})
        return false;
    const bool expand = theUIConfig.UI_DevTreeControl_Expand != 0 || m_model.devices.GetGroupCount() == 1;
    // The counted groups and the index, made from the tree as it is, spare
    // a walk of every device item in this event.
    std::vector<QTreeWidgetItem*> groups;
    CDevGroupCounts& counts = m_rows->Counts();
    const bool counted = counts.Generation() == m_view->Generation();
    for (int i = 0; counted && i < counts.GroupCount(); ++i)
        groups.push_back(counts.At(i).item);
    if (!m_update->Start(expand, counted ? &groups : nullptr))
        return false;
    // A list changed again meanwhile is placed again from the start.
    m_update->Run(m_treeUpdateSlice, [this] {
        if (m_model.devices.GetListRevision() != m_update->Revision())
            StartTreeUpdate();
        else
            FinishTreeUpdate();
    });
    return true;
}

void CDlgPaneDev::FinishTreeUpdate()
{
    // Sorts an open status batch waits for may name items that leave now:
    // every group is sorted here, from the model as it is.
    m_rows->Order().DropDirty();
    m_update->Finish();
    m_view->BeginReorders();
    for (QTreeWidgetItem* parent : m_update->Parents())
        m_rows->SortParent(parent);
    m_view->EndReorders();
    m_rows->UpdateGroupCounts(true);
    TellGroupTable();
    m_builtRevision = m_update->Revision();
    ApplySelectionEffects();
}

// ---- Selection, search, drag, double click, hover ----------------------------------

void CDlgPaneDev::ApplySelectionEffects()
{
    int channel = -1;
    CVDvsDevice* device = GetSelectedDevice(&channel);
    if (device) {
        const bool centre =
            !(m_services->map->GetMapType() == 1 && !theUIConfig.select_vehicle_after_devicetree_select);
        m_services->monitorList->SelectMonitorVehicle(device->GetId(), centre);
    }
    for (ISelectionFollower* follower : m_services->selectionFollowers)
        follower->OnDeviceSelected(device, device ? channel : -1);
}

QCompleter* CDlgPaneDev::SearchCompleter() const
{
    return m_searchMatches->Completer();
}

void CDlgPaneDev::OnSearchTextChanged(const QString& text)
{
    m_searchMatches->OnTextEdited(text, isVisible());
}

bool CDlgPaneDev::OnBeginDrag(QTreeWidgetItem& item, _tagTreeDragBlock& block)
{
    if (IsChannelItem(&item))
        FillDevTreeDrag(&block, kDragChannel, ItemData(item.parent()), ItemData(&item));
    else if (IsDeviceItem(&item))
        FillDevTreeDrag(&block, kDragDevice, ItemData(&item), 0);
    else if (IsGroupItem(&item))
        FillDevTreeDrag(&block, kDragGroup, ItemData(&item), 0);
    else
        FillDevTreeDrag(&block, kDragAll, 0, 0);
    m_tree->viewport()->update(m_tree->visualItemRect(&item));
    return true;
}

// A double click on a channel plays it, on a device plays its channels, in
// free cells of the preview (a click on the expand button only expands).
void CDlgPaneDev::OnDoubleClick(QTreeWidgetItem* item)
{
    if (!item || !theApp.GetDevDblClkLiveVideo())
        return;
    const QPoint pos = m_tree->viewport()->mapFromGlobal(QCursor::pos());
    const QRect rect = m_tree->visualItemRect(item);
    if (rect.contains(pos) && pos.x() < rect.left())
        return;
    m_tree->setCurrentItem(item);
    m_menu->PreviewSelected(theApp.GetDblClkMainStream());
}

void CDlgPaneDev::ShowHoverTip(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!IsChannelItem(item)) {
        QToolTip::hideText();
        return;
    }
    const std::string file = m_model.records.GetFileName(ItemData(item->parent()), ItemData(item), 0);
    if (file.empty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(m_tree->viewport()->mapToGlobal(pos), QString::fromStdString(file), m_tree);
}

bool CDlgPaneDev::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton)
            ShowHoverTip(move->position().toPoint());
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)
            return true; // never close the pane or the window around it
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Preview state, recording failure, map load ---------------------------------

void CDlgPaneDev::OnPreviewState(int deviceId, int changeFlag)
{
    if (CVDvsDevice* device = m_model.devices.FindDevice(deviceId))
        RefreshDevice(device, changeFlag, 0);
}

void CDlgPaneDev::OnRecordFailed(const _tagRecordFailure& failure)
{
    const std::string text = GetLangText(failure.status == -2 ? 16004 : 16033);
    if (CVDvsDevice* device = m_model.devices.FindDevice(failure.deviceId)) {
        const std::string line = FormatLangText(91193, "%s(%s): %s", device->GetName().c_str(),
                                                device->GetChannelName(failure.channel).c_str(), text.c_str());
        AddSystemEventLine(104, 1, line, false);
        if (m_owner)
            m_owner->ShowPopupMessage(line, GetLangText(31046));
    }
    m_model.records.StopRecord(failure.deviceId, failure.channel, failure.stream);
}

void CDlgPaneDev::OnMapLoaded()
{
    if (m_mapLoadTimerId)
        killTimer(m_mapLoadTimerId);
    // The wait comes from a hand-edited file: at most a day.
    const int seconds = std::clamp(theUIConfig.position_all_vehicle_mapload_waittime, 0, 86400);
    m_mapLoadTimerId = startTimer(seconds * 1000);
}

void CDlgPaneDev::OnTimer(int id)
{
    if (id != kMapLoadTimer)
        return;
    if (m_mapLoadTimerId)
        killTimer(m_mapLoadTimerId);
    m_mapLoadTimerId = 0;
    m_services->monitorList->AddOnlineToMonitor();
}

void CDlgPaneDev::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_mapLoadTimerId) {
        OnTimer(kMapLoadTimer);
        return;
    }
    QWidget::timerEvent(event);
}

// ---- Event lines ------------------------------------------------------------------

void CDlgPaneDev::AddSystemEventLine(int kind, int state, const std::string& text, bool warning)
{
    (void)state;
    if (_tagEventInfo* line = NewEventLine(kind, text, warning))
        m_services->eventPane->AddSystemEvent(line);
}

// What the tree left out of the server's group table, once for each table.
void CDlgPaneDev::TellGroupTable()
{
    bool refused = false;
    const std::string line = m_groupNotice.Next(m_model.devices.GroupTreeFacts(), &refused);
    if (!line.empty())
        AddSystemEventLine(103, 0, line, refused);
}

// ---- Layout and paint -------------------------------------------------------------

void CDlgPaneDev::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_search->setGeometry(0, 0, std::max(width() - 20, 0), 20);
    m_tree->setGeometry(0, 20, width(), std::max(height() - 20, 0));
}

void CDlgPaneDev::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_searchPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(width() - 17, 3, m_searchPicture);
}

// ---- Device information (alarm type 128) ----------------------------------------------

void CDlgPaneDev::ApplyDeviceInfo(const _IDNAlarmExtInfo& block, int oldChannelCount)
{
    CDevInfoUpdate(*m_view, m_index, m_model, *m_services, *m_menu).Apply(block, oldChannelCount);
}
