#include "client/devtree/CQtDevTreeView.h"

#include "client/model/CVMgrDevice.h"
#include "client/model/DevTreeItems.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// An item of the device tree: its text, image numbers and item data are
// members, read without a search through the item's roles (a tree of 10,000
// devices reads them hundreds of thousands of times a status batch; a build
// of 100,000 compares every text in one walk, one block per item). The
// roles still read and write them for any other reader.
class CDevTreeItem final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 0x5A;

    CDevTreeItem(int image, intptr_t data) : QTreeWidgetItem(kType), m_image(image), m_selected(image), m_data(data)
    {
        // The text is a member, but the item counts one column, as an item
        // with a text does: the widget's model tells of a change of its row
        // from its first column to its last.
        QTreeWidgetItem::setData(0, Qt::DisplayRole, QVariant());
    }
    static CDevTreeItem* Of(QTreeWidgetItem* item)
    {
        return item && item->type() == kType ? static_cast<CDevTreeItem*>(item) : nullptr;
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            if ((role == Qt::DisplayRole || role == Qt::EditRole) && m_hasText)
                return m_text;
            if (role == Qt::DecorationRole && m_shown >= 0)
                return m_icons->at(m_shown);
            if (role == CQtDevTreeView::kImageRole)
                return m_image;
            if (role == CQtDevTreeView::kSelectedImageRole)
                return m_selected;
            if (role == CQtDevTreeView::kDataRole)
                return QVariant::fromValue<qlonglong>(m_data);
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole && role < CQtDevTreeView::kImageRole) ||
            role > CQtDevTreeView::kDataRole)
            m_plain = false; // a role of its own: never taken back for another build
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            SetText(value.toString());
        else if (column == 0 && role == CQtDevTreeView::kImageRole)
            SetMember(&m_image, value.toInt());
        else if (column == 0 && role == CQtDevTreeView::kSelectedImageRole)
            SetMember(&m_selected, value.toInt());
        else if (column == 0 && role == CQtDevTreeView::kDataRole)
            SetMember(&m_data, static_cast<intptr_t>(value.toLongLong()));
        else {
            if (column == 0 && role == Qt::DecorationRole)
                m_shown = -1; // an icon of its own from now on
            QTreeWidgetItem::setData(column, role, value);
        }
    }
    QTreeWidgetItem* clone() const override
    {
        auto* copy = new CDevTreeItem(m_image, m_data);
        copy->m_selected = m_selected;
        static_cast<QTreeWidgetItem&>(*copy) = *this;
        copy->m_text = m_text;
        copy->m_hasText = m_hasText;
        copy->m_icons = m_icons;
        copy->m_shown = m_shown;
        copy->m_place = m_place;
        if (m_deferred)
            copy->SetDeferred(true);
        for (int i = 0; i < childCount(); ++i)
            copy->addChild(child(i)->clone());
        return copy;
    }

    const QString& Text() const { return m_text; }
    // Tells the widget when the text changes.
    void SetText(const QString& text)
    {
        if (m_hasText && text == m_text)
            return;
        m_text = text;
        m_hasText = true;
        emitDataChanged();
    }
    // Its children are built on demand and not yet there (the indicator
    // policy follows the flag; nothing else sets it).
    bool IsDeferred() const { return m_deferred; }
    void SetDeferred(bool deferred)
    {
        if (deferred == m_deferred)
            return;
        m_deferred = deferred;
        setChildIndicatorPolicy(deferred ? ShowIndicator : DontShowIndicatorWhenChildless);
    }
    int Image() const { return m_image; }
    int SelectedImage() const { return m_selected; }
    intptr_t Data() const { return m_data; }
    // Only its text, images and data were ever set (and its flags are the
    // usual ones): a later build can take it back as a new item.
    bool Plain() const
    {
        static const Qt::ItemFlags usual = QTreeWidgetItem().flags();
        return m_plain && flags() == usual;
    }
    // Out of any widget and without children: as a new item of these images
    // (the text stays for the caller to set).
    void Renew(int image)
    {
        m_image = image;
        m_selected = image;
        m_place = {};
        SetDeferred(false);
    }
    // Tells the widget of a change of the members.
    void Changed() { emitDataChanged(); }
    // Shows icon number `shown` of the strip (no icon copy is stored in the
    // item: a tree of 100,000 devices changes its images without them).
    // While the widget's model is silenced (a status batch that repaints
    // once at its end) nobody would hear of the change: the model is not
    // asked for the item's place, a search through its parent's children.
    void ShowIcon(const std::shared_ptr<const QVector<QIcon>>& icons, int shown)
    {
        if (m_icons != icons)
            m_icons = icons;
        m_shown = shown;
        if (QTreeWidget* widget = treeWidget(); widget && widget->model()->signalsBlocked())
            return;
        emitDataChanged();
    }
    // Where the model's last sort put it (rank -1: not sorted since it was
    // made, or forgotten), its online flag as told since.
    const DevTreeSortPlace& Place() const { return m_place; }
    void SetPlace(const DevTreeSortPlace& place) { m_place = place; }
    void SetPlaceOnline(bool online) { m_place.online = online; }
    // The key of the tree order: kind, online devices first, rank.
    int64_t PlaceKey() const
    {
        const int64_t offline = m_place.kind == 1 && !m_place.online ? 1 : 0;
        return (int64_t{m_place.kind} << 40) | (offline << 32) | static_cast<uint32_t>(m_place.rank);
    }
    // Both image numbers; false when they were already these.
    bool SetImages(int image, int selected)
    {
        if (image == m_image && selected == m_selected)
            return false;
        m_image = image;
        m_selected = selected;
        return true;
    }

