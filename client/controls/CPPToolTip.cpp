/*
 * Shows HTML tips for registered windows or parts of them. Relayed mouse moves pick the tool under
 * the cursor and arm a show timer; when it fires with the cursor still at the last relayed point,
 * the tip is laid out, placed, and painted from a prepared background, a screen snapshot and a
 * computed shadow. Requested and current tools are kept as copies, and m_hasCurrent decides
 * whether staying on the same tool may show its tip again. Create must come before relaying,
 * because events are ignored without a parent. A separate one-line popup resizes itself to its
 * text.
 */
#include "client/controls/CPPToolTip.h"

#include "client/controls/ColorRef.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

#include <algorithm>

// ---- Placement ------------------------------------------------------------------------

ToolTipPlacement PlaceToolTip(int direction, const QPoint& p, const QSize& body, const QRect& screen, int m, int a)
{
    // Directions 0 to 2 put the body below the point, 16 to 18 above, 32 to 34 to its right and 48
    // to 50 to its left. Within a group the remainder modulo 16 tells where the point sits along
    // the edge: 0 near the start, 1 near the end, 2 in the middle. Rt and B are one past the last
    // pixel, unlike QRect::right() and bottom().
    const int L = screen.left(), T = screen.top();
    const int Rt = screen.left() + screen.width(), B = screen.top() + screen.height();
    const int x = p.x(), y = p.y();
    const bool vertical = direction < 32; // anchor on the top or bottom edge
    // The gap of a pixels is added on the side facing the point, so it widens the window for side
    // placements and heightens it for the others.
    const int W = body.width() + (vertical ? 0 : a);
    const int H = body.height() + (vertical ? a : 0);
    int d = direction;
    // Horizontal choice.
    switch (d) {
    case 0:
    case 16:
        // Extends to the right of the point if that fits, else to the left, else is centred. With
        // a 1920 x 1080 screen, point (1900, 100), body 200 x 50, m and a 16 and direction 16, W
        // is 200 and H is 66. The right end would be 2084, while the left start of 1716 fits, so d
        // becomes 17.
        if (!(x + W - m <= Rt))
            d = x + m - W >= L ? d + 1 : d + 2;
        break;
    case 1:
    case 17:
        if (!(x + m - W >= L))
            d = x + W - m > Rt ? d + 1 : d - 1;
        break;
    case 2:
    case 18:
        // A centred tip needs more than m pixels between the point and both screen sides; nearer
        // to a side it turns into the variant that extends away from it.
        if (m >= x - L)
            d -= 2;
        else if (!(m < Rt - x))
            d -= 1;
        break;
    case 32:
    case 33:
    case 34:
        // Side placements flip to the opposite side here; where they sit along the vertical edge
        // is settled below.
        if (x + W > Rt)
            d += 16;
        break;
    case 48:
    case 49:
    case 50:
        if (x - W < L)
            d -= 16;
        break;
    default:
        // An unknown direction falls back to above the point, extending right.
        d = 16;
        break;
    }
    // Vertical choice.
    if (d <= 2 && y + H > B)
        d += 16;
    else if (d >= 16 && d <= 18 && y - H < T)
        d -= 16;
    else if (d == 32 || d == 48) {
        // The same choice as for the horizontal case, turned by 90 degrees: downwards, else
        // upwards, else centred.
        if (!(y + H - m <= B))
            d = y + m - H >= T ? d + 1 : d + 2;
    } else if (d == 33 || d == 49) {
        if (!(y + m - H >= T))
            d = y + H - m > B ? d + 1 : d - 1;
    } else if (d == 34 || d == 50) {
        if (m >= y - T)
            d -= 2;
        else if (!(m < B - y))
            d -= 1;
    }
    // Anchor point in window coordinates.
    int ax = 0, ay = 0;
    // The anchor is the point's position inside the window, so subtracting it from the cursor
    // gives the top-left corner. In the example above ax is 200 - 16 = 184 and ay is 66, which
    // puts the window at (1716, 34) and the body's lower edge 16 px above the point.
    if (d <= 18) {
        ay = d <= 2 ? 0 : H;
        const int k = d % 16;
        if (k == 0)
            ax = m;
        else if (k == 1)
            ax = W - m;
        else {
            // A centred window that overruns one side slides along until it meets that side. With
            // x = 1850, W = 200 and a right limit of 1920, ax becomes 130 and the window starts at
            // 1720.
            ax = W / 2;
            if (x + W / 2 <= Rt && x - W / 2 < L)
                ax = x - L;
            else if (x + W / 2 > Rt && x - W / 2 >= L)
                ax = x + 2 * (W / 2) - Rt;
        }
        // The margin itself can push the window out: at x = 5 with m = 16 it would start at -11,
        // so ax is cut to 5 and it starts at 0.
        if ((k == 0 || k == 2) && x - ax < L)
            ax = x - L;
        if (k == 1 && x + W - ax > Rt)
            ax = x + W - Rt;
    } else {
        // For side placements the point lies on the left or right edge, and the steps above are
        // repeated on the y axis.
        ax = d <= 34 ? 0 : W;
        const int k = d % 16;
        if (k == 0)
            ay = m;
        else if (k == 1)
            ay = H - m;
        else {
            ay = H / 2;
            if (y + H / 2 <= B && y - H / 2 < T)
                ay = y - T;
            else if (y + H / 2 > B && y - H / 2 >= T)
                ay = y + 2 * (H / 2) - B;
        }
        if ((k == 0 || k == 2) && y - ay < T)
            ay = y - T;
        if (k == 1 && y + H - ay > B)
            ay = y + H - B;
    }
    ToolTipPlacement out;
    out.direction = d;
    out.window = QSize(W, H);
    out.anchor = QPoint(ax, ay);
    // The gap comes before the body when the tip is below or to the right of the point; otherwise
    // it follows the body, which then starts at the window's origin.
    out.bodyOffset = d <= 2 ? QPoint(0, a) : (d >= 32 && d <= 34) ? QPoint(a, 0) : QPoint(0, 0);
    out.topLeft = QPoint(x - ax, y - ay);
    return out;
}

