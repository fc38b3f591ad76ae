/*
 * Shows the channel groups as a two-level tree, starts previews from it and lets the operator edit
 * the groups. The pane loads the groups once in Init and rebuilds its tree whenever the manager
 * reports a change. RunEditor opens a modal editor on the same model; the editor changes manager,
 * preview and its own rows together, and asks for a new group's name in a third dialog. Rows find
 * their data by the group's name in the item text and by device id and channel in item data roles,
 * so names must be unique.
 */
#include "client/mainwindow/CDlgPaneChannelGroup.h"

#include "base/CodePage.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/controls/ClipboardFormats.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/CDlgPaneDev.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace {

// Positions in the strip of DeviceTreeIcons, which Image looks up.
constexpr int kGroupImage = 0;
constexpr int kChannelImage = 7;
constexpr int kRootTextId = 11003;
constexpr int kAddGroupCommand = 32944;
constexpr int kRemoveGroupCommand = 32945;
constexpr int kRemoveChannelCommand = 32946;

// Takes the place of a null services pointer, so m_services itself can be followed without a test.
// Being static, it outlives the panes that keep its address.
const CMainServices& NoServices()
{
    static const CMainServices services;
    return services;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

QIcon Image(int index)
{
    const QVector<QIcon>& icons = DeviceTreeIcons();
    // A strip shorter than expected gives an empty icon instead of a read past its end.
    return index < icons.size() ? icons[index] : QIcon();
}

// Channels count from 0 but show from 1: an unknown device 7 with channel 0 gives "7 - CH1", and a
// device "Gate" without a name for channel 2 gives "Gate - CH3".
std::string EntryText(CVMgrDevice& model, int deviceId, int channel)
{
    CVDvsDevice* device = model.FindDevice(deviceId);
    std::string channelName = device ? device->GetChannelName(channel) : std::string();
    if (channelName.empty())
        channelName = "CH" + std::to_string(channel + 1);
    return (device ? device->GetName() : std::to_string(deviceId)) + " - " + channelName;
}

QTreeWidgetItem* NewChannelItem(CVMgrDevice& model, QTreeWidgetItem* groupItem, int deviceId, int channel)
{
    // Given its parent here, the item joins the visible tree at once, which suits single
    // additions; FillChannelGroupTree builds its rows detached instead.
    auto* item = new QTreeWidgetItem(groupItem, {Q(EntryText(model, deviceId, channel))});
    item->setIcon(0, Image(kChannelImage));
    item->setData(0, kGroupEntryDeviceRole, deviceId);
    item->setData(0, kGroupEntryChannelRole, channel);
    return item;
}

bool IsChannelEntryItem(QTreeWidgetItem* item)
{
    // Having a parent is not enough: the device role must be set, which tells an entry from an
    // item without channel data.
    return item && item->parent() && item->data(0, kGroupEntryDeviceRole).isValid();
}

// The fixed messages of the manager go to a message box over the window.
void InstallMessageSink(QWidget* owner)
{
    // The manager has one sink for the whole class, and the lambda keeps a bare pointer to owner.
    // Each new owner replaces the one before, and the sink must be replaced or cleared when its
    // owner goes.
    CMgrChannelGroup::SetMessageSink([owner](const std::string& text) { ShowMessage(Q(text), owner); });
}

} // namespace

void FillChannelGroupTree(QTreeWidget* tree, const CClientModel& model)
{
    // Deletes the old items, so item pointers, the selection and opened groups do not survive a
    // refill.
    tree->clear();
    CMgrChannelGroup* groups = &model.channelGroups;
    // Items are made detached and inserted at once: one layout pass.
    const QIcon groupImage = Image(kGroupImage);
    const QIcon channelImage = Image(kChannelImage);
    QList<QTreeWidgetItem*> items;
    items.reserve(groups->GetGroupCount());
    for (const _tagChannelGroup& group : groups->Groups()) {
        auto* groupItem = new QTreeWidgetItem(QStringList{Q(group.GetName())});
        groupItem->setIcon(0, groupImage);
        QList<QTreeWidgetItem*> children;
        children.reserve(group.GetCount());
        for (const _tagGroupChannel& entry : group.entries) {
            auto* item = new QTreeWidgetItem(QStringList{Q(EntryText(model.devices, entry.deviceId, entry.channel))});
            item->setIcon(0, channelImage);
            item->setData(0, kGroupEntryDeviceRole, entry.deviceId);
            item->setData(0, kGroupEntryChannelRole, entry.channel);
            children.push_back(item);
        }
        groupItem->addChildren(children);
        items.push_back(groupItem);
    }
    // From here the tree owns the group items, and through them their children.
    tree->insertTopLevelItems(0, items);
}

