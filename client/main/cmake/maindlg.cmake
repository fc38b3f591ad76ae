# The main window's own logic: timers on the injectable clock, alarm
# linkage rules, linked-recording deadlines and the records it posts.
set(ZUQ_MAIN_DLG_LOGIC_SOURCES
  CClockTimers.h CClockTimers.cpp
  CAlarmLinkage.h CAlarmLinkage.cpp
  CLinkedRecordings.h CLinkedRecordings.cpp
  MainDlgRecords.h MainDlgRecords.cpp
)