// ---- CPPToolTip -----------------------------------------------------------------------

CPPToolTip::CPPToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_timers([this](UINT id) { OnTimer(id); })
{
    setObjectName("CPPToolTip");
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_drawer.SetMaxWidth(0);
    const COLORREF info = RefFromColor(QApplication::palette().color(QPalette::ToolTipBase));
    // Equal colours at the three stops give the default background the palette's tooltip colour
    // throughout.
    m_defaults.begin = m_defaults.middle = m_defaults.end = info;
    m_defaults.direction = 16;
    m_cursor = [] { return QCursor::pos(); };
    // The clock timers fire inside Poll, so this Qt timer drives them. KeepPumping runs after each
    // poll because a callback may have shown or hidden the tip.
    connect(&m_pump, &QTimer::timeout, this, [this] {
        m_timers.Poll();
        KeepPumping();
    });
}

CPPToolTip::~CPPToolTip()
{
    // The timer callback captures this, so nothing may stay armed once destruction starts.
    m_timers.KillAll();
}

bool CPPToolTip::Create(QWidget* parent, bool balloon)
{
    if (!parent)
        return false;
    m_parent = parent;
    // PrepareAndPlace reads entries 2 and 3 as the margins around the text, 5 as the gap to the
    // cursor and 6 as the anchor margin. A balloon thus gets 12 px around its text instead of 4,
    // and an anchor margin of 16 instead of 0.
    const int plain[] = {0, 0, 4, 4, 12, 16, 0};
    const int round[] = {0, 0, 12, 12, 12, 16, 16};
    for (int i = 0; i < 7; ++i)
        m_sizes[i] = balloon ? round[i] : plain[i];
    m_drawer.SetOnHoverChange([this](int) { update(); });
    // Stays armed for the tip's whole life, but KeepPumping does not count it, so it alone does
    // not keep the pump running.
    m_timers.SetTimer(kTimerAnimation, 100);
    KeepPumping();
    // Filtering on the application object catches deactivation even if the owner does not relay
    // it. Events are passed on, not consumed.
    qApp->installEventFilter(this);
    return true;
}