private:
    template <typename T>
    void SetMember(T* member, T value)
    {
        if (*member == value)
            return;
        *member = value;
        emitDataChanged();
    }

    QString m_text;
    bool m_hasText = false;
    int m_image;
    int m_selected;
    intptr_t m_data;
    bool m_deferred = false;
    // The strip and the number of the icon shown; -1: the item's own icon
    // (none, or one set on it directly).
    std::shared_ptr<const QVector<QIcon>> m_icons;
    int m_shown = -1;
    bool m_plain = true;
    DevTreeSortPlace m_place;
};

bool IsChannelImage(int image)
{
    return image >= devimg::kChannelIdle && image <= devimg::kChannelPlayingRecorded;
}

// The taken children in the given order; as they were when the order is not
// a permutation of them.
QList<QTreeWidgetItem*> InOrder(const QList<QTreeWidgetItem*>& taken, const std::vector<DevTreeItem>& order)
{
    QSet<QTreeWidgetItem*> left(taken.begin(), taken.end());
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(taken.size());
    for (DevTreeItem item : order)
        if (left.remove(CQtDevTreeView::Item(item)))
            sorted.append(CQtDevTreeView::Item(item));
    return sorted.size() == taken.size() ? sorted : taken;
}

} // namespace

CQtDevTreeView::~CQtDevTreeView()
{
    FreeSpares();
    DeleteItemTrees(m_pending);
    // The widget's items go with the view that made them, bottom up: the
    // widget would delete them with a call per level.
    if (m_tree) {
        const QSignalBlocker quiet(m_tree.data());
        if (QItemSelectionModel* selection = m_tree->selectionModel()) {
            const QSignalBlocker quietSelection(selection);
            selection->clear();
        }
        DeleteItemTrees(m_tree->invisibleRootItem()->takeChildren());
    }
}

void CQtDevTreeView::DeleteItemTrees(const QList<QTreeWidgetItem*>& items)
{
    // Qt frees an item's children with a call per level, so an item with
    // grandchildren first gives its children up and they are freed in turn
    // from here: however deep the groups nest, no free goes deeper than one
    // level. An item whose children are all leaves (a group of devices, a
    // device with its channels) is freed whole, which costs far less than
    // taking its children from it one by one.
    std::vector<QTreeWidgetItem*> stack(items.begin(), items.end());
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        bool leavesOnly = true;
        for (int i = 0, n = item->childCount(); i < n && leavesOnly; ++i)
            leavesOnly = item->child(i)->childCount() == 0;
        if (!leavesOnly) {
            const QList<QTreeWidgetItem*> children = item->takeChildren();
            stack.insert(stack.end(), children.begin(), children.end());
        }
        delete item;
    }
}

