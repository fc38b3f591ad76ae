// The main window's run without a display (offscreen): the window is
// built, shown for a moment and saved as pictures beside the data folder
// with its event pane, split view, a local recording, the voice windows and
// the alarm road, then closed (with ZUQ_OFFSCREEN_STAY set, left open
// until a signal of the system closes it). A signal closes it at any
// step. Scripts and benchmarks read the lines it prints. User-interface
// thread.
#pragma once

#include <functional>

class CAlarmDialogs;
class CDlgPaneEvent;
class CDlgPanePreview;
class CDlgVoIP;
class CZuqClientDlg;

// connect: ties the device tree and the device dialogs to the window once
// its start has run.
void RunOffscreen(CZuqClientDlg& window, CDlgPanePreview& preview, CAlarmDialogs& alarms,
                  const std::function<void()>& connect, CDlgPaneEvent& events, CDlgVoIP& voice);
