// The main window's status bar: its message and four panes (empty, online
// time, alarming vehicles, device counts), each a label named by its pane
// id, and the texts the window's timers write into them.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QColor>
#include <QString>

#include <map>

class CVMgrDevice;
class QLabel;
class QStatusBar;

class CMainStatusBar {
public:
    // bar: the window's status bar (kept; the window owns it).
    explicit CMainStatusBar(QStatusBar* bar) : m_bar(bar) {}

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

private:
    QStatusBar* m_bar;
    std::map<int, QLabel*> m_panes;
};
