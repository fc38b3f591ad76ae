#include "client/model/CDevTreeBuild.h"

#include "base/Utf16.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

// At 100,000 vehicles each record (and each fact of one, in a group's order)
// read is a miss to memory: what lies this many places ahead is asked for
// while the one in hand is read, so the misses overlap, not follow one
// another (the walk costs what the fleet's size does, not more).
constexpr size_t kAhead = 8;

// The parts of a device record a row reads: its id and name, its channel
// count, group and online flag.
void PrefetchDevice(const CVDvsDevice* device)
{
    const char* info = reinterpret_cast<const char*>(&device->GetInfo());
    __builtin_prefetch(info + rec::kDevId);
    __builtin_prefetch(info + rec::kDevName + rec::kTextBytes - 1);
    __builtin_prefetch(info + rec::kDevChnCount);
    __builtin_prefetch(info + rec::kDevOnline + sizeof(int32_t) - 1);
}

} // namespace

CDevTreeBuild::CDevTreeBuild(const CDevGroupTree& groups, const std::vector<CVDvsDevice*>& devices, OnlineQuery online,
                             const CDevModelSettings& settings)
    : m_groups(groups), m_groupsByParent(groups.Children()), m_flat(groups.Flat()), m_devices(devices),
      m_online(std::move(online)), m_settings(settings)
{
}

void CDevTreeBuild::MakePlan(CDevTreePlan* plan, const std::string& rootText, bool expand)
{
    plan->Clear(expand);
    ReadDevices(plan);
    std::vector<CDevTreePlan::Row>& rows = plan->MutableRows();
    rows.reserve(1 + m_devices.size() + m_groupsByParent.size());
    rows.push_back({CDevTreePlan::kRootRow,
                    false,
                    0,
                    devimg::kRoot,
                    0,
                    plan->AddText(rootText),
                    static_cast<uint32_t>(rootText.size()),
                    {},
                    nullptr});
    PlanRows(plan);
}

// One walk over the devices in the model's order: what each row shows;
// then the devices of each group put together (in id order, as they came).
void CDevTreeBuild::ReadDevices(CDevTreePlan* plan)
{
    const bool withNetFlow = m_settings.trafficShown;
    std::vector<CDevTreePlan::DeviceFacts>& all = plan->m_facts;
    std::string& texts = plan->m_deviceTexts;
    all.clear();
    all.reserve(m_devices.size());
    texts.clear();
    m_wideNames.clear();
    auto& ranges = plan->m_groupRange;
    ranges.clear();
    std::vector<int>& groupOf = plan->m_groupOf;
    groupOf.clear();
    groupOf.reserve(m_devices.size());
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (i + kAhead < m_devices.size())
            PrefetchDevice(m_devices[i + kAhead]);
        CVDvsDevice* device = m_devices[i];
        CDevTreePlan::DeviceFacts facts{device->GetId(), static_cast<uint32_t>(texts.size()), 0, 0, 0};
        facts.flags = static_cast<uint8_t>((device->GetOnline() ? CDevTreePlan::kShownOnline : 0) |
                                           (m_online(device) ? CDevTreePlan::kOnlineInOrder : 0) |
                                           (device->GetChannelCount() > 0 ? CDevTreePlan::kHasChannels : 0));
        const std::string_view raw = rec::RawText(&device->GetInfo(), rec::kDevName);
        size_t size = raw.size();
        if (devtree::IsAsciiName(raw)) {
            texts.append(raw); // as GetName gives it
        } else {
            const std::string name = device->GetName();
            texts.append(name);
            size = name.size();
            facts.flags |= CDevTreePlan::kWideName;
            m_wideNames.emplace(static_cast<uint32_t>(i), Utf8ToUtf16(name));
        }
        facts.nameSize = static_cast<uint8_t>(size); // a name of 32 legacy bytes has at most 96 in UTF-8
        if (withNetFlow) {
            const std::string flow = device->GetNetFlowText();
            texts.append(flow);
            size += flow.size();
        }
        facts.textSize = static_cast<uint16_t>(size);
        const int group = device->GetGroupId();
        ++ranges[group].second;
        groupOf.push_back(group);
        all.push_back(facts);
    }
    if (m_flat) {
        // No group shown: every device below the root (decided here, once,
        // not for each device in the walk above).
        ranges.clear();
        ranges[CDevGroupTree::kRootId].second = static_cast<uint32_t>(all.size());
        groupOf.assign(all.size(), CDevGroupTree::kRootId);
    } else {
        ShowUnplacedBelowRoot(plan);
    }
    uint32_t at = 0;
    for (auto& [group, range] : ranges) {
        range.first = at;
        at += range.second;
        range.second = range.first; // the next place to fill
    }
    plan->m_byGroup.resize(all.size());
    for (uint32_t i = 0; i < all.size(); ++i)
        plan->m_byGroup[ranges[groupOf[i]].second++] = i;
}

