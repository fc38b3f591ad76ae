/*
 * Computes the work area's rectangles and keeps the state that selects them. ComputeWorkAreaLayout
 * works from the outside in: the side columns take their widths first, then the event pane its
 * height, and the centre gets the rest. ApplySplitterMove shifts a finished geometry in place, and
 * ComputeSplitterRanges says how far each splitter may go. CWorkAreaState changes its flags first
 * and then asks the host to lay out, so the host sees the new state.
 */
#include "client/mainwindow/CWorkAreaLayout.h"

#include <algorithm>

namespace {

// The order has to match WorkAreaLayoutIndex, which adds 2 for a hidden navigation column and 1
// for a hidden right column: (false, true) gives 2, the third entry.
constexpr WorkAreaLayoutEntry kLayouts[kWorkAreaLayoutCount] = {
    {true, true}, {true, false}, {false, true}, {false, false}};
constexpr int kEventPaneChrome = 72;

void Hide(WorkAreaItem& item)
{
    item.visible = false;
}

} // namespace

const WorkAreaLayoutEntry& WorkAreaLayoutAt(int index)
{
    return kLayouts[SanitizeWorkAreaLayout(index)];
}

int WorkAreaLayoutIndex(bool nav, bool right)
{
    return (nav ? 0 : 2) + (right ? 0 : 1);
}

int SanitizeWorkAreaLayout(int stored)
{
    return stored >= 0 && stored < kWorkAreaLayoutCount ? stored : 0;
}

// The pane gets a quarter of the reduced height plus the remainder of the division: 800 gives 728
// - 3 * 182 = 182, and 803 gives 731 - 3 * 182 = 185.
int WorkAreaEventPaneHeight(int clientHeight)
{
    const int h = clientHeight - kEventPaneChrome;
    return std::max(h - 3 * (h / 4), 0);
}

// Example: a 1280 x 800 client at the origin, layout 0 and navEdge 232. The centre starts at 237;
// a quarter of the remaining 1043 is 260, so the right column takes its minimum of 284 and starts
// at 996. With the event pane 182 high, the centre is 754 x 613.
WorkAreaGeometry ComputeWorkAreaLayout(const WorkAreaInput& in)
{
    WorkAreaGeometry g;
    const int L = in.client.left();
    const int T = in.client.top();
    // Left plus width, because QRect::right() is one pixel less; the edges here are exclusive.
    const int R = in.client.left() + in.client.width();
    const int B = in.client.top() + in.client.height();
    const int H = std::max(in.client.height(), 0);
    // The preview lives in the pop-out window while popped out.
    WorkAreaItem& preview = in.mapIsMain ? g.right : g.centre;
    if (in.fullScreen) {
        Hide(g.nav);
        Hide(g.navSplitter);
        Hide(g.rightSplitter);
        Hide(g.bottomSplitter);
        Hide(g.event);
        Hide(g.right);
        g.centre = {in.client, true, true};
        if (in.poppedOut)
            preview.placed = false;
        return g;
    }
    const WorkAreaLayoutEntry& entry = WorkAreaLayoutAt(in.layout);
    int C = L;
    if (entry.nav) {
        const int N = std::max(in.navEdge, L);
        g.nav = {QRect(L, T, N - L, H), true, true};
        g.navSplitter = {QRect(N, T, kSplitterThickness, H), true, true};
        C = N + L + kSplitterThickness;
    }
    int E = R;
    if (entry.right) {
        const int W = std::max((R - C) / 4, kRightColumnMinWidth);
        g.right = {QRect(R - W, T, W, H), true, true};
        g.rightSplitter = {QRect(R - W - kSplitterThickness, T, kSplitterThickness, H), true, true};
        E = R - W - kSplitterThickness;
    }
    int centreBottom = B;
    const int P = WorkAreaEventPaneHeight(H);
    // The centre gives up the pane's height even when another panel is shown; only the pane itself
    // is then left unplaced.
    if (in.eventPane) {
        centreBottom = B - P - kSplitterThickness;
        if (in.panelZero) {
            g.event = {QRect(C, B - P, std::max(E - C, 0), P), true, true};
            g.bottomSplitter = {QRect(C, B - P - kSplitterThickness, std::max(E - C, 0), kSplitterThickness), true,
                                true};
        } else {
            g.event.placed = false;
        }
    } else if (!in.panelZero) {
        g.event.placed = false;
    }
    g.centre = {QRect(C, T, std::max(E - C, 0), std::max(centreBottom - T, 0)), true, true};
    // Has to follow the assignments to g.centre and g.right, which set placed back to true.
    if (in.poppedOut)
        preview.placed = false;
    return g;
}

