#include "client/statistics/widgets/CDlgStatistic.h"

#include "client/statistics/widgets/CDlgStatisticBase.h"
#include "client/statistics/widgets/CDlgStatisticCondition.h"
#include "client/statistics/widgets/CDlgStatisticOtherNomal.h"
#include "client/statistics/widgets/OwnStatisticPages.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/core/CUIConfig.h"
#include "client/statistics/widgets/CurvePages.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

// ---- Condition host ---------------------------------------------------------------

CDlgStatisticPublic::CDlgStatisticPublic(const CClientModel& model, IStatisticServices& services, int kind,
                                         QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    setObjectName(QString("CDlgStatisticPublic%1").arg(kind));
    if (kind == 1 || kind == 4)
        m_condition = new CDlgStatisticConditonAccOnline(model, this);
    else
        m_condition = new CDlgStatisticConditonOther(model, services, this);
    m_condition->SetKind(kind);
    m_condition->SetKindTexts(kind);
    m_page = new CDlgStatisticBase(model, services, m_condition, this);
    m_condition->SetQueryHandler([this] { m_page->OnQuery(); });
}

void CDlgStatisticPublic::resizeEvent(QResizeEvent*)
{
    const int top = m_condition->GetHeight();
    m_condition->setGeometry(0, 0, width(), top);
    m_page->setGeometry(0, top, width(), std::max(0, height() - top));
}

// ---- Category tree ---------------------------------------------------------------

CDlgStatisticCategory::CDlgStatisticCategory(CDlgStatistic* owner, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_tree(new QTreeWidget(this))
{
    setObjectName("CDlgStatisticCategory");
    m_tree->setObjectName("tree1235");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
}

void CDlgStatisticCategory::resizeEvent(QResizeEvent*)
{
    m_tree->setGeometry(rect());
}

void CDlgStatisticCategory::FillTree()
{
    m_tree->clear();
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* first = nullptr;
    for (const StatTreeItem& entry : BuildStatisticTree(theUIConfig)) {
        auto* item = new QTreeWidgetItem(QStringList(LangQ(entry.textId)));
        item->setData(0, Qt::UserRole, entry.data);
        item->setData(0, Qt::UserRole + 1, entry.textId);
        if (entry.group) {
            m_tree->addTopLevelItem(item);
            group = item;
        } else if (group) {
            group->addChild(item);
        } else {
            delete item;
            continue;
        }
        if (entry.textId == 80082)
            first = item;
    }
    m_tree->expandAll();
    if (first)
        m_tree->setCurrentItem(first);
}

QTreeWidgetItem* CDlgStatisticCategory::FindItem(int textId) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == textId)
            return *it;
    return nullptr;
}

void CDlgStatisticCategory::OnSelChanged()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const int data = item->data(0, Qt::UserRole).toInt();
    if (data == 0)
        return;
    if (data > kStatHostBase) {
        if (CDlgStatisticPublic* host = m_owner->GetPublicPage(data - kStatHostBase)) {
            m_owner->ShowPages(false);
            m_owner->SetCurrentKind(host->GetKind());
            host->show();
        }
        return;
    }
    m_owner->ShowPages(false);
    m_owner->ShowKindPage(data, true);
}

// ---- Window ----------------------------------------------------------------------------

CDlgStatistic::CDlgStatistic(const CClientModel& model, IStatisticServices& services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services)
{
    setObjectName("CDlgStatistic");
}

// The pages, the category tree and the map pane are made the first time
// the window shows or one of them is asked for: a client that never opens
// the statistics pays nothing for its fifty pages at its start.
void CDlgStatistic::EnsureBuilt()
{
    if (m_built)
        return;
    m_built = true;
    RegisterOwnStatisticPages();
    RegisterOtherStatisticPages();
    RegisterCurveStatisticPages();
    for (int kind : ConditionKinds()) {
        auto* host = new CDlgStatisticPublic(m_model, m_services, kind, this);
        host->hide();
        m_hosts[kind] = host;
        m_hostList.push_back(host);
    }
    for (int kind : PageKinds()) {
        QWidget* page = MakeStatisticPage(m_model, m_services, kind, this);
        if (!page)
            continue;
        page->hide();
        m_pages[kind] = page;
    }
    m_category = new CDlgStatisticCategory(this, this);
    m_mapPane = m_services.MakeMapPane(this);
    if (m_mapPane && m_mapPane->Window())
        m_mapPane->Window()->hide();
    SetStatisticMapPane(m_mapPane.get(), this);
    m_category->FillTree();
    m_category->show();
    LayoutPages();
}

CDlgStatistic::~CDlgStatistic()
{
    if (m_built)
        SetStatisticMapPane(nullptr, nullptr);
}

void CDlgStatistic::keyPressEvent(QKeyEvent* event)
{
    if (IsStatSwallowedKey(event))
        return;
    QWidget::keyPressEvent(event);
}

void CDlgStatistic::resizeEvent(QResizeEvent*)
{
    LayoutPages();
}

void CDlgStatistic::showEvent(QShowEvent*)
{
    EnsureBuilt();
    LayoutPages();
}

void CDlgStatistic::LayoutPages()
{
    if (height() <= 0 || !m_category)
        return;
    m_category->setGeometry(0, 0, 232, height());
    const QRect pageRect(237, 0, std::max(0, width() - 238), height());
    for (CDlgStatisticPublic* host : m_hostList)
        host->setGeometry(pageRect);
    for (auto& [kind, page] : m_pages)
        page->setGeometry(pageRect);
}

void CDlgStatistic::ShowPages(bool show)
{
    EnsureBuilt();
    for (CDlgStatisticPublic* host : m_hostList)
        host->setVisible(show);
    for (auto& [kind, page] : m_pages)
        page->setVisible(show);
}

void CDlgStatistic::ShowKindPage(int kind, bool show)
{
    if (QWidget* page = GetKindPage(kind))
        page->setVisible(show);
}

CDlgStatisticCategory* CDlgStatistic::Category() const
{
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    return m_category;
}

IStatisticMapPane* CDlgStatistic::MapPane() const
{
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    return m_mapPane.get();
}

CDlgStatisticPublic* CDlgStatistic::GetPublicPage(int kind) const
{
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    auto found = m_hosts.find(kind);
    return found == m_hosts.end() ? nullptr : found->second;
}

QWidget* CDlgStatistic::GetKindPage(int kind) const
{
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    auto found = m_pages.find(kind);
    return found == m_pages.end() ? nullptr : found->second;
}

QWidget* CDlgStatistic::CurrentPage() const
{
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    for (CDlgStatisticPublic* host : m_hostList)
        if (host->isVisibleTo(this))
            return host;
    for (auto& [kind, page] : m_pages)
        if (page->isVisibleTo(this))
            return page;
    return nullptr;
}