// The devices of a group the tree does not show (left out of the table's
// tree, or not in the table) go below the root with those of no group, so
// every vehicle has its row and the root counts the fleet. Decided per
// group, not per device: the devices are walked again only when a group
// is not shown.
void CDevTreeBuild::ShowUnplacedBelowRoot(CDevTreePlan* plan)
{
    auto& ranges = plan->m_groupRange;
    std::unordered_set<int> unplaced;
    uint32_t count = 0;
    for (const auto& [group, range] : ranges) {
        if (group != CDevGroupTree::kRootId && !m_groups.Shows(group)) {
            unplaced.insert(group);
            count += range.second;
        }
    }
    if (unplaced.empty())
        return;
    for (const int group : unplaced)
        ranges.erase(group);
    ranges[CDevGroupTree::kRootId].second += count;
    for (int& group : plan->m_groupOf)
        if (unplaced.count(group))
            group = CDevGroupTree::kRootId;
}

inline void CDevTreeBuild::AddDeviceRow(CDevTreePlan* plan, uint32_t device, const DevTreeSortPlace& place)
{
    std::vector<CDevTreePlan::Row>& rows = plan->MutableRows();
    const CDevTreePlan::DeviceFacts& facts = plan->m_facts[device];
    const auto row = static_cast<uint32_t>(rows.size());
    rows.push_back({CDevTreePlan::kDeviceRow, (facts.flags & CDevTreePlan::kHasChannels) != 0, facts.id,
                    (facts.flags & CDevTreePlan::kShownOnline) ? devimg::kDeviceOnline : devimg::kDeviceOffline,
                    row + 1, plan->AddText(std::string_view(plan->m_deviceTexts).substr(facts.textAt, facts.textSize)),
                    facts.textSize, place, m_devices[device]});
}

// A stack of the parents the walk is in: a group's rows follow its own
// row, its parent's next child comes when they are all made.
void CDevTreeBuild::PlanRows(CDevTreePlan* plan)
{
    std::vector<CDevTreePlan::Row>& rows = plan->MutableRows();
    m_open.clear();
    OpenParent(plan, CDevGroupTree::kRootId, 0);
    while (!m_open.empty()) {
        Open& open = m_open.back();
        if (open.at == open.children.size()) {
            rows[open.row].next = static_cast<uint32_t>(rows.size());
            m_open.pop_back();
            continue;
        }
        const Placed child = open.children[open.at++];
        const auto row = static_cast<uint32_t>(rows.size());
        if (child.group) {
            const std::string text = devtree::GroupItemText(child.group->GetName());
            rows.push_back({CDevTreePlan::kGroupRow, false, child.group->GetId(), devimg::kGroup, 0,
                            plan->AddText(text), static_cast<uint32_t>(text.size()), child.place, nullptr});
            OpenParent(plan, child.group->GetId(), row); // open is no longer valid
        } else {
            AddDeviceRow(plan, child.device, child.place);
        }
    }
}