// Leaves at least 20 pixels of the navigation column and the event pane, and 200 of the centre and
// the right column. A centre 754 wide beside a right column of 284 gives the right splitter {554,
// 84}.
WorkAreaRanges ComputeSplitterRanges(const WorkAreaGeometry& g)
{
    auto atLeast0 = [](int v) { return std::max(v, 0); };
    WorkAreaRanges r;
    r.nav = {atLeast0(g.nav.rect.width() - 20), atLeast0(g.centre.rect.width() - 200)};
    r.bottom = {atLeast0(g.centre.rect.height() - 200), atLeast0(g.event.rect.height() - 20)};
    r.right = {atLeast0(g.centre.rect.width() - 200), atLeast0(g.right.rect.width() - 200)};
    return r;
}

namespace {

void GrowRight(QRect& r, int d)
{
    r.setWidth(std::max(r.width() + d, 0));
}

void GrowBottom(QRect& r, int d)
{
    r.setHeight(std::max(r.height() + d, 0));
}

// The left edge moves by d, the right edge stays.
void MoveLeftEdge(QRect& r, int d)
{
    const int right = r.left() + r.width();
    const int left = std::min(r.left() + d, right);
    r.setLeft(left);
    r.setWidth(right - left);
}

void MoveTopEdge(QRect& r, int d)
{
    const int bottom = r.top() + r.height();
    const int top = std::min(r.top() + d, bottom);
    r.setTop(top);
    r.setHeight(bottom - top);
}

} // namespace

// Takes delta as given, without applying the ranges. Only the navigation edge is written back for
// a later layout; ComputeWorkAreaLayout has no input for the other two splitters and puts them at
// their computed places again.
void ApplySplitterMove(WorkAreaGeometry* g, int* navEdge, WorkAreaSplitter splitter, int delta)
{
    switch (splitter) {
    case WorkAreaSplitter::Bottom:
        GrowBottom(g->centre.rect, delta);
        MoveTopEdge(g->event.rect, delta);
        g->bottomSplitter.rect.translate(0, delta);
        break;
    case WorkAreaSplitter::Right:
        GrowRight(g->centre.rect, delta);
        GrowRight(g->event.rect, delta);
        GrowRight(g->bottomSplitter.rect, delta);
        MoveLeftEdge(g->right.rect, delta);
        g->rightSplitter.rect.translate(delta, 0);
        break;
    case WorkAreaSplitter::Nav:
        if (navEdge)
            *navEdge += delta;
        GrowRight(g->nav.rect, delta);
        MoveLeftEdge(g->bottomSplitter.rect, delta);
        MoveLeftEdge(g->centre.rect, delta);
        MoveLeftEdge(g->event.rect, delta);
        g->navSplitter.rect.translate(delta, 0);
        break;
    }
}

