/*
 * Builds three pages under one button strip, keeps one of them visible, and turns strip clicks
 * into page changes and requests to the host to collapse or expand. Requests from the PTZ and
 * colour pages pass through lambdas that read the current host when they run, so a host set later
 * is picked up without rebuilding the pages. Layout and visibility both go through PageWidget, so
 * the three page pointers must be set before the first ShowPage.
 */
#include "client/campane/CDlgPaneCam.h"

#include "client/campane/CDlgPaneColor.h"
#include "client/campane/CDlgPanePtz.h"
#include "client/controls/CCxToolbar.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"

namespace {
constexpr int kStripHeight = 26;
} // namespace

CDlgPaneCam::CDlgPaneCam(ICameraPaneHost* host, QWidget* devInfo, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName("CDlgPaneCam");
    m_ptz = new CDlgPanePtz(
        [this](int action, int value, int speed) {
            if (m_host)
                m_host->SendPtzToSelectedCell(action, value, speed);
        },
        this);
    m_color = new CDlgPaneColor(
        [this](int b, int c, int h, int s) {
            if (m_host)
                m_host->SetSelectedCellColor(b, c, h, s);
        },
        this);
    m_devInfo = devInfo ? devInfo : new QWidget(this);
    m_devInfo->setParent(this);
    m_strip = new CCxToolbar(this);
    m_strip->setObjectName("200");
    const QString theme = QString::fromStdString(theApp.GetProgramFolder()) + "Theme/Common/";
    m_strip->SetImages(theme + "nav_expand.png", theme + "nav_coll.png");
    m_strip->SetOnClick([this](UINT id) { OnToolbarClick(id); });
    m_strip->AddButton(12, LangText(80115));
    m_strip->AddButton(10, LangText(33102));
    m_strip->SetBackgroundFlag(false);
    ShowPage(2);
    resize(228, 240);
}

void CDlgPaneCam::SetDevInfoPane(QWidget* pane)
{
    if (!pane || pane == m_devInfo)
        return;
    // The check above also keeps a page that is passed in twice from being deleted here while
    // still in use.
    delete m_devInfo;
    m_devInfo = pane;
    pane->setParent(this);
    resizeEvent(nullptr);
    const int page = m_page;
    // ShowPage returns at once when the page equals m_page, so -1 forces it to set the visibility
    // again; reparenting has hidden the new page.
    m_page = -1;
    ShowPage(page);
}

QWidget* CDlgPaneCam::PageWidget(int page) const
{
    return page == 0 ? static_cast<QWidget*>(m_ptz) : page == 1 ? static_cast<QWidget*>(m_color) : m_devInfo;
}

void CDlgPaneCam::ShowPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    for (int i = 0; i < 3; ++i)
        PageWidget(i)->setVisible(i == page);
}

void CDlgPaneCam::OnToolbarClick(unsigned id)
{
    if (id == 10 || id == 11 || id == 12) {
        // IsExpanded is false only when a host is set, so the host is not null inside this branch.
        if (!IsExpanded()) {
            m_strip->SetBackgroundFlag(false);
            m_host->ToggleCameraPane();
        }
        ShowPage(id == 10 ? 0 : id == 11 ? 1 : 2);
        return;
    }
    // Outside the buttons: collapse or expand.
    m_strip->SetBackgroundFlag(IsExpanded());
    if (m_host)
        m_host->ToggleCameraPane();
}

void CDlgPaneCam::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    m_strip->setGeometry(0, 0, width(), kStripHeight);
    for (int i = 0; i < 3; ++i)
        PageWidget(i)->setGeometry(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
}