// ---- The pane ---------------------------------------------------------------------------

CDlgPaneChannelGroup::CDlgPaneChannelGroup(const CClientModel& model, const CMainServices* services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services ? services : &NoServices()),
      m_hint(new QLabel(LangText(66004), this)), m_tree(new CDGTreeCtrl(this))
{
    setObjectName(QStringLiteral("CDlgPaneChannelGroup"));
    m_hint->setObjectName(QStringLiteral("ctl1252"));
    // A narrow column wraps the hint onto more lines rather than cutting it.
    m_hint->setWordWrap(true);
    m_tree->setObjectName(QStringLiteral("ctl1001"));
    m_tree->setHeaderHidden(true);
    // The handler fills the block when a drag starts; OnBeginDrag picks the format by the kind of
    // item.
    m_tree->SetBeginDragHandler(
        [this](QTreeWidgetItem& item, _tagTreeDragBlock& block) { return OnBeginDrag(item, block); });
    connect(m_tree, &CDGTreeCtrl::RightClicked, this, [this] { OnRClick(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDoubleClick(item); });
}

CDlgPaneChannelGroup::~CDlgPaneChannelGroup()
{
    // Both the sink and the change listener hold this pane's address, so they are cleared here;
    // the group manager must therefore outlive the pane.
    CMgrChannelGroup::SetMessageSink(nullptr);
    m_model.channelGroups.SetChangeListener(nullptr);
}

void CDlgPaneChannelGroup::Connect(CDlgPaneDev* devicePane, IDevPaneOwner* owner)
{
    // Both pointers are kept, not owned, and may be null: a double click tests each before using
    // it.
    m_devicePane = devicePane;
    m_owner = owner;
}

void CDlgPaneChannelGroup::Init()
{
    InstallMessageSink(this);
    // Init may run again: the file is read only the first time, while the message sink and the
    // tree are renewed at every call.
    if (!m_loaded) {
        m_loaded = true;
        CMgrChannelGroup& groups = m_model.channelGroups;
        // A path set beforehand stays; only an empty one gets the default file.
        if (groups.GetFilePath().empty())
            groups.SetFilePath(theApp.GetVideoPollGroupPath() + "GroupInfo.ini");
        groups.Clear();
        groups.Load();
        // Set after the loading, so the tree is not rebuilt by changes that Load reports; the one
        // refresh below shows the result.
        groups.SetChangeListener([this] { RefreshGroupTree(); });
    }
    RefreshGroupTree();
}

void CDlgPaneChannelGroup::RefreshGroupTree()
{
    FillChannelGroupTree(m_tree, m_model);
}

// Items that do not belong together, a null among them, give a default entry instead of a device
// and channel.
_tagGroupChannel CDlgPaneChannelGroup::GetItemChannel(QTreeWidgetItem* groupItem, QTreeWidgetItem* channelItem)
{
    if (!groupItem || !IsChannelEntryItem(channelItem) || channelItem->parent() != groupItem)
        return {};
    return {channelItem->data(0, kGroupEntryDeviceRole).toInt(), channelItem->data(0, kGroupEntryChannelRole).toInt()};
}

void CDlgPaneChannelGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hint takes the lines its text needs at this width (one at least);
    // the tree fills what is left below it.
    const int hintWidth = std::max(1, width() - 8);
    // At width 208 and height 300 the hint is 200 wide; if its text needs 34 pixels there, the
    // tree starts at 37 and is 300 - 37 - 1 = 262 high. The lower bounds keep the sizes valid in a
    // pane that is almost closed.
    const int hintHeight = std::max(18, m_hint->heightForWidth(hintWidth));
    m_hint->setGeometry(4, 2, hintWidth, hintHeight);
    const int treeTop = 3 + hintHeight;
    m_tree->setGeometry(1, treeTop, width() - 1, std::max(0, height() - treeTop - 1));
}

