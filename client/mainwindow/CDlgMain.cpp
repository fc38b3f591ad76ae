/*
 * Places the panes and splitters of the work area and moves the video preview between it and its
 * pop-out window. Operator actions change the state object, which calls back here to lay out, pop
 * out or dock. RecalcLayout turns state and window size into a geometry, ApplyGeometry puts the
 * windows there and SetRanges limits the splitters to it. OnInitDialog must run before any of this
 * has an effect, and OnDestroy ends it.
 */
#include "client/mainwindow/CDlgMain.h"

#include "client/controls/CSplitterControl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/services/CMainServices.h"

#include <QCloseEvent>
#include <QKeyEvent>

// ---- CDlgViewPop --------------------------------------------------------------------

CDlgViewPop::CDlgViewPop(CDlgMain* owner) : QWidget(nullptr, Qt::Window), m_owner(owner)
{
    setObjectName("CDlgViewPop");
    // Named as the video it holds, not by the program file.
    setWindowTitle(QString::fromStdString(GetLangText(10007)));
    // Never smaller than 640 x 480, whichever edge is dragged.
    setMinimumSize(640, 480);
    resize(800, 600);
}

void CDlgViewPop::TakePreview(QWidget* preview)
{
    // Kept before the window shows, so that the resize events of showing already fit the preview
    // to the window.
    m_preview = preview;
    if (preview) {
        preview->setParent(this);
        preview->setGeometry(rect());
        preview->show();
    }
    show();
}

// Only forgets the preview, which stays a child of this window until DockPreviewBack gives it a
// new parent.
void CDlgViewPop::ReleasePreview()
{
    m_preview = nullptr;
    hide();
}

void CDlgViewPop::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_preview)
        m_preview->setGeometry(rect());
}

void CDlgViewPop::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Escape and Enter always take the preview back; only closing the
    // window waits while the operator logs out.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // Asked first because the toggle works both ways: with the preview docked, the key must
        // not pop it out.
        if (m_owner && m_owner->IsPreviewPoppedOut())
            m_owner->TogglePreviewPopOut();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlgViewPop::closeEvent(QCloseEvent* event)
{
    // The window never closes itself (the work area hides it): closed while
    // the operator logs out, it keeps the preview, still in sight.
    event->ignore();
    if (m_owner && !m_owner->m_bLogout && m_owner->IsPreviewPoppedOut())
        m_owner->TogglePreviewPopOut();
}

// ---- CDlgMain -----------------------------------------------------------------------