void CDevTreeBuild::OpenParent(CDevTreePlan* plan, int parentId, uint32_t row)
{
    // The children are put in tree order before their rows are made. The
    // keys are those CVMgrDevice::SortChildren makes, in the order it met
    // them (groups, then devices, each in ascending id), so the stable sort
    // gives the order it would.
    struct Child {
        devtree::SortKey key;
        CVDevGroup* group;
        uint32_t device; // the index of its facts
    };
    std::vector<Child> children;
    const auto groups = m_groupsByParent.find(parentId);
    const auto devices = plan->m_groupRange.find(parentId);
    const uint32_t first = devices != plan->m_groupRange.end() ? devices->second.first : 0;
    const uint32_t end = devices != plan->m_groupRange.end() ? devices->second.second : 0;
    children.reserve((groups != m_groupsByParent.end() ? groups->second.size() : 0) + (end - first));
    if (groups != m_groupsByParent.end()) {
        for (CVDevGroup* group : groups->second)
            children.push_back(
                {{nullptr, 0, group->GetId(), false, {}, {}, std::string(group->GetNameRaw())}, group, 0});
    }
    const std::vector<CDevTreePlan::DeviceFacts>& all = plan->m_facts;
    const std::vector<uint32_t>& byGroup = plan->m_byGroup;
    const std::string_view texts = plan->m_deviceTexts;
    for (uint32_t i = first; i < end; ++i) {
        // The facts two steps ahead, the name of those a step ahead (whose
        // facts came meanwhile).
        if (i + 2 * kAhead < end)
            __builtin_prefetch(&all[byGroup[i + 2 * kAhead]]);
        if (i + kAhead < end)
            __builtin_prefetch(texts.data() + all[byGroup[i + kAhead]].textAt);
        const CDevTreePlan::DeviceFacts& facts = all[byGroup[i]];
        Child child{
            {nullptr, 1, facts.id, (facts.flags & CDevTreePlan::kOnlineInOrder) != 0, {}, {}, {}}, nullptr, byGroup[i]};
        if (facts.flags & CDevTreePlan::kWideName)
            child.key.deviceName = m_wideNames.at(byGroup[i]);
        else
            child.key.asciiName = texts.substr(facts.textAt, facts.nameSize);
        children.push_back(std::move(child));
    }
    // Usually in order already (devices numbered in name order): then not
    // sorted; else their places are sorted, not the keys themselves.
    const DevTreeSortOrder sortOrder = m_settings.treeSort;
    const auto before = [&children, sortOrder](uint32_t a, uint32_t b) {
        return devtree::CompareKeys(children[a].key, children[b].key, sortOrder) < 0;
    };
    std::vector<uint32_t> order(children.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    // A parent of devices alone (every group of a fleet but the upper ones)
    // is not kept open: its rows follow its own at once, made while the
    // facts its children's keys read are still at hand, and take their
    // places when the keys are ranked.
    const bool devicesAlone = groups == m_groupsByParent.end();
    std::vector<CDevTreePlan::Row>& rows = plan->MutableRows();
    const size_t firstRow = rows.size();
    if (devicesAlone) {
        for (const uint32_t at : order)
            AddDeviceRow(plan, children[at].device, {});
        rows[row].next = static_cast<uint32_t>(rows.size());
    }
    std::vector<devtree::SortKey> keys;
    keys.reserve(children.size());
    for (const uint32_t at : order)
        keys.push_back(std::move(children[at].key));
    std::vector<int> ranks;
    devtree::RankSortedKeys(keys, sortOrder, &ranks);
    if (devicesAlone) {
        for (size_t i = 0; i < keys.size(); ++i)
            rows[firstRow + i].place = {keys[i].kind, ranks[i], keys[i].online};
        return;
    }
    Open open{row, {}, 0};
    open.children.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Child& child = children[order[i]];
        open.children.push_back({child.group, child.device, {keys[i].kind, ranks[i], keys[i].online}});
    }
    m_open.push_back(std::move(open));
}

void CDevTreeBuild::Insert(IDevTreeView* tree, const CDevTreePlan& plan, bool showChannels, ChannelImage channelImage)
{
    const std::vector<CDevTreePlan::Row>& rows = plan.Rows();
    if (rows.empty())
        return;
    const CDevTreePlan::Row& root = rows.front();
    DevTreeItem rootItem = tree->InsertItem(nullptr, std::string(plan.Text(root)), root.image, root.id);
    // The items in the plan's order (depth first, as a view that takes its
    // old items back expects them), with a stack of the parents the walk is
    // in: a parent's rows end at its row's next, where its children get
    // their sort places and it opens.
    struct Open {
        uint32_t row;
        DevTreeItem item;
        uint32_t at; // its next child's row
        std::vector<std::pair<DevTreeItem, uint32_t>> children;
    };
    std::vector<Open> open;
    open.push_back({0, rootItem, 1, {}});
    while (!open.empty()) {
        Open& parent = open.back();
        if (parent.at >= rows[parent.row].next) {
            if (tree->KeepsSortPlaces()) {
                for (const auto& [item, at] : parent.children)
                    tree->SetSortPlace(item, rows[at].place);
            }
            if (plan.Expand())
                tree->Expand(parent.item);
            open.pop_back();
            continue;
        }
        const uint32_t at = parent.at;
        const CDevTreePlan::Row& row = rows[at];
        parent.at = row.next;
        DevTreeItem item = tree->InsertItem(parent.item, std::string(plan.Text(row)), row.image, row.id);
        parent.children.emplace_back(item, at);
        if (row.kind == CDevTreePlan::kGroupRow) {
            open.push_back({at, item, at + 1, {}}); // parent is no longer valid
        } else if (showChannels) {
            if (row.channelsDeferrable && tree->DefersChildren())
                tree->DeferChildren(item);
            else
                InsertChannelItems(tree, item, row.device, channelImage);
        }
    }
    tree->Expand(rootItem);
    tree->SelectItem(rootItem);
}

void CDevTreeBuild::InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device,
                                       ChannelImage channelImage)
{
    for (int c = 0; c < device->GetChannelCount(); ++c)
        tree->InsertItem(item, device->GetChannelName(c), channelImage(device->GetId(), c), c);
}