void CDlgPaneChannelGroup::OnRClick()
{
    QMenu menu(this);
    menu.addAction(LangText(66005))->setData(kConfigCommand);
    QAction* chosen = menu.exec(QCursor::pos());
    // A menu closed without a choice returns null and runs no command.
    if (chosen)
        OnCommand(chosen->data().toInt());
}

void CDlgPaneChannelGroup::OnCommand(int command)
{
    if (command == kConfigCommand)
        RunEditor();
}

bool CDlgPaneChannelGroup::RunEditor()
{
    bool changed = false;
    {
        // The inner block destroys the editor, and with it the registration of its device view,
        // before the pane's own tree is refreshed.
        CDlgPaneChannelGroupAdd editor(m_model, m_services, this);
        // While the modal editor is open, the manager's messages must appear over it and not
        // behind it on the pane.
        InstallMessageSink(&editor);
        editor.exec();
        changed = editor.IsChanged();
    }
    // The sink still points to the editor, which is gone by now.
    InstallMessageSink(this);
    if (changed) {
        RefreshGroupTree();
        // The editor may have taken the last channel out of a group that is being polled.
        m_services->preview->StopEmptyGroupPolling();
    }
    return changed;
}

bool CDlgPaneChannelGroup::OnBeginDrag(QTreeWidgetItem& item, _tagTreeDragBlock& block)
{
    if (item.parent()) {
        const _tagGroupChannel entry = GetItemChannel(item.parent(), &item);
        // Eight bytes: the device id in the first four and the channel in the last four, both in
        // the machine's byte order. The buffer comes from new[], so whoever takes the block over
        // must release it with delete[].
        block.data = new uint8_t[8];
        std::memcpy(block.data, &entry.deviceId, 4);
        std::memcpy(block.data + 4, &entry.channel, 4);
        block.size = 8;
        block.format = RegisterClipboardFormat("V_DEV_CHN_DRAG");
    } else {
        // Zeroed first, so the bytes behind a short name are defined. A name of up to 31 bytes in
        // the legacy code page leaves room for the closing zero in the 32.
        block.data = new uint8_t[32]();
        Utf8ToAnsiField(S(item.text(0)), reinterpret_cast<char*>(block.data), 32);
        block.size = 32;
        block.format = RegisterClipboardFormat("V_CHN_GROUP_DRAG");
    }
    m_tree->viewport()->update(m_tree->visualItemRect(&item));
    return true;
}

// A channel goes to the device pane's preview. A group replaces what the current page shows with
// its online channels, provided the preview is visible.
void CDlgPaneChannelGroup::OnDoubleClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (item->parent()) {
        const _tagGroupChannel entry = GetItemChannel(item->parent(), item);
        if (m_devicePane)
            m_devicePane->PreviewChannel(entry.deviceId, entry.channel, 0, nullptr, nullptr);
        return;
    }
    if (m_owner && !m_owner->IsPreviewVisible())
        return;
    // The item text is the key, so the group is looked up afresh instead of keeping a pointer that
    // an edit could make stale.
    _tagChannelGroup* group = m_model.channelGroups.FindGroup(S(item->text(0)));
    if (!group || group->GetCount() == 0)
        return;
    std::vector<_tagGroupChannel> online;
    group->GetOnlineChannels(&online);
    IPreviewPage* page = m_services->preview->GetCurrentPage();
    if (!page)
        return;
    // Runs even when no channel of the group is online; the page then ends up empty.
    page->CloseAllCells();
    const int cells = page->GetVisibleCellCount();
    // The smaller number decides: with 4 cells and 6 online channels the first 4 play, with 9
    // cells the last 3 stay closed.
    for (int i = 0; i < cells && i < static_cast<int>(online.size()); ++i)
        page->PlayInCell(i, online[static_cast<size_t>(i)].deviceId, online[static_cast<size_t>(i)].channel, false);
}

// ---- The editor ---------------------------------------------------------------------------

