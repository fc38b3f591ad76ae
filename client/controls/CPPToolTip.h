// The HTML tooltip window: one tooltip serves many tools (a window, or a
// rectangle of a window, with its own mark-up text and optional own look).
// The owner passes the events it sees to RelayMessage; the tooltip shows
// the text of the tool under the resting cursor after the initial delay,
// places itself beside the cursor inside the screen, casts a soft shadow
// and hides on its time-out, a click, a key, or when the cursor leaves.
//
// The window is frameless and translucent: the shadow and the tool's
// transparency are real alpha. Its timers (256 show, 257 hide, 260
// animation) run on the injectable clock (CClockTimers); the window polls
// them, and tests call PumpTimers after moving a CFakeClock.
//
// CPopupText is a plain one-line popup text window.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/controls/CPPHtmlDrawer.h"
#include "platform/ui/CClockTimers.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <vector>

// Where a tooltip goes: the resolved direction, the window's top-left
// corner and size, and the body's offset inside the window.
struct ToolTipPlacement {
    int direction;
    QPoint topLeft;
    QSize window;
    QPoint bodyOffset;
    QPoint anchor;
};
// body: the body's size; screen: the virtual screen; margin: anchor margin
// (size 6); anchorHeight: the gap between cursor and body (size 5).
ToolTipPlacement PlaceToolTip(int direction, const QPoint& cursor, const QSize& body, const QRect& screen, int margin,
                              int anchorHeight);

class CPPToolTip : public QWidget {
public:
    // Timers.
    static constexpr UINT kTimerShow = 256;
    static constexpr UINT kTimerHide = 257;
    static constexpr UINT kTimerAnimation = 260;
    // Mask bits of a tool's own fields.
    static constexpr DWORD PPTOOLTIP_MASK_STYLES = 0x01, PPTOOLTIP_MASK_EFFECT = 0x02, PPTOOLTIP_MASK_COLORS = 0x04,
                           PPTOOLTIP_MASK_DIRECTION = 0x08, PPTOOLTIP_MASK_BEHAVE = 0x10,
                           PPTOOLTIP_MASK_TRANSPARENCY = 0x20;
    // Behaviour bits.
    static constexpr DWORD PPTOOLTIP_MULTIPLE_SHOW = 0x01, PPTOOLTIP_TRACKING_MOUSE = 0x02,
                           PPTOOLTIP_CLOSE_LEAVEWND = 0x04, PPTOOLTIP_NOCLOSE_OVER = 0x08,
                           PPTOOLTIP_DISABLE_AUTOPOP = 0x10;

    struct Tool {
        UINT id = 0;
        QRect rect; // empty: the whole window
        QString text;
        DWORD mask = 0;
        DWORD styles = 0;
        int direction = 16;
        int effect = 0;
        DWORD behaviour = 0;
        BYTE granularity = 0;
        BYTE transparency = 0;
        COLORREF begin = 0, middle = 0, end = 0;
    };

    CPPToolTip();
    ~CPPToolTip() override;

    // Creates the window for parent (balloon: the balloon sizes); false
    // without a parent.
    bool Create(QWidget* parent, bool balloon = false);
    void AddTool(QWidget* window, const QString& html, const QRect& rect = QRect(), UINT id = 0);
    void RemoveTool(QWidget* window, UINT id = 0);
    int GetToolCount(QWidget* window) const;
    // The HTML of a window's tool (empty when it has none).
    QString GetToolText(QWidget* window, UINT id = 0) const;
    // What the owner sees: mouse moves, clicks, keys, wheel, application
    // deactivation. Returns nothing; never eats the event.
    void RelayMessage(QObject* watched, QEvent* event);
    // The same as calls (tests drive them): a mouse move at a screen point,
    // a left click at a screen point, and the hide-at-once events.
    void RelayMouseMove(const QPoint& screenPoint);
    void RelayLButtonDown(const QPoint& screenPoint);
    void HideNow();

    void SetDefaultBehaviour(DWORD behaviour) { m_defaults.behaviour = behaviour; }
    void SetDefaultDirection(int direction) { m_defaults.direction = direction; }
    void SetDelayTime(DWORD initialMs, DWORD autoPopMs);
    // The virtual screen the tooltip stays inside (default: the screens').
    void SetScreenRect(const QRect& screen) { m_screen = screen; }
    // Where the cursor is now (default QCursor::pos()); tests set it.
    void SetCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

    bool IsShown() const { return m_shown; }
    const ToolTipPlacement& Placement() const { return m_placement; }
    QRect BodyRect() const { return m_bodyRect; }
    QRect TextRect() const { return m_textRect; }
    CClockTimers& Timers() { return m_timers; }
    int PumpTimers() { return m_timers.Poll(); }
    // The composed picture of the shown tooltip (what paint shows).
    QImage Compose(int transparency) const;
    // What the window shows: the composed tooltip over the screen it
    // covers. The window is opaque and shaped to the body (and the shadow
    // when the screen under it could be read): a desktop without a
    // compositor draws no black box around it.
    QImage Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Deactivating the application hides the tooltip at once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepPumping();
    void OnTimer(UINT id);
    const Tool* FindTool(QWidget* window, const QPoint& screenPoint) const;
    void RequestTool(QWidget* window, const Tool& tool);
    void StartHiding();
    bool IsOverBody(const QPoint& screenPoint) const;
    void ShowStep();
    void HideStep();
    bool PrepareAndPlace();
    Tool Resolved(const Tool& tool) const;
    QPoint CursorNow() const;

    QPointer<QWidget> m_parent;
    CPPHtmlDrawer m_drawer;
    std::map<QWidget*, std::vector<Tool>> m_tools;
    Tool m_defaults;
    int m_sizes[9] = {0, 0, 12, 12, 12, 16, 16, 0, 0};
    DWORD m_initialDelay = 500;
    DWORD m_autoPop = 5000;
    int m_shadowX = 6, m_shadowY = 6, m_darkness = 50, m_depthX = 7, m_depthY = 7;
    bool m_shadowGradient = true;
    bool m_shown = false;
    int m_shownTransparency = 0;
    QPoint m_lastCursor{-1, -1};
    QPointer<QWidget> m_requestedWindow;
    Tool m_requested;
    QPointer<QWidget> m_currentWindow;
    Tool m_current;
    bool m_hasCurrent = false;
    QRect m_textRect, m_bodyRect;
    ToolTipPlacement m_placement{};
    QImage m_background;
    QImage m_snapshot; // the screen under the window, when it could be read
    QRect m_screen;
    std::function<QPoint()> m_cursor;
    CClockTimers m_timers;
    QTimer m_pump;
};

// A popup window that shows one line of text sized to fit; any click hides
// it.
class CPopupText : public QWidget {
public:
    explicit CPopupText(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    bool m_rightAlign = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_text;
};