void CQtDevTreeView::DeleteAllItems()
{
    ++m_generation;
    ++m_placeEdits;
    m_stepItem = nullptr;
    m_stepIndex = -1;
    DeleteItemTrees(m_pending);
    m_pending.clear();
    m_pendingExpanded.clear();
    m_pendingCurrent = nullptr;
    m_texts.clear();
    FreeSpares();
    // The selection goes first, as a clear does it, so that no item leaves
    // selected; the items are taken out, then the empty model is reset as a
    // clear always did (current item and opened items forgotten).
    if (QItemSelectionModel* selection = m_tree->selectionModel())
        selection->clear();
    const QList<QTreeWidgetItem*> items = m_tree->invisibleRootItem()->takeChildren();
    m_tree->clear();
    KeepSpares(items);
}

namespace {

// A spare item's key: its kind (group or device) and id.
int64_t SpareKey(int image, intptr_t data)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(data)) |
                                (uint64_t{image == devimg::kGroup ? 1u : 0u} << 32));
}

} // namespace

void CQtDevTreeView::KeepSpares(const QList<QTreeWidgetItem*>& items)
{
    // Depth first, each parent before its children, as a build inserts them.
    std::vector<QTreeWidgetItem*> stack(items.rbegin(), items.rend());
    m_spares.reserve(m_spares.size() + static_cast<size_t>(items.size()));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->childCount() > 0) {
            const QList<QTreeWidgetItem*> children = item->takeChildren();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.push_back(*child);
        }
        CDevTreeItem* own = CDevTreeItem::Of(item);
        if (own && own->Plain() && own->Image() == own->SelectedImage() && own->Image() != devimg::kRoot &&
            !IsChannelImage(own->Image()))
            m_spares.push_back(item);
        else
            m_spareOthers.push_back(item);
    }
}

QTreeWidgetItem* CQtDevTreeView::TakeSpare(const std::string& text, int image, intptr_t data)
{
    if (image == devimg::kRoot || IsChannelImage(image) || m_spares.empty())
        return nullptr;
    const auto matches = [&](const QTreeWidgetItem* item) {
        const auto* own = static_cast<const CDevTreeItem*>(item);
        return own->Data() == data && (own->Image() == devimg::kGroup) == (image == devimg::kGroup);
    };
    while (m_spareNext < m_spares.size() && !m_spares[m_spareNext])
        ++m_spareNext;
    size_t at = m_spareNext;
    if (at >= m_spares.size() || !matches(m_spares[at])) {
        if (!m_spareIndexMade) {
            // The first item out of the old order: the index of the rest
            // (the first of an id keeps it), made once a build.
            m_spareIndexMade = true;
            m_spareIndex.reserve(m_spares.size());
            for (size_t i = 0; i < m_spares.size(); ++i) {
                if (const auto* own = static_cast<const CDevTreeItem*>(m_spares[i]))
                    m_spareIndex.emplace(SpareKey(own->Image(), own->Data()), i);
            }
        }
        const auto found = m_spareIndex.find(SpareKey(image, data));
        if (found == m_spareIndex.end() || !m_spares[found->second] || !matches(m_spares[found->second]))
            return nullptr;
        at = found->second;
    }
    auto* item = static_cast<CDevTreeItem*>(std::exchange(m_spares[at], nullptr));
    m_spareNext = at + 1;
    item->Renew(image);
    if (!QAnyStringView::equal(item->Text(), QUtf8StringView(text)))
        item->SetText(ItemText(text));
    return item;
}

void CQtDevTreeView::FreeSpares()
{
    for (QTreeWidgetItem* item : m_spares)
        delete item;
    qDeleteAll(m_spareOthers);
    m_spares.clear();
    m_spareNext = 0;
    m_spareIndex.clear();
    m_spareIndexMade = false;
    m_spareOthers.clear();
}

void CQtDevTreeView::BeginBuild()
{
    m_building = true;
}