CDlgPaneChannelGroupAdd::CDlgPaneChannelGroupAdd(const CClientModel& model, const CMainServices* services,
                                                 QWidget* parent)
    : QDialog(parent), m_model(model), m_services(services ? services : &NoServices()),
      m_devices(new CDGTreeCtrl(this)), m_deviceView(std::make_unique<CQtDevTreeView>(m_devices)),
      m_groups(new QTreeWidget(this)), m_add(new QPushButton(QStringLiteral(">>"), this)),
      m_remove(new QPushButton(QStringLiteral("<<"), this)), m_addGroup(new QPushButton(LangText(66002), this))
{
    setObjectName(QStringLiteral("CDlgPaneChannelGroupAdd"));
    setWindowTitle(LangText(66005));
    m_devices->setObjectName(QStringLiteral("ctl1002"));
    m_devices->setHeaderHidden(true);
    m_groups->setObjectName(QStringLiteral("ctl1268"));
    m_groups->setHeaderHidden(true);
    m_add->setObjectName(QStringLiteral("ctl1004"));
    m_remove->setObjectName(QStringLiteral("ctl1005"));
    m_addGroup->setObjectName(QStringLiteral("ctl1006"));
    auto* deviceLabel = new QLabel(LangText(66006), this);
    deviceLabel->setObjectName(QStringLiteral("ctl1225"));
    auto* groupLabel = new QLabel(LangText(66007), this);
    groupLabel->setObjectName(QStringLiteral("ctl1267"));
    auto* note = new QLabel(LangText(66017), this);
    note->setObjectName(QStringLiteral("ctl1278"));
    note->setWordWrap(true);

    resize(620, 460);
    deviceLabel->setGeometry(10, 8, 250, 18);
    groupLabel->setGeometry(350, 8, 250, 18);
    m_devices->setGeometry(10, 28, 260, 360);
    m_groups->setGeometry(350, 28, 260, 360);
    m_add->setGeometry(285, 150, 50, 26);
    m_remove->setGeometry(285, 190, 50, 26);
    m_addGroup->setGeometry(350, 396, 120, 26);
    note->setGeometry(10, 396, 330, 56);

    // Set before BuildTree inserts the items, because their icons come from this strip.
    m_deviceView->SetImages(DeviceTreeIcons());
    // Only this view is built: rebuilding every registered view would give
    // the device tree pane new items behind its item index.
    m_model.devices.RegisterTree(m_deviceView.get(), GetLangText(kRootTextId), true, this);
    m_model.devices.BuildTree(m_deviceView.get(), GetLangText(kRootTextId), true);
    FillChannelGroupTree(m_groups, m_model);

    connect(m_add, &QPushButton::clicked, this, [this] { OnAddChannels(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_addGroup, &QPushButton::clicked, this, [this] { OnAddGroup(); });
    // Qt emits customContextMenuRequested only under this policy.
    m_groups->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_groups, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnGroupTreeRClick(pos); });
}

CDlgPaneChannelGroupAdd::~CDlgPaneChannelGroupAdd()
{
    // The view is destroyed with the dialog's members right after this body; the model would
    // otherwise keep a pointer to it.
    m_model.devices.Unregister(m_deviceView.get());
}

QTreeWidgetItem* CDlgPaneChannelGroupAdd::GetSelectedGroup(std::string* name) const
{
    QTreeWidgetItem* item = m_groups->currentItem();
    // With a channel selected, its group counts as the selected one, so channels can be added from
    // any row of the group.
    if (item && item->parent())
        item = item->parent();
    if (name)
        *name = item ? S(item->text(0)) : std::string();
    return item;
}

QTreeWidgetItem* CDlgPaneChannelGroupAdd::AppendChannelItem(QTreeWidgetItem* groupItem, int deviceId, int channel)
{
    return NewChannelItem(m_model.devices, groupItem, deviceId, channel);
}

