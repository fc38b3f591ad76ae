/*
 * Spreads the client's requests over up to sixteen split-view pages held in a tab control.
 * OnInitDialog must run first: until then there is no tab control and the page slots are null, so
 * requests to the pages do nothing or return an empty answer. Requests for one cell go to the page
 * of the current tab; settings, titles and polling go to each page in turn. Slots past m_pageCount
 * stay null, so loops over the whole array and loops up to the count reach the same pages.
 */
#include "client/video/CDlgPanePreview.h"

#include "client/core/CUIConfig.h"
#include "client/model/CVDvsDevice.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CDlgVideoCoverTip.h"
#include "client/video/CPVFrameWnd.h"

#include <QEvent>
#include <QTabWidget>

CDlgPanePreview::CDlgPanePreview(const CClientModel& model, const CLiveMedia& media, QWidget* parent)
    : QWidget(parent), m_model(model), m_media(media)
{
    setObjectName(QStringLiteral("CDlgPanePreview"));
}

CDlgPanePreview::~CDlgPanePreview()
{
    // The pages stop their cells' players before the tab control goes.
    for (CDlgPaneView*& page : m_pages) {
        delete page;
        // Nulled at once, so a call that arrives while the other pages go finds no dangling
        // pointer.
        page = nullptr;
    }
}

void CDlgPanePreview::OnInitDialog()
{
    // A second call would otherwise build a second set of pages over the first.
    if (m_tabs)
        return;
    // A setting of 0 gives one page and 40 gives sixteen, which keeps the index within m_pages.
    m_pageCount = std::clamp(theUIConfig.UI_LiveViewDlgCount, 1, kMaxPages);
    // Drawing stays off until the pages are in place, so the half-built tabs are not painted.
    setUpdatesEnabled(false);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PreviewTabs"));
    m_tabs->setDocumentMode(false);
    for (int i = 0; i < m_pageCount; ++i) {
        // Made without a parent; addTab hands the page to the tab control. Page numbers start at
        // 1, slots at 0.
        auto* page = new CDlgPaneView(m_model, m_media, i + 1, 0);
        page->OnInitDialog();
        m_pages[i] = page;
        m_tabs->addTab(page, QString::number(i + 1));
        page->installEventFilter(this);
    }
    m_tabs->setGeometry(rect());
    m_tabs->setCurrentIndex(0);
    // Done before the pane's own updates come back on, so that walk already skips the pages out of
    // sight. Page 0 stays on, being the current one; the others are switched on by eventFilter
    // when shown.
    for (int i = 1; i < m_pageCount; ++i)
        m_pages[i]->setUpdatesEnabled(false);
    setUpdatesEnabled(true);
    update();
}

bool CDlgPanePreview::eventFilter(QObject* watched, QEvent* event)
{
    // The tab control turns the updates of its stack off and on again
    // around a change of page, and that walks every widget of every page
    // whose updates are not turned off on their own. A page coming into
    // sight turns its own back on before the stack does.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        if (auto* page = qobject_cast<QWidget*>(watched))
            page->setUpdatesEnabled(event->type() == QEvent::Show);
    // The event is only watched: the base returns false, so the page still receives it.
    return QWidget::eventFilter(watched, event);
}

void CDlgPanePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize may come before OnInitDialog has made the tabs.
    if (m_tabs)
        m_tabs->setGeometry(rect());
}

CDlgPaneView* CDlgPanePreview::GetViewPage(int index) const
{
    // The bound is the array's, so an index between m_pageCount and 15 is accepted and gives null.
    return index >= 0 && index < kMaxPages ? m_pages[index] : nullptr;
}

CDlgPaneView* CDlgPanePreview::GetCurrentViewPage() const
{
    if (!m_tabs)
        return nullptr;
    // With no current tab the cast gets null and gives null.
    return dynamic_cast<CDlgPaneView*>(m_tabs->currentWidget());
}

// ---- The current page ----------------------------------------------------------------

IPreviewPage* CDlgPanePreview::GetCurrentPage()
{
    return GetCurrentViewPage();
}

void CDlgPanePreview::SendPtzCommand(int action, int value, int speed)
{
    if (CDlgPaneView* page = GetCurrentViewPage())
        page->SendPtzCommand(action, value, speed);
}

int CDlgPanePreview::SetSelectedCellColor(int brightness, int contrast, int hue, int saturation)
{
    CDlgPaneView* page = GetCurrentViewPage();
    // 0 also stands for no current page.
    return page ? page->SetSelectedCellColorValue(brightness, contrast, hue, saturation) : 0;
}

bool CDlgPanePreview::FindCell(int deviceId, int channel, bool mainStream, int* number)
{
    CDlgPaneView* page = GetCurrentViewPage();
    int found = 0;
    // *number is written only on success; a caller's value survives a miss.
    if (!page || !page->FindCell(deviceId, channel, mainStream ? 1 : 0, &found))
        return false;
    if (number)
        *number = found;
    return true;
}