void CQtDevTreeView::EndBuild()
{
    if (!m_building)
        return;
    m_building = false;
    FreeSpares(); // what the build did not take back
    const QList<QTreeWidgetItem*> items = std::exchange(m_pending, {});
    m_tree->addTopLevelItems(items);
    for (QTreeWidgetItem* item : std::exchange(m_pendingExpanded, {}))
        item->setExpanded(true);
    if (QTreeWidgetItem* current = std::exchange(m_pendingCurrent, nullptr))
        m_tree->setCurrentItem(current);
}

namespace {

constexpr int kAhead = 8;

void PrefetchItem(const QTreeWidgetItem* item)
{
    const char* at = reinterpret_cast<const char*>(item);
    for (size_t line = 0; line < sizeof(CDevTreeItem); line += 64)
        __builtin_prefetch(at + line);
}

// The item a build would take back for a row of this kind and id (as
// KeepSpares keeps and TakeSpare finds them), or the root a build makes.
bool ShowsRow(const CDevTreeItem* own, const CDevTreePlan::Row& row)
{
    if (!own || !own->Plain() || own->Image() != own->SelectedImage() || own->Data() != row.id)
        return false;
    if (row.kind == CDevTreePlan::kRootRow)
        return own->Image() == devimg::kRoot;
    return own->Image() != devimg::kRoot && !IsChannelImage(own->Image()) &&
           (own->Image() == devimg::kGroup) == (row.kind == CDevTreePlan::kGroupRow);
}

} // namespace

bool CQtDevTreeView::RebuildInPlace(CVMgrDevice& model, const std::string& rootText)
{
    CDevTreeItem* root = m_tree->topLevelItemCount() == 1 ? CDevTreeItem::Of(m_tree->topLevelItem(0)) : nullptr;
    if (!m_inPlaceAllowed || !m_filler || m_building || !root || !root->Plain())
        return false;
    model.MakeTreePlan(&m_plan, rootText);
    const std::vector<CDevTreePlan::Row>& rows = m_plan.Rows();
    if (rows.empty() || !ShowsRow(root, rows.front()))
        return false;
    ++m_generation;
    ++m_placeEdits;
    m_stepItem = nullptr;
    m_stepIndex = -1;
    // A selected channel's vehicle has its channels again, and the same
    // channel is selected (or the root, when it has no such channel now).
    QTreeWidgetItem* current = m_tree->currentItem();
    QTreeWidgetItem* currentDevice = nullptr;
    intptr_t currentChannel = -1;
    if (current && current->parent() && devtree::IsChannelItem(this, current)) {
        currentDevice = current->parent();
        currentChannel = GetItemData(current);
    }
    // Device items with channel items built, whether their channels come
    // again; groups (or the root) without children, whether they open.
    std::vector<std::pair<CDevTreeItem*, bool>> withChannels;
    std::vector<std::pair<CDevTreeItem*, bool>> childless;
    std::vector<CDevTreeItem*> closeChildless;
    bool changed = false;
    {
        // The view hears of no item's text or image (it repaints once).
        const QSignalBlocker quiet(m_tree->model());
        const auto show = [&](CDevTreeItem* own, const CDevTreePlan::Row& row) {
            const std::string_view text = m_plan.Text(row);
            if (!QAnyStringView::equal(own->Text(), QUtf8StringView(text))) {
                own->SetText(QString::fromUtf8(text));
                changed = true;
            }
            changed = own->SetImages(row.image, row.image) || changed;
            ShowImage(own, row.image);
            own->SetPlace(row.place);
        };
        m_rowItems.assign(rows.size(), nullptr);
        m_rowItems[0] = root;
        show(root, rows.front());
        if (rows.front().next == 1)
            childless.emplace_back(root, true);
        m_parents.clear();
        m_parents.emplace_back(root, 0);
        while (!m_parents.empty()) {
            const auto [parent, parentRow] = m_parents.back();
            m_parents.pop_back();
            const int count = parent->childCount();
            int i = 0;
            for (uint32_t at = parentRow + 1; at < rows[parentRow].next; at = rows[at].next, ++i) {
                // At 100,000 vehicles each item is a miss to memory: the
                // items two steps ahead are asked for, and the texts of
                // those a step ahead (whose items came meanwhile), so that
                // the misses overlap.
                if (i + 2 * kAhead < count)
                    PrefetchItem(parent->child(i + 2 * kAhead));
                if (i + kAhead < count)
                    if (const CDevTreeItem* ahead = CDevTreeItem::Of(parent->child(i + kAhead)))
                        __builtin_prefetch(ahead->Text().constData());
                const CDevTreePlan::Row& row = rows[at];
                CDevTreeItem* own = i < count ? CDevTreeItem::Of(parent->child(i)) : nullptr;
                if (!ShowsRow(own, row))
                    return false;
                m_rowItems[at] = own;
                show(own, row);
                if (row.kind == CDevTreePlan::kGroupRow) {
                    if (row.next == at + 1)
                        childless.emplace_back(own, m_plan.Expand());
                    m_parents.emplace_back(own, at);
                } else if (own->childCount() > 0) {
                    withChannels.emplace_back(own, row.channelsDeferrable);
                } else {
                    own->SetDeferred(row.channelsDeferrable);
                    // A vehicle without channels opens with none built.
                    if (!row.channelsDeferrable && own->isExpanded())
                        closeChildless.push_back(own);
                }
            }
            if (i != count)
                return false;
        }
    }
    if (changed)
        m_tree->viewport()->update();
    // The channel items come again for an open vehicle and the selected
    // channel's, with the names and state of now; the others' wait for the
    // vehicle to open, as after a build.
    for (const auto& [own, deferrable] : withChannels) {
        const bool open = own->isExpanded();
        qDeleteAll(own->takeChildren());
        own->SetDeferred(deferrable);
        if (open || own == currentDevice) {
            BuildChildren(own);
            own->setExpanded(open);
        }
    }
    for (const auto& [own, open] : childless)
        own->setExpanded(open);
    for (CDevTreeItem* own : closeChildless)
        own->setExpanded(false);
    if (currentDevice) {
        current = nullptr;
        for (int i = 0; i < currentDevice->childCount() && !current; ++i) {
            QTreeWidgetItem* channel = currentDevice->child(i);
            if (devtree::IsChannelItem(this, channel) && GetItemData(channel) == currentChannel)
                current = channel;
        }
    }
    m_tree->setCurrentItem(current ? current : root);
    return true;
}

