/*
 * Builds the statistics window on first use and switches between its pages. Condition hosts and
 * registered pages are kept in two maps by kind, beside a category tree and a map pane that the
 * pages share. The show event, the page switches and the getters all go through EnsureBuilt, so
 * the widgets exist before they are looked up. All pages lie on the same rectangle, and switching
 * means hiding them all and showing one. No current page is stored: CurrentPage works it out from
 * visibility.
 */
#include "client/statistics/widgets/CDlgStatistic.h"

#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/CDlgStatisticCategory.h"
#include "client/statistics/widgets/CDlgStatisticOtherNomal.h"
#include "client/statistics/widgets/CDlgStatisticPublic.h"
#include "client/statistics/widgets/CDlgStatisticVehicleMap.h"
#include "client/statistics/widgets/CurvePages.h"
#include "client/statistics/widgets/OwnStatisticPages.h"
#include "client/statistics/widgets/StatisticPageRegistry.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QKeyEvent>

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
    // Set before anything is made, so that a call back into EnsureBuilt during the building
    // returns at once.
    m_built = true;
    // The registrations come before PageKinds is read below.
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
        // A kind without a page is left out, so the loops over m_pages can use each pointer
        // unchecked.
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
    // The shared pointer is withdrawn while m_mapPane still exists, since members are destroyed
    // after this body. A window that was never built registered nothing and leaves it alone.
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
    // Before the build there is no category tree, and a resize has nothing to place.
    if (height() <= 0 || !m_category)
        return;
    m_category->setGeometry(0, 0, 232, height());
    // The tree takes 232 pixels, followed by a gap of 5 and one free pixel at the right: a width
    // of 1000 gives pages 762 wide.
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

void CDlgStatistic::ShowConditionHost(int kind)
{
    // A kind without a host changes nothing, so the present page stays.
    if (CDlgStatisticPublic* host = GetPublicPage(kind)) {
        ShowPages(false);
        SetCurrentKind(host->GetKind());
        host->show();
    }
}

void CDlgStatistic::ShowNamedPage(int kind)
{
    ShowPages(false);
    ShowKindPage(kind, true);
}

CDlgStatisticCategory* CDlgStatistic::Category() const
{
    // Building late from a const getter needs the cast.
    const_cast<CDlgStatistic*>(this)->EnsureBuilt();
    return m_category;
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
    // isVisibleTo ignores whether this window itself is shown, so the page is found even while the
    // window is hidden.
    for (CDlgStatisticPublic* host : m_hostList)
        if (host->isVisibleTo(this))
            return host;
    for (auto& [kind, page] : m_pages)
        if (page->isVisibleTo(this))
            return page;
    return nullptr;
}