void CDlgPanePreview::PlayInSelectedCell(int deviceId, int channel, bool mainStream)
{
    if (CDlgPaneView* page = GetCurrentViewPage())
        page->PlayInSelectedCell(deviceId, channel, mainStream ? 1 : 0);
}

bool CDlgPanePreview::PlayInFreeCell(int deviceId, int channel, bool mainStream)
{
    CDlgPaneView* page = GetCurrentViewPage();
    return page && page->PlayInFreeCell(deviceId, channel, mainStream ? 1 : 0);
}

int CDlgPanePreview::PlayRecordInSelectedCell(const void* record)
{
    CDlgPaneView* page = GetCurrentViewPage();
    return page ? page->PlayRecordInSelectedCell(record) : 0;
}

void CDlgPanePreview::SelectCell(int index)
{
    if (CDlgPaneView* page = GetCurrentViewPage())
        page->SelectCell(index);
}

std::string CDlgPanePreview::GetSelectedCellTitle()
{
    CDlgPaneView* page = GetCurrentViewPage();
    return page ? page->GetSelectedCellTitle() : std::string();
}

// ---- Every page ----------------------------------------------------------------------

IPreviewPage* CDlgPanePreview::GetPage(int index)
{
    return GetViewPage(index);
}

void CDlgPanePreview::SetStripModeAll(int strip)
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->SetStripMode(strip);
}

void CDlgPanePreview::SetSplitModeAll(int mode)
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->SetSplitMode(mode);
}

void CDlgPanePreview::RelayoutPages()
{
    // After a move into or out of the pop-out window.
    for (CDlgPaneView* page : m_pages) {
        if (page) {
            // Cells are placed first; UpdateToolbar then sets the buttons and lets the host follow
            // the page's selected cell.
            page->LayoutCells();
            page->UpdateToolbar();
        }
    }
}

void CDlgPanePreview::UpdateSplitButtonsAll()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->UpdateSplitButtons();
}

void CDlgPanePreview::SoundOffAll()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->SoundOffAll();
}

void CDlgPanePreview::ApplyDisplayModeAll()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->ApplyDisplayModeAll();
}

void CDlgPanePreview::ApplyDisplayRatioAll()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->ApplyDisplayRatioAll();
}

void CDlgPanePreview::SetVolumeAll(int volume)
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->SetVolumeAll(volume);
}

void CDlgPanePreview::ApplyDelayAll()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->ApplyDelayAll();
}

void CDlgPanePreview::SetDeviceCellTitle(CVDvsDevice* device, const std::string& text)
{
    if (!device)
        return;
    // The pages know devices by id, so the pointer is not handed on.
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->SetDeviceCellTitle(device->GetId(), text);
}

void CDlgPanePreview::RevalidateCells()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->RevalidateCells();
}

// The two sides count streams in opposite ways: stream 0 is passed on as main-stream flag 1, and 1
// or any other value as 0. The first page that plays it ends the search.
bool CDlgPanePreview::IsChannelPlaying(int deviceId, int channel, int stream)
{
    // The stream value: 0 main, 1 sub.
    for (int i = 0; i < m_pageCount; ++i)
        if (m_pages[i] && m_pages[i]->IsChannelPlaying(deviceId, channel, stream == 0 ? 1 : 0))
            return true;
    return false;
}

void CDlgPanePreview::SetMonitorMark(int deviceId, int channel, int flag)
{
    for (int i = 0; i < m_pageCount; ++i)
        if (m_pages[i])
            m_pages[i]->SetMonitorMark(deviceId, channel, flag);
}

void CDlgPanePreview::StopChannelAll(int deviceId, int channel)
{
    for (int i = 0; i < m_pageCount; ++i)
        if (m_pages[i])
            m_pages[i]->StopChannel(deviceId, channel);
}

bool CDlgPanePreview::IsGroupPolled(const std::string& name)
{
    for (CDlgPaneView* page : m_pages)
        if (page && page->IsGroupPolled(name))
            return true;
    return false;
}

void CDlgPanePreview::StopGroupPolling(const std::string& name)
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->StopGroupPolling(name);
}

void CDlgPanePreview::OnGroupChannelAdded(int deviceId, int channel, const std::string& name)
{
    // Told to every page, whether in sight or not, since a hidden page's cells may poll the group
    // too.
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->OnGroupChannelAdded({deviceId, channel}, name);
}

void CDlgPanePreview::OnGroupChannelRemoved(int index, const std::string& name)
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->OnGroupChannelRemoved(index, name);
}

void CDlgPanePreview::StopEmptyGroupPolling()
{
    for (CDlgPaneView* page : m_pages)
        if (page)
            page->StopEmptyGroupPolling();
}

bool CDlgPanePreview::AskVideoCover()
{
    // window() is the top-level window that holds the pane at this moment, so the box follows the
    // pane into the pop-out window.
    return CDlgVideoCoverTip::Ask(window());
}