bool CPPToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationDeactivate)
        HideNow();
    return QWidget::eventFilter(watched, event);
}

void CPPToolTip::SetDelayTime(DWORD initialMs, DWORD autoPopMs)
{
    // Read when a timer is next set; one already running keeps its old delay.
    m_initialDelay = initialMs;
    m_autoPop = autoPopMs;
}

QPoint CPPToolTip::CursorNow() const
{
    return m_cursor ? m_cursor() : QCursor::pos();
}

void CPPToolTip::AddTool(QWidget* window, const QString& html, const QRect& rect, UINT id)
{
    if (!window)
        return;
    auto [it, added] = m_tools.try_emplace(window);
    // Entries are keyed by raw pointer, so a destroyed window must take its entry with it, or a
    // new widget at the same address would inherit its tools. Erasing a key that has already gone
    // does nothing.
    if (added)
        connect(window, &QObject::destroyed, this, [this, window] { m_tools.erase(window); });
    Tool tool;
    tool.id = id;
    tool.rect = rect;
    tool.text = html;
    for (Tool& existing : it->second) {
        // The rectangle, not the id, identifies a tool within a window. Two calls with the default
        // empty rectangle leave one tool with the second text, while the same id may appear on
        // several rectangles.
        if (existing.rect == rect) {
            existing = tool; // the same area: replaced whole
            return;
        }
    }
    it->second.push_back(tool);
}

// Removes the first tool with this id; others sharing the id stay.
void CPPToolTip::RemoveTool(QWidget* window, UINT id)
{
    auto it = m_tools.find(window);
    if (it == m_tools.end())
        return;
    auto& list = it->second;
    auto found = std::find_if(list.begin(), list.end(), [id](const Tool& t) { return t.id == id; });
    if (found == list.end())
        return;
    // The last tool takes the map entry with it, so a window present in the map has at least one
    // tool. The walk up the parents in RelayMouseMove relies on that.
    if (list.size() < 2) {
        m_tools.erase(it);
        return;
    }
    const QRect rect = found->rect;
    // Rectangles are unique within a window, so this finds the same tool again.
    list.erase(std::find_if(list.begin(), list.end(), [&rect](const Tool& t) { return t.rect == rect; }));
}

int CPPToolTip::GetToolCount(QWidget* window) const
{
    auto it = m_tools.find(window);
    return it == m_tools.end() ? 0 : static_cast<int>(it->second.size());
}

QString CPPToolTip::GetToolText(QWidget* window, UINT id) const
{
    auto it = m_tools.find(window);
    if (it == m_tools.end())
        return {};
    for (const Tool& tool : it->second) {
        if (tool.id == id)
            return tool.text;
    }
    return {};
}

// The result points into the stored list and is valid until the tools change; RequestTool copies
// it for that reason. Where rectangles overlap, the one added first wins.
const CPPToolTip::Tool* CPPToolTip::FindTool(QWidget* window, const QPoint& screenPoint) const
{
    auto it = m_tools.find(window);
    if (it == m_tools.end())
        return nullptr;
    const auto& list = it->second;
    // A null rectangle contains no point, so the whole-window meaning needs this separate case,
    // which applies while the tool is the window's only one.
    if (list.size() == 1 && list[0].rect.isEmpty())
        return &list[0];
    const QPoint local = window->mapFromGlobal(screenPoint);
    for (const Tool& tool : list) {
        if (tool.rect.contains(local))
            return &tool;
    }
    return nullptr;
}

