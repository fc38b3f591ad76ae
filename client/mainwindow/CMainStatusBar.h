// The main window's status bar: its message and four panes (empty, online
// time, alarming vehicles, device counts), each a label named by its pane
// id, and the texts the window's timers write into them. A message longer
// than the room the panes leave takes the room they do not use: while it is
// shown the empty pane goes and the others shrink to their texts. A message
// that still does not fit is the bar's tooltip, and for kGiveWayMs the
// panes it needs give way to it (the counts first), so it is read whole.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <map>

class CVMgrDevice;
class QLabel;
class QStatusBar;

class CMainStatusBar {
public:
    // bar: the window's status bar (kept; the window owns it).
    static constexpr int kGiveWayMs = 15000;

    explicit CMainStatusBar(QStatusBar* bar) : m_bar(bar) {}
    ~CMainStatusBar();
    CMainStatusBar(const CMainStatusBar&) = delete;
    CMainStatusBar& operator=(const CMainStatusBar&) = delete;

    // The message and the panes, with the configured online ratio when the
    // bar shows no counts. Runs once.
    void Create();
    void SetPaneText(int paneId, const QString& text, QColor color = QColor());
    QString PaneText(int paneId) const;
    QColor PaneColor(int paneId) const;
    // The label of a pane (null before Create or for an unknown id).
    QLabel* Pane(int paneId) const;
    // The time since the login.
    void ShowOnlineTime(DWORD seconds);
    // The device counts and rates (and the alarming vehicles) of the
    // model, as the configuration's display mode asks (1 all, 2 the intact
    // rate, else nothing).
    void ShowDeviceCounts(CVMgrDevice& model);
    // The room the message has beside the panes now shown, in pixels.
    int MessageRoom() const;

private:
    // Gives the message (the bar's current one) the room it needs, as the
    // head says; runs when the message changes and when the bar is resized.
    void FitMessage();

    QStatusBar* m_bar;
    std::map<int, QLabel*> m_panes;
    std::map<int, int> m_widths; // the usual width of each pane
    QPointer<QObject> m_watch;   // calls FitMessage (the bar owns it)
    QString m_fitted;            // the message fitted last
    bool m_givingWay = false;    // the panes give way to it for a while
    bool m_gaveWay = false;      // that while is over
};