void CQtDevTreeView::DeferChildren(DevTreeItem item)
{
    if (CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        own->SetDeferred(true);
}

bool CQtDevTreeView::HasDeferredChildren(DevTreeItem item) const
{
    const CDevTreeItem* own = CDevTreeItem::Of(Item(item));
    return own && own->IsDeferred();
}

void CQtDevTreeView::BuildChildren(DevTreeItem item)
{
    CDevTreeItem* own = CDevTreeItem::Of(Item(item));
    if (!own || !own->IsDeferred())
        return;
    own->SetDeferred(false);
    if (m_filler)
        m_filler(item);
}

// A top-level item of the running build, or an item below one.
bool CQtDevTreeView::IsPending(QTreeWidgetItem* item) const
{
    if (m_pending.isEmpty())
        return false;
    while (item->parent())
        item = item->parent();
    return m_pending.contains(item);
}

void CQtDevTreeView::ShowImage(QTreeWidgetItem* item, int image)
{
    if (image < 0 || image >= m_images.size())
        return;
    if (CDevTreeItem* own = CDevTreeItem::Of(item)) {
        if (!m_shared)
            m_shared = std::make_shared<const QVector<QIcon>>(m_images);
        own->ShowIcon(m_shared, image);
    } else {
        item->setIcon(0, m_images[image]);
    }
}

DevTreeItem CQtDevTreeView::InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data)
{
    ++m_placeEdits;
    QTreeWidgetItem* item = m_building ? TakeSpare(text, image, data) : nullptr;
    if (!item) {
        item = new CDevTreeItem(image, data);
        item->setText(0, ItemText(text));
    }
    ShowImage(item, image);
    if (parent)
        Item(parent)->addChild(item);
    else if (m_building)
        m_pending.append(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

// Channel names repeat across devices ("CH1", "CH2", ...): one shared text
// each, not one copy per item.
QString CQtDevTreeView::ItemText(const std::string& text)
{
    if (auto it = m_texts.find(text); it != m_texts.end())
        return it->second;
    QString converted = QString::fromStdString(text);
    if (m_texts.size() < kSharedTexts)
        m_texts.emplace(text, converted);
    return converted;
}

DevTreeItem CQtDevTreeView::GetRootItem() const
{
    if (!m_pending.isEmpty())
        return m_pending.front();
    return m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr;
}

DevTreeItem CQtDevTreeView::GetChildItem(DevTreeItem item) const
{
    QTreeWidgetItem* parent = Item(item);
    return parent && parent->childCount() ? parent->child(0) : nullptr;
}

DevTreeItem CQtDevTreeView::GetNextSiblingItem(DevTreeItem item) const
{
    QTreeWidgetItem* current = Item(item);
    if (!current)
        return nullptr;
    if (QTreeWidgetItem* parent = current->parent()) {
        int index = current == m_stepItem && m_stepIndex >= 0 && m_stepIndex < parent->childCount() &&
                            parent->child(m_stepIndex) == current
                        ? m_stepIndex
                        : parent->indexOfChild(current);
        ++index;
        QTreeWidgetItem* next = index < parent->childCount() ? parent->child(index) : nullptr;
        m_stepItem = next;
        m_stepIndex = index;
        return next;
    }
    if (int pending = m_pending.indexOf(current); pending >= 0)
        return pending + 1 < m_pending.size() ? m_pending.at(pending + 1) : nullptr;
    int index = m_tree->indexOfTopLevelItem(current) + 1;
    return index < m_tree->topLevelItemCount() ? m_tree->topLevelItem(index) : nullptr;
}

DevTreeItem CQtDevTreeView::GetParentItem(DevTreeItem item) const
{
    return item ? Item(item)->parent() : nullptr;
}

int CQtDevTreeView::GetItemImage(DevTreeItem item) const
{
    if (const CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        return own->Image();
    return Item(item)->data(0, kImageRole).toInt();
}

int CQtDevTreeView::GetItemSelectedImage(DevTreeItem item) const
{
    if (const CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        return own->SelectedImage();
    return Item(item)->data(0, kSelectedImageRole).toInt();
}

void CQtDevTreeView::SetItemImage(DevTreeItem item, int image, int selectedImage)
{
    // The same images again change nothing the operator sees: the widget is
    // not told, which spares it a repaint request per row of a status batch.
    if (CDevTreeItem* own = CDevTreeItem::Of(Item(item))) {
        if (!own->SetImages(image, selectedImage))
            return;
        if (image >= 0 && image < m_images.size())
            ShowImage(own, image); // tells the widget
        else
            own->Changed();
        return;
    }
    Item(item)->setData(0, kImageRole, image);
    Item(item)->setData(0, kSelectedImageRole, selectedImage);
    ShowImage(Item(item), image);
}

intptr_t CQtDevTreeView::GetItemData(DevTreeItem item) const
{
    if (const CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        return own->Data();
    return static_cast<intptr_t>(Item(item)->data(0, kDataRole).toLongLong());
}

std::string CQtDevTreeView::GetItemText(DevTreeItem item) const
{
    return Item(item)->text(0).toStdString();
}

void CQtDevTreeView::SetItemText(DevTreeItem item, const std::string& text)
{
    Item(item)->setText(0, QString::fromStdString(text));
}

void CQtDevTreeView::ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order)
{
    QTreeWidgetItem* p = Item(parent);
    if (!p || static_cast<int>(order.size()) != p->childCount())
        return;
    m_stepItem = nullptr;
    if (!p->treeWidget()) {
        // Out of the widget (a build): nothing shown to keep.
        const QList<QTreeWidgetItem*> taken = p->takeChildren();
        p->addChildren(InOrder(taken, order));
        return;
    }
    // The rows move; what the operator sees of them stays: the selected
    // item, every opened item below the parent and the scroll position.
    // Taking an item out of the view forgets its expansion and moves the
    // selection to its parent, so both are put back, without telling the
    // owner of a selection that did not change for it.
    std::vector<QTreeWidgetItem*> expanded;
    std::vector<QTreeWidgetItem*> stack{p};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (child->childCount() == 0)
                continue;
            if (child->isExpanded())
                expanded.push_back(child);
            stack.push_back(child);
        }
    }
    const bool alone = m_reorderDepth == 0;
    const KeptView kept = alone ? TakeView() : KeptView{};
    {
        const QSignalBlocker blocker(m_tree);
        const QList<QTreeWidgetItem*> taken = p->takeChildren();
        p->addChildren(InOrder(taken, order));
        for (QTreeWidgetItem* item : expanded)
            item->setExpanded(true);
    }
    m_kept.moved = true;
    if (alone)
        PutBack(kept);
}

CQtDevTreeView::KeptView CQtDevTreeView::TakeView() const
{
    KeptView kept;
    kept.current = m_tree->currentItem();
    kept.selected = m_tree->selectedItems();
    const QScrollBar* bar = m_tree->verticalScrollBar();
    kept.scroll = bar ? bar->value() : 0;
    return kept;
}

void CQtDevTreeView::PutBack(const KeptView& kept)
{
    {
        const QSignalBlocker blocker(m_tree);
        if (kept.current && m_tree->currentItem() != kept.current)
            m_tree->setCurrentItem(kept.current, 0, QItemSelectionModel::NoUpdate);
        // Only a selection the moves changed is put back: clearing it lays
        // the whole tree out at once.
        if (m_tree->selectedItems() != kept.selected) {
            m_tree->clearSelection();
            for (QTreeWidgetItem* item : kept.selected)
                item->setSelected(true);
        }
    }
    if (QScrollBar* bar = m_tree->verticalScrollBar()) {
        m_tree->doItemsLayout();
        bar->setValue(kept.scroll);
    }
}

void CQtDevTreeView::BeginReorders()
{
    if (m_reorderDepth++ > 0)
        return;
    m_kept = TakeView();
    m_kept.moved = false;
}

void CQtDevTreeView::EndReorders()
{
    if (m_reorderDepth == 0 || --m_reorderDepth > 0)
        return;
    const KeptView kept = std::exchange(m_kept, KeptView{});
    if (kept.moved)
        PutBack(kept);
}

void CQtDevTreeView::SetSortPlace(DevTreeItem item, const DevTreeSortPlace& place)
{
    ++m_placeEdits;
    if (CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        own->SetPlace(place);
}

void CQtDevTreeView::SetItemOnline(DevTreeItem item, bool online, bool followed)
{
    CDevTreeItem* own = CDevTreeItem::Of(Item(item));
    if (!own || own->Place().online == online)
        return;
    if (!followed)
        ++m_placeEdits;
    own->SetPlaceOnline(online);
}

void CQtDevTreeView::ForgetSortPlace(DevTreeItem item)
{
    ++m_placeEdits;
    if (CDevTreeItem* own = CDevTreeItem::Of(Item(item)))
        own->SetPlace({});
}

int CQtDevTreeView::SortByPlaces(DevTreeItem parent)
{
    QTreeWidgetItem* p = Item(parent);
    if (!p)
        return 0;
    const int count = p->childCount();
    bool inOrder = true;
    int64_t last = 0;
    for (int i = 0; i < count; ++i) {
        const CDevTreeItem* own = CDevTreeItem::Of(p->child(i));
        if (!own || own->Place().rank < 0)
            return -1;
        const int64_t key = own->PlaceKey();
        inOrder = inOrder && (i == 0 || last <= key);
        last = key;
    }
    if (inOrder)
        return 0;
    std::vector<std::pair<int64_t, DevTreeItem>> keyed;
    keyed.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keyed.emplace_back(static_cast<const CDevTreeItem*>(p->child(i))->PlaceKey(), p->child(i));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DevTreeItem> order;
    order.reserve(keyed.size());
    for (const auto& [key, item] : keyed)
        order.push_back(item);
    ReorderChildren(parent, order);
    return 1;
}

void CQtDevTreeView::Expand(DevTreeItem item)
{
    if (!item)
        return;
    if (m_building && IsPending(Item(item)))
        m_pendingExpanded.push_back(Item(item));
    else
        Item(item)->setExpanded(true);
}

void CQtDevTreeView::SelectItem(DevTreeItem item)
{
    if (!item)
        return;
    if (m_building && IsPending(Item(item)))
        m_pendingCurrent = Item(item);
    else
        m_tree->setCurrentItem(Item(item));
}