// Fills in the look of a tool: a field group whose mask bit is clear comes from the defaults.
// AddTool leaves the mask at 0, so its tools follow the defaults entirely, including later changes
// to them, since this runs at each use.
CPPToolTip::Tool CPPToolTip::Resolved(const Tool& tool) const
{
    Tool t = tool;
    if (!(t.mask & PPTOOLTIP_MASK_STYLES))
        t.styles = m_defaults.styles;
    if (!(t.mask & PPTOOLTIP_MASK_EFFECT)) {
        t.effect = m_defaults.effect;
        t.granularity = m_defaults.granularity;
    }
    if (!(t.mask & PPTOOLTIP_MASK_COLORS)) {
        t.begin = m_defaults.begin;
        t.middle = m_defaults.middle;
        t.end = m_defaults.end;
    }
    if (!(t.mask & PPTOOLTIP_MASK_DIRECTION))
        t.direction = m_defaults.direction;
    if (!(t.mask & PPTOOLTIP_MASK_BEHAVE))
        t.behaviour = m_defaults.behaviour;
    if (!(t.mask & PPTOOLTIP_MASK_TRANSPARENCY))
        t.transparency = m_defaults.transparency;
    // Transparency is a percentage, so larger values are cut to 100.
    t.transparency = std::min<BYTE>(t.transparency, 100);
    return t;
}

// ---- Relaying -------------------------------------------------------------------------

void CPPToolTip::RelayMessage(QObject*, QEvent* event)
{
    // The parent is a guarded pointer, so this also covers a parent destroyed after Create.
    if (!m_parent)
        return;
    switch (event->type()) {
    case QEvent::MouseMove:
        RelayMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The left button may hit a link in the tip before it hides; other buttons just hide it.
        if (mouse->button() == Qt::LeftButton)
            RelayLButtonDown(mouse->globalPosition().toPoint());
        else
            HideNow();
        break;
    }
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        HideNow();
        break;
    default:
        break;
    }
}

void CPPToolTip::RelayMouseMove(const QPoint& screenPoint)
{
    // A repeated event at the same point must not hide the tip or restart its delay. The point
    // stored below is also what ShowStep compares with the real cursor and where the tip is
    // placed.
    if (!m_parent || screenPoint == m_lastCursor)
        return;
    m_lastCursor = screenPoint;
    // Taken from the tool that is current now, before RequestTool can replace it.
    const DWORD behaviour = m_hasCurrent ? Resolved(m_current).behaviour : 0;
    if (IsOverBody(screenPoint)) {
        // A tracking tip follows the cursor, so being over its body counts as an ordinary move.
        // For others the move ends here: the tip either restarts its time-out or hides, and the
        // window beneath is not looked up.
        if (!(behaviour & PPTOOLTIP_TRACKING_MOUSE)) {
            if (behaviour & PPTOOLTIP_NOCLOSE_OVER)
                m_timers.SetTimer(kTimerHide, m_autoPop);
            else
                StartHiding();
            return;
        }
    }
    // The window under the point: a child of the parent, or the parent
    // itself; none outside the parent.
    const QPoint local = m_parent->mapFromGlobal(screenPoint);
    QWidget* window = nullptr;
    if (m_parent->rect().contains(local)) {
        // The deepest child is looked up first, then its ancestors until one has tools, so a label
        // inside a registered panel shows the panel's tip. A point on no child belongs to the
        // parent itself.
        window = m_parent->childAt(local);
        while (window && window != m_parent && !m_tools.count(window))
            window = window->parentWidget();
        if (!window)
            window = m_parent;
    }
    const Tool* tool = window && window->isVisible() ? FindTool(window, screenPoint) : nullptr;
    if (!tool) {
        // Forgetting the current tool lets its tip show again when the cursor returns.
        m_hasCurrent = false;
        m_currentWindow = nullptr;
        m_timers.KillTimer(kTimerShow);
        StartHiding();
        return;
    }
    // Still on the same tool. While the tip waits to show, the default behaviour leaves the show
    // timer running, so the delay counts from entering the tool. Once it is shown, the next move
    // hides it, and it stays hidden until the cursor leaves the tool or another one is requested.
    // With PPTOOLTIP_MULTIPLE_SHOW control falls through and each move requests the tool afresh,
    // restarting the delay.
    if (m_hasCurrent && m_currentWindow == window && m_current.rect == tool->rect) {
        if (behaviour & PPTOOLTIP_TRACKING_MOUSE) {
            m_timers.SetTimer(kTimerHide, m_autoPop);
            move(screenPoint);
            return;
        }
        if (behaviour & PPTOOLTIP_CLOSE_LEAVEWND) {
            m_timers.SetTimer(kTimerHide, m_autoPop);
            return;
        }
        if (!(behaviour & PPTOOLTIP_MULTIPLE_SHOW)) {
            StartHiding();
            return;
        }
    }
    RequestTool(window, *tool);
}