CDlgMain::CDlgMain(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(services), m_owner(owner)
{
    setObjectName("CDlgMain");
    m_state.SetHost(this);
}

CDlgMain::~CDlgMain()
{
    OnDestroy();
}

void CDlgMain::OnInitDialog()
{
    // A second run would make a second set of splitters and panes over the first.
    if (m_initialised)
        return;
    m_initialised = true;
    int layout = 0;
    int mapIsMain = 1;
    theApp.ReadClientLayout(theUIConfig, &layout, &mapIsMain, &m_windowMode, &m_cameraExpanded);
    // The stored index passes through the sanitizer before the state or the layout rules use it.
    m_state.m_layout = SanitizeWorkAreaLayout(layout);
    m_state.m_mapIsMain = mapIsMain != 0;

    auto makeSplitter = [this](UINT id, const QRect& r) {
        auto* splitter = new CSplitterControl(this);
        splitter->Create(0, r, this, id);
        splitter->SetOnMoved([this, id](int delta) { OnSplitterMoved(id, delta); });
        // A provisional range; SetRanges replaces it once a geometry shows the splitter.
        splitter->SetRange(50, 50);
        return splitter;
    };
    m_bottomSplitter = makeSplitter(kBottomSplitterId, QRect(0, 0, 100, 10));
    m_rightSplitter = makeSplitter(kRightSplitterId, QRect(0, 0, 10, 100));
    m_navSplitter = makeSplitter(kNavSplitterId, QRect(0, 0, 10, 100));

    m_control = new CDlgControl(m_owner, m_model, m_services, m_cameraExpanded, this);
    const CMainServices* s = m_services;
    m_map.Fill(s && s->map ? s->map->Window() : nullptr, this, "CDlgPaneMap");
    m_preview.Fill(s && s->preview ? s->preview->Window() : nullptr, this, "CDlgPanePreview");
    if (s && s->preview)
        s->preview->SetSplitModeAll(m_windowMode);
    m_event.Fill(s && s->eventPane ? s->eventPane->Window() : nullptr, this, "CDlgPaneEvent");
    m_viewPop = new CDlgViewPop(this);
    m_viewPop->hide();
    // Without any map the work area shows the video only.
    if (theUIConfig.map_hide_all)
        m_state.ShowVideoOnly();
    RecalcLayout();
}

void CDlgMain::OnDestroy()
{
    // The destructor calls this too, so an earlier explicit call must not save or delete twice. A
    // work area that was not initialised saves nothing and leaves the stored layout as it is.
    if (m_destroyed || !m_initialised)
        return;
    // Set before the teardown, so that a RecalcLayout called back while the panes go returns at
    // once.
    m_destroyed = true;
    // Read while m_control still exists, as the navigation pane is reached through it; without
    // that pane the flag read at the start is saved again.
    const bool cameraExpanded = GetPaneNav() ? GetPaneNav()->IsCamPaneExpanded() : m_cameraExpanded != 0;
    theApp.SaveClientLayout(m_state.m_layout, m_state.m_mapIsMain ? 1 : 0, kSavedWindowMode, cameraExpanded ? 1 : 0);
    delete m_control;
    m_control = nullptr;
    m_event.Release();
    m_map.Release();
    // The preview belongs to its subsystem: out of the pop-out window before
    // that window goes.
    if (m_state.m_poppedOut)
        DockPreviewBack();
    // Made without a parent, so no other widget deletes it.
    delete m_viewPop;
    m_viewPop = nullptr;
    m_preview.Release();
}

CDlgPaneNav* CDlgMain::GetPaneNav() const
{
    return m_control ? m_control->GetPaneNav() : nullptr;
}

CDlgPaneDev* CDlgMain::GetPaneDev() const
{
    CDlgPaneNav* nav = GetPaneNav();
    return nav ? nav->GetPaneDev() : nullptr;
}

CSplitterControl* CDlgMain::GetSplitter(WorkAreaSplitter which) const
{
    switch (which) {
    case WorkAreaSplitter::Nav:
        return m_navSplitter;
    case WorkAreaSplitter::Right:
        return m_rightSplitter;
    case WorkAreaSplitter::Bottom:
        return m_bottomSplitter;
    }
    return nullptr;
}

void CDlgMain::SetEventPaneShown(bool shown)
{
    m_state.m_eventPane = shown;
    RecalcLayout();
}

void CDlgMain::SetFullScreen(bool on)
{
    m_state.m_fullScreen = on;
    RecalcLayout();
}

void CDlgMain::TogglePreviewPopOut()
{
    m_state.TogglePreviewPopOut();
    // The preview has just changed its parent and size, so its pages are laid out anew.
    if (m_services && m_services->preview)
        m_services->preview->RelayoutPages();
}

void CDlgMain::PopOutPreview()
{
    QWidget* preview = m_preview.Get();
    // Strip mode belongs to the narrow right column; the pop-out window has room for the full
    // view.
    if (m_services && m_services->preview)
        m_services->preview->SetStripModeAll(0);
    if (m_viewPop)
        m_viewPop->TakePreview(preview);
}

void CDlgMain::DockPreviewBack()
{
    // Released before the new parent is set, so the pop-out window no longer resizes a preview
    // that is not its child.
    if (m_viewPop)
        m_viewPop->ReleasePreview();
    if (QWidget* preview = m_preview.Get()) {
        preview->setParent(this);
        preview->hide(); // until the next layout shows it
    }
}

void CDlgMain::ShowMapPane()
{
    if (QWidget* map = m_map.Get())
        map->show();
}

void CDlgMain::RecalcLayout()
{
    // Resize and show events can arrive before OnInitDialog has made the panes and while OnDestroy
    // takes them away.
    if (!m_initialised || m_destroyed || !m_map.Get())
        return;
    // With the map in the centre the preview stands in the right column and gets strip mode 1,
    // otherwise 0. A popped-out preview keeps the 0 that PopOutPreview gave it.
    if (m_services && m_services->preview && !m_state.m_poppedOut)
        m_services->preview->SetStripModeAll(m_state.m_mapIsMain ? 1 : 0);
    WorkAreaInput input;
    input.client = rect();
    input.layout = m_state.m_layout;
    input.mapIsMain = m_state.m_mapIsMain;
    input.eventPane = m_state.m_eventPane;
    input.fullScreen = m_state.m_fullScreen;
    input.poppedOut = m_state.m_poppedOut;
    input.panelZero = !m_panelQuery || m_panelQuery() == Panel::WorkArea;
    input.navEdge = m_navEdge;
    m_geometry = ComputeWorkAreaLayout(input);
    ApplyGeometry();
    SetRanges();
}

void CDlgMain::Apply(QWidget* window, const WorkAreaItem& item)
{
    // An item that is not placed leaves its window untouched, neither moved nor hidden; a placed
    // but invisible one hides the window and keeps its old rectangle.
    if (!window || !item.placed)
        return;
    if (item.visible)
        window->setGeometry(item.rect);
    window->setVisible(item.visible);
}

void CDlgMain::ApplyGeometry()
{
    // The geometry knows only centre and right; which window fills which follows from map-is-main.
    QWidget* centre = m_state.m_mapIsMain ? m_map.Get() : m_preview.Get();
    QWidget* right = m_state.m_mapIsMain ? m_preview.Get() : m_map.Get();
    Apply(m_control, m_geometry.nav);
    Apply(m_navSplitter, m_geometry.navSplitter);
    Apply(centre, m_geometry.centre);
    Apply(right, m_geometry.right);
    Apply(m_rightSplitter, m_geometry.rightSplitter);
    // The event pane can have another parent at this point; its rectangle is in work area
    // coordinates, so it must be a child of this window first.
    if (m_geometry.event.placed && m_event.Get() && m_event.Get()->parentWidget() != this)
        m_event.Get()->setParent(this);
    Apply(m_event.Get(), m_geometry.event);
    Apply(m_bottomSplitter, m_geometry.bottomSplitter);
    // The panes are siblings of the splitters and would otherwise cover them where they touch.
    for (CSplitterControl* splitter : {m_navSplitter, m_rightSplitter, m_bottomSplitter})
        splitter->raise();
}

void CDlgMain::SetRanges()
{
    const WorkAreaRanges ranges = ComputeSplitterRanges(m_geometry);
    // A hidden splitter keeps its last range, as its place in the geometry means nothing.
    if (m_geometry.navSplitter.visible)
        m_navSplitter->SetRange(ranges.nav.before, ranges.nav.after);
    if (m_geometry.bottomSplitter.visible)
        m_bottomSplitter->SetRange(ranges.bottom.before, ranges.bottom.after);
    if (m_geometry.rightSplitter.visible)
        m_rightSplitter->SetRange(ranges.right.before, ranges.right.after);
}

void CDlgMain::OnSplitterMoved(UINT id, int delta)
{
    const WorkAreaSplitter which = id == kNavSplitterId     ? WorkAreaSplitter::Nav
                                   : id == kRightSplitterId ? WorkAreaSplitter::Right
                                                            : WorkAreaSplitter::Bottom;
    // The move changes the present geometry instead of computing a new one. Of the splitter
    // positions only m_navEdge is input to RecalcLayout, so the next recalculation places the
    // right and bottom splitters by the rules again.
    ApplySplitterMove(&m_geometry, &m_navEdge, which, delta);
    ApplyGeometry();
    SetRanges();
}

void CDlgMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CDlgMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Until now the panel query may have named another panel, which changes where the event pane
    // goes.
    RecalcLayout();
}
