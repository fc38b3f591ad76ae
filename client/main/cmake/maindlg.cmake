# The main window's own logic (plain classes, in zuq_client_main): the
# records it posts, the device tree images, the work area's layout rules and
# the command-bar tables.
set(ZUQ_MAIN_DLG_LOGIC_SOURCES
  MainDlgRecords.h MainDlgRecords.cpp
  DeviceTreeImage.h DeviceTreeImage.cpp
  CWorkAreaLayout.h CWorkAreaLayout.cpp IWorkAreaHost.h
  MainCommandTable.h MainCommandTable.cpp
  HostEntries.h HostEntries.cpp
)
# The main window and the device tree pane (zuq_client_maindlg_widgets, Qt Widgets).
set(ZUQ_MAIN_DLG_WINDOW_SOURCES
  CMainServices.h MainServicesNull.h MainServicesNull.cpp IDevPaneOwner.h
  DeviceTreeIcons.h DeviceTreeIcons.cpp
  CDlgPaneDev.h CDlgPaneDev.cpp CDlgPaneDevMenu.cpp
  CDlgPopDevInfo.h CDlgPopDevInfo.cpp
  CDlgPaneChannelGroup.h CDlgPaneChannelGroup.cpp
  CPaneSlot.h CPaneSlot.cpp CommandIcons.h CommandIcons.cpp
  CDlgPaneNav.h CDlgPaneNav.cpp CDlgMain.h CDlgMain.cpp CAboutDlg.h CAboutDlg.cpp
  CZuqClientDlgCommands.cpp
  CZuqClientDlg.h CZuqClientDlg.cpp CZuqClientDlgMessages.cpp
)