void CPPToolTip::RelayLButtonDown(const QPoint& screenPoint)
{
    // The drawer expects text coordinates. This must precede HideNow, which clears the shown flag
    // that IsOverBody tests.
    if (IsOverBody(screenPoint))
        m_drawer.OnLButtonDown(mapFromGlobal(screenPoint) - m_textRect.topLeft());
    HideNow();
}

bool CPPToolTip::IsOverBody(const QPoint& screenPoint) const
{
    // The window's region is the body (the anchor strip is see-through).
    return m_shown && isVisible() && QRect(pos() + m_bodyRect.topLeft(), m_bodyRect.size()).contains(screenPoint);
}

void CPPToolTip::RequestTool(QWidget* window, const Tool& tool)
{
    // The old tip goes first: HideStep kills the show timer and may clear m_hasCurrent according
    // to the old tool, which would cancel the new request if it ran later.
    if (m_shown)
        HideStep();
    m_requestedWindow = window;
    m_requested = tool;
    m_currentWindow = window;
    m_current = tool;
    m_hasCurrent = true;
    m_timers.SetTimer(kTimerShow, m_initialDelay);
    KeepPumping();
}

// The timers are polled while a tip waits to show, shows or waits to hide;
// an idle tip wakes nobody.
void CPPToolTip::KeepPumping()
{
    // At 20 ms per tick a timer can fire slightly late. The hiding methods need not call this: the
    // next tick finds nothing armed and stops the pump.
    const bool needed = m_shown || m_timers.IsArmed(kTimerShow) || m_timers.IsArmed(kTimerHide);
    if (needed && !m_pump.isActive())
        m_pump.start(20);
    else if (!needed && m_pump.isActive())
        m_pump.stop();
}

void CPPToolTip::StartHiding()
{
    if (m_shown)
        HideStep();
}

// Unlike StartHiding, this also cancels a tip that is still waiting to show. The current tool is
// usually kept, so after a key or click the tip does not return while the cursor stays on that
// tool.
void CPPToolTip::HideNow()
{
    m_shown = false;
    m_timers.KillTimer(kTimerShow);
    m_timers.KillTimer(kTimerHide);
    if (isVisible()) {
        if (m_hasCurrent && (Resolved(m_current).behaviour & PPTOOLTIP_MULTIPLE_SHOW))
            m_hasCurrent = false;
        hide();
    }
}

void CPPToolTip::HideStep()
{
    m_timers.KillTimer(kTimerShow);
    m_timers.KillTimer(kTimerHide);
    if (!m_shown)
        return;
    // For a multiple-show tool the current tool is forgotten, so the next move over it counts as a
    // new entry. This reads m_current and so must run before that is replaced.
    if (m_hasCurrent && (Resolved(m_current).behaviour & PPTOOLTIP_MULTIPLE_SHOW))
        m_hasCurrent = false;
    hide();
    m_shown = false;
}

void CPPToolTip::ShowStep()
{
    // Makes the show timer fire once per request.
    m_timers.KillTimer(kTimerShow);
    // The cursor has moved somewhere the owner did not relay, perhaps out of its window, so the
    // tip would appear in the wrong place.
    if (CursorNow() != m_lastCursor) {
        StartHiding();
        return;
    }
    if (m_shown)
        return;
    if (!PrepareAndPlace())
        return;
    // Set after placement succeeds; a tool with empty text leaves the tip unshown.
    m_shown = true;
    const Tool tool = Resolved(m_requested);
    // A time-out of 0 leaves the tip up until something else hides it.
    if (m_autoPop != 0 && !(tool.behaviour & PPTOOLTIP_DISABLE_AUTOPOP))
        m_timers.SetTimer(kTimerHide, m_autoPop);
}

