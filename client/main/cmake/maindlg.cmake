# The main window's own logic (plain classes, in zuq_client_main): timers on
# the injectable clock, alarm linkage rules, linked-recording deadlines, the
# records it posts and the device tree images.
set(ZUQ_MAIN_DLG_LOGIC_SOURCES
  CClockTimers.h CClockTimers.cpp
  CAlarmLinkage.h CAlarmLinkage.cpp
  CLinkedRecordings.h CLinkedRecordings.cpp
  MainDlgRecords.h MainDlgRecords.cpp
  DeviceTreeImage.h DeviceTreeImage.cpp
)
# The main window and the device tree pane (zuq_client_maindlg, Qt Widgets).
set(ZUQ_MAIN_DLG_WINDOW_SOURCES
  CMainServices.h MainServicesNull.h MainServicesNull.cpp IDevPaneOwner.h
  DeviceTreeIcons.h DeviceTreeIcons.cpp
  CDlgPaneDev.h CDlgPaneDev.cpp
  CZuqClientDlg.h CZuqClientDlg.cpp CZuqClientDlgMessages.cpp
)