// The checks go from the general to the particular, each with its own message: no group exists,
// none is selected, or the selected item on the left is neither device nor channel. Rows are added
// only for channels the manager has accepted, which keeps tree and model alike.
void CDlgPaneChannelGroupAdd::OnAddChannels()
{
    if (m_groups->topLevelItemCount() == 0) {
        ShowLangMessage(66008, this);
        return;
    }
    std::string name;
    QTreeWidgetItem* groupItem = GetSelectedGroup(&name);
    if (!groupItem) {
        ShowLangMessage(66011, this);
        return;
    }
    QTreeWidgetItem* item = m_devices->currentItem();
    const bool deviceItem = item && CVMgrDevice::IsDeviceItem(m_deviceView.get(), item);
    const bool channelItem = item && CVMgrDevice::IsChannelItem(m_deviceView.get(), item);
    if (!deviceItem && !channelItem) {
        ShowLangMessage(66009, this);
        return;
    }
    CMgrChannelGroup* groups = &m_model.channelGroups;
    CVMgrDevice* model = &m_model.devices;
    if (deviceItem) {
        CVDvsDevice* device = model->FindDevice(static_cast<int>(m_deviceView->GetItemData(item)));
        bool any = false;
        // A device the model no longer finds adds nothing. Channels the manager refuses are
        // skipped without a message: if it refuses 2 of 4, the other 2 still get rows and reach
        // the preview.
        for (int c = 0; device && c < device->GetChannelCount(); ++c) {
            if (groups->AddChannel(name, device->GetId(), c)) {
                AppendChannelItem(groupItem, device->GetId(), c);
                m_services->preview->OnGroupChannelAdded(device->GetId(), c, name);
                any = true;
            }
        }
        if (any)
            groupItem->setExpanded(true);
    } else {
        // A channel item carries only its channel number; the device id is in the data of its
        // parent.
        const int deviceId = static_cast<int>(m_deviceView->GetItemData(item->parent()));
        const int channel = static_cast<int>(m_deviceView->GetItemData(item));
        if (groups->AddChannel(name, deviceId, channel)) {
            AppendChannelItem(groupItem, deviceId, channel);
            groupItem->setExpanded(true);
            m_services->preview->OnGroupChannelAdded(deviceId, channel, name);
        } else {
            // Unlike the device case, a single refused channel is reported, through the sink that
            // RunEditor set to this dialog.
            CMgrChannelGroup::ShowMessage(CMgrChannelGroup::kMsgAddFail);
        }
        QTreeWidgetItem* parent = item->parent();
        const int index = parent->indexOfChild(item);
        // Moves on to the next channel, so repeated clicks add a device's channels one after the
        // other. The last channel stays selected.
        if (index + 1 < parent->childCount())
            m_devices->setCurrentItem(parent->child(index + 1));
    }
    // Also set when the manager refused the channel; RunEditor then merely refreshes once more.
    m_changed = true;
}

void CDlgPaneChannelGroupAdd::OnRemove()
{
    if (m_groups->topLevelItemCount() == 0) {
        ShowLangMessage(66010, this);
        return;
    }
    QTreeWidgetItem* item = m_groups->currentItem();
    if (!item) {
        ShowLangMessage(66011, this);
        return;
    }
    CMgrChannelGroup* groups = &m_model.channelGroups;
    IPreviewPane* preview = m_services->preview;
    if (item->parent()) {
        // The entry the item carries, wherever it stands in the group.
        const std::string name = S(item->parent()->text(0));
        const int deviceId = item->data(0, kGroupEntryDeviceRole).toInt();
        const int channel = item->data(0, kGroupEntryChannelRole).toInt();
        _tagChannelGroup* group = groups->FindGroup(name);
        if (group && group->Contains(deviceId, channel)) {
            // The index is taken, and the preview told, while the entry is still in the group;
            // after the removal the same index would name the following entry or none.
            const int index = groups->IndexOfChannel(name, deviceId, channel);
            preview->OnGroupChannelRemoved(index, name);
            groups->RemoveChannelAt(name, index);
        }
        // Deleting an item also takes it out of its tree. The row goes even if the manager no
        // longer holds the entry.
        delete item;
    } else {
        const std::string name = S(item->text(0));
        int answer = IDCANCEL;
        // A polled group gets its own question, and its polling stops only after OK, before the
        // group itself is removed.
        if (preview->IsGroupPolled(name)) {
            answer = AskLangOkCancel(66014, this);
            if (answer == IDOK)
                preview->StopGroupPolling(name);
        } else {
            answer = AskLangOkCancel(66015, this);
        }
        if (answer == IDOK) {
            groups->RemoveGroup(name);
            // Takes the channel rows below it along. The name was copied out earlier, so nothing
            // refers to the item any more.
            delete item;
        }
    }
    m_changed = true;
}