// Lays out the requested tool and shows the window. The steps build on each other: text size,
// body, placement, background, snapshot, then geometry and mask. Compose and Shown reuse the
// members set here on each repaint.
bool CPPToolTip::PrepareAndPlace()
{
    const Tool tool = Resolved(m_requested);
    if (tool.text.isEmpty())
        return false;
    QRect screen = m_screen;
    if (screen.isNull() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->virtualGeometry();
    // A tooltip is never larger than the screen, whatever its mark-up asks.
    const QSize text = m_drawer.PrepareOutput(tool.text).boundedTo(screen.size());
    const int mx = m_sizes[2], my = m_sizes[3];
    // Text of 100 x 20 with plain margins gives a body of 108 x 28. Placed above the cursor, the
    // 16 px gap makes the window 108 x 44, and a 6 px shadow makes the geometry 114 x 50.
    m_textRect = QRect(mx, my, text.width(), text.height());
    m_bodyRect = QRect(0, 0, text.width() + 2 * mx, text.height() + 2 * my);
    m_placement = PlaceToolTip(tool.direction, m_lastCursor, m_bodyRect.size(), screen, m_sizes[6], m_sizes[5]);
    // Both rectangles are moved past the gap, so from here on they are in window coordinates.
    m_bodyRect.translate(m_placement.bodyOffset);
    m_textRect.translate(m_placement.bodyOffset);
    m_background = QImage(m_placement.window, QImage::Format_ARGB32_Premultiplied);
    // The gap strip stays transparent; the effect fills just the body.
    m_background.fill(Qt::transparent);
    m_drawer.GetDrawManager().FillEffect(&m_background, tool.effect, m_bodyRect, tool.begin, tool.middle, tool.end,
                                         tool.granularity, 5);
    m_shownTransparency = tool.transparency;
    const QRect geometry(m_placement.topLeft, m_placement.window + QSize(m_shadowX, m_shadowY));
    // The shadow falls on what the screen shows there: a snapshot taken
    // before the window covers it. Without one the window is the body only.
    if (isVisible())
        hide();
    m_snapshot = QImage();
    if (m_shadowX != 0 || m_shadowY != 0) {
        if (QScreen* at = QGuiApplication::screenAt(geometry.center())) {
            const QRect area = at->geometry();
            // grabWindow takes coordinates relative to its screen, hence the subtraction of the
            // screen's origin, which is not zero on a second monitor.
            const QPixmap shot = at->grabWindow(0, geometry.x() - area.x(), geometry.y() - area.y(), geometry.width(),
                                                geometry.height());
            if (!shot.isNull())
                m_snapshot = shot.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    // The gap strip is left out of the mask, so it is neither drawn nor hit by the mouse.
    QRegion shape(m_bodyRect);
    if (!m_snapshot.isNull())
        shape += QRegion(m_bodyRect.translated(m_shadowX, m_shadowY));
    setGeometry(geometry);
    setMask(shape);
    show();
    update();
    return true;
}

QImage CPPToolTip::Shown() const
{
    const QSize size = m_placement.window + QSize(m_shadowX, m_shadowY);
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    // An opaque base: without a snapshot, a transparent body blends with the tooltip colour
    // instead of with undefined pixels.
    shown.fill(ColorFromRef(RefFromColor(QApplication::palette().color(QPalette::ToolTipBase))));
    QPainter painter(&shown);
    if (!m_snapshot.isNull())
        painter.drawImage(QRect(QPoint(0, 0), size), m_snapshot);
    painter.drawImage(0, 0, Compose(m_shownTransparency));
    return shown;
}

// Returns the shadow and body with real alpha, sized to include the shadow, and fully transparent
// before the first PrepareAndPlace. The transparency is passed in, so the same tip can be rendered
// at different strengths.
QImage CPPToolTip::Compose(int transparency) const
{
    const QSize size = m_placement.window + QSize(m_shadowX, m_shadowY);
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (m_background.isNull())
        return result;
    // A copy keeps the stored background free of text, so hover changes and animation frames do
    // not draw over earlier ones.
    QImage work = m_background.copy();
    const_cast<CPPHtmlDrawer&>(m_drawer).DrawPreparedOutput(&work, m_textRect);
    {
        QPainter frame(&work);
        frame.setPen(ColorFromRef(RefFromColor(QApplication::palette().color(QPalette::ToolTipText))));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // shrunk to stay inside the body. The inner scope ends this painter before the image is
        // used.
        frame.drawRect(m_bodyRect.adjusted(0, 0, -1, -1));
    }
    const int n = std::clamp(transparency, 0, 100);
    if (m_shadowX != 0 || m_shadowY != 0) {
        // The shadow as alpha: a white field darkened under the body's grey
        // mask, then its darkness taken as black with that alpha.
        const int c = 255 * (100 - m_darkness) / 100;
        // The shadow fades with the body. With a darkness of 50, c is 127; g is then 127 at n = 0,
        // 191 at n = 50 and 255, plain white with no shadow, at n = 100.
        const int g = c + (255 - c) * n / 100;
        QImage mask(m_placement.window, QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter(&mask).fillRect(m_bodyRect, QColor(g, g, g));
        QImage field(size, QImage::Format_RGB32);
        field.fill(Qt::white);
        const_cast<CPPDrawManager&>(const_cast<CPPHtmlDrawer&>(m_drawer).GetDrawManager())
            .DrawShadow(&field, m_shadowX, m_shadowY, m_placement.window.width(), m_placement.window.height(), mask,
                        m_shadowGradient, m_depthX, m_depthY);
        for (int y = 0; y < size.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(field.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            // The field is grey, so one channel gives its darkness: white becomes alpha 0 and 127
            // becomes alpha 128. The image format is premultiplied, so the pixel must be too.
            for (int x = 0; x < size.width(); ++x)
                out[x] = qPremultiply(qRgba(0, 0, 0, 255 - qBlue(in[x])));
        }
    }
    // The body over its shadow with the tool's transparency.
    QPainter painter(&result);
    painter.setClipRect(m_bodyRect);
    // A transparency of 30 draws the body at 0.7 opacity, letting what lies beneath it show
    // through.
    painter.setOpacity((100 - n) / 100.0);
    painter.drawImage(0, 0, work);
    return result;
}

void CPPToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Shown());
}

bool CPPToolTip::event(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // The drawer works in text coordinates, so the text's offset in the window is taken off
        // first.
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint() - m_textRect.topLeft();
        setCursor(m_drawer.OnSetCursor(p) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Passed on as a screen point because RelayLButtonDown maps it back itself. Any button
        // pressed on the tip takes this path.
        RelayLButtonDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::event(event);
}

void CPPToolTip::OnTimer(UINT id)
{
    switch (id) {
    case kTimerShow:
        ShowStep();
        break;
    case kTimerHide:
        HideStep();
        break;
    case kTimerAnimation:
        // The drawer's animation advances while the tip is shown, and a repaint follows if it
        // reports a change.
        if (m_shown && m_drawer.OnTimer())
            update();
        break;
    default:
        break;
    }
}

// ---- CPopupText -----------------------------------------------------------------------

CPopupText::CPopupText(QWidget* parent) : QWidget(parent, Qt::ToolTip)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CPopupText::SetText(const QString& text)
{
    // Leaves 4 px on each side of the centred text.
    const QSize size = fontMetrics().size(Qt::TextSingleLine, text) + QSize(8, 8);
    const QRect old = geometry();
    if (m_rightAlign)
        setGeometry(old.right() + 1 - size.width(), old.top(), size.width(), size.height());
    else
        setGeometry(old.left(), old.top(), size.width(), size.height());
    m_text = text;
    update();
}

void CPopupText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void CPopupText::mousePressEvent(QMouseEvent* event)
{
    hide();
    QWidget::mousePressEvent(event);
}