// Example: height 800 from the origin, toolbar bottom 30, camera height 200. Expanded, the pages
// run from 30 to 522, the splitter from 523 to 528 and the camera pane from 530 to 800. Collapsed,
// the pages end at 766 and the strip starts at 774.
NavPaneGeometry ComputeNavPaneLayout(const QRect& client, int toolbarBottom, bool expanded, int cameraHeight)
{
    NavPaneGeometry g;
    const int left = client.left();
    const int width = std::max(client.width(), 0);
    const int B = client.top() + client.height();
    const int A = toolbarBottom;
    cameraHeight = std::max(cameraHeight, 0);
    if (expanded) {
        g.pages = QRect(left, A, width, std::max(B - cameraHeight - 78 - A, 0));
        g.splitter = QRect(left, B - cameraHeight - 77, width, kSplitterThickness);
        g.splitterVisible = true;
        g.camera = QRect(left, B - cameraHeight - 70, width, cameraHeight + 70);
        g.range = {g.pages.height(), g.camera.height()};
    } else {
        g.pages = QRect(left, A, width, std::max(B - A - 34, 0));
        g.camera = QRect(left, B - kCameraStripHeight, width, kCameraStripHeight);
    }
    return g;
}

// ---- CWorkAreaState ---------------------------------------------------------------------

void CWorkAreaState::Recalc()
{
    if (m_host)
        m_host->RecalcLayout();
}

int CWorkAreaState::SetLayout(int index)
{
    if (index < 0 || index >= kWorkAreaLayoutCount || index == m_layout)
        return index;
    m_layout = index;
    Recalc();
    return 0;
}

// True means SetLayout has already laid out. The view methods call Recalc on false, so a change of
// m_mapIsMain alone is laid out too.
bool CWorkAreaState::SetRightShown(bool shown)
{
    const int index = WorkAreaLayoutIndex(IsNavShown(), shown);
    if (index == m_layout)
        return false;
    SetLayout(index);
    return true;
}

bool CWorkAreaState::IsPreviewVisible() const
{
    const int view = CurrentView();
    return m_poppedOut || view == kViewVideoOnly || view == kViewMapVideo || view == kViewVideoMap;
}

// Looks only at the main window and the right column, so with the preview popped out by
// TogglePreviewPopOut this is kViewMapOnly.
int CWorkAreaState::CurrentView() const
{
    if (m_mapIsMain)
        return IsRightShown() ? kViewMapVideo : kViewMapOnly;
    return IsRightShown() ? kViewVideoMap : kViewVideoOnly;
}

void CWorkAreaState::DockBackIfPoppedOut()
{
    if (!m_poppedOut)
        return;
    // Cleared before the host is called, so a layout run from there already places the preview
    // again.
    m_poppedOut = false;
    if (m_host)
        m_host->DockPreviewBack();
}

// Unlike the other three views this one does not dock the preview back, so a popped-out preview
// stays out beside the map.
void CWorkAreaState::ShowMapOnly()
{
    if (m_mapIsMain) {
        if (m_host)
            m_host->ShowMapPane();
        SetRightShown(false);
        Recalc();
        return;
    }
    m_mapIsMain = true;
    if (!SetRightShown(false))
        Recalc();
}

void CWorkAreaState::ShowVideoOnly()
{
    DockBackIfPoppedOut();
    m_mapIsMain = false;
    if (!SetRightShown(false))
        Recalc();
}

void CWorkAreaState::ShowMapVideo()
{
    DockBackIfPoppedOut();
    m_mapIsMain = true;
    if (!SetRightShown(true))
        Recalc();
}

void CWorkAreaState::ShowVideoMap()
{
    DockBackIfPoppedOut();
    m_mapIsMain = false;
    if (!SetRightShown(true))
        Recalc();
}

void CWorkAreaState::TogglePreviewPopOut()
{
    if (m_poppedOut) {
        ShowMapVideo(); // docks back first
        return;
    }
    // Runs while m_poppedOut is still false, so this layout hides the docked preview; once the
    // flag is set, layouts leave the preview where it is.
    ShowMapOnly();
    m_poppedOut = true;
    if (m_host)
        m_host->PopOutPreview();
}