void CDlgPaneChannelGroupAdd::OnAddGroup()
{
    CDlgPaneChannelAdd dialog(m_model.channelGroups, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has already added the group to the manager; only the row is missing here. GetName
    // gives the trimmed name, so the item text matches the stored key.
    new QTreeWidgetItem(m_groups, {dialog.GetName()});
    m_changed = true;
}

void CDlgPaneChannelGroupAdd::OnGroupTreeRClick(const QPoint& pos)
{
    QMenu menu(this);
    if (m_groups->topLevelItemCount() == 0) {
        menu.addAction(LangText(66002))->setData(kAddGroupCommand);
    } else {
        QTreeWidgetItem* item = m_groups->itemAt(pos);
        // OnRemove works on the current item, so the clicked row must become current first. A
        // click on the empty area clears the selection, and a removal chosen there ends in the
        // message that nothing is selected.
        m_groups->setCurrentItem(item);
        if (item && item->parent()) {
            menu.addAction(LangText(66013))->setData(kRemoveChannelCommand);
            menu.addAction(LangText(66002))->setData(kAddGroupCommand);
        } else {
            menu.addAction(LangText(66002))->setData(kAddGroupCommand);
            menu.addAction(LangText(66012))->setData(kRemoveGroupCommand);
        }
    }
    QAction* chosen = menu.exec(m_groups->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    // Both removal commands lead to OnRemove, which tells a channel from a group by the item's
    // parent.
    if (chosen->data().toInt() == kAddGroupCommand)
        OnAddGroup();
    else
        OnRemove();
}

// ---- The name dialog ---------------------------------------------------------------------

CDlgPaneChannelAdd::CDlgPaneChannelAdd(CMgrChannelGroup& groups, QWidget* parent)
    : QDialog(parent), m_groups(groups), m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("CDlgPaneChannelAdd"));
    setWindowTitle(LangText(66002));
    auto* label = new QLabel(LangText(66003), this);
    label->setObjectName(QStringLiteral("ctl1270"));
    m_edit->setObjectName(QStringLiteral("ctl1000"));
    auto* ok = new QPushButton(LangText(10001), this);
    ok->setObjectName(QStringLiteral("ctl1004"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(LangText(10003), this);
    cancel->setObjectName(QStringLiteral("ctl1005"));
    resize(320, 110);
    label->setGeometry(10, 14, 90, 22);
    m_edit->setGeometry(100, 12, 210, 24);
    ok->setGeometry(120, 70, 90, 26);
    cancel->setGeometry(220, 70, 90, 26);
    // A name takes at most 31 bytes in the legacy code page, whole
    // characters only, so the stored name is the one typed.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string utf8 = S(text);
        if (AnsiLength(utf8) <= CMgrChannelGroup::kMaxNameBytes)
            return;
        // Read before setText, which moves the cursor to the end.
        const int cursor = m_edit->cursorPosition();
        // This emits textChanged again; the shortened name then passes the length test, so the
        // nested call returns at once.
        m_edit->setText(Q(AnsiToUtf8(CMgrChannelGroup::StoredName(utf8))));
        // The shorter text may end before the old position: cursor 33 in a text cut to 31
        // characters goes to 31.
        m_edit->setCursorPosition(std::min(cursor, static_cast<int>(m_edit->text().size())));
    });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgPaneChannelAdd::OnOk()
{
    // Trimmed before both tests, so a name of blanks counts as empty and "A " counts as the
    // existing "A".
    const QString name = m_edit->text().trimmed();
    if (name.isEmpty()) {
        ShowLangMessage(66000, this);
        return;
    }
    // Groups are found by name everywhere in the pane and the editor, so a second group of the
    // same name could not be told apart. The dialog stays open for another try.
    if (m_groups.FindGroup(S(name))) {
        ShowLangMessage(66001, this);
        return;
    }
    m_groups.AddGroup(S(name));
    // Set only on success, so GetName is meant to be read after the dialog was accepted.
    m_name = name;
    accept();
}
