// The command ids of the main window's menus and bars, by name: the bar
// tables, the command dispatch, the dialogs kept by command id
// (CMainServices::commandDialogs), the icons and the tests read them from
// here. The device tree's menu has its own list (client/model/DeviceMenuCommands.h).
#pragma once

#include "client/model/DeviceMenuCommands.h"

namespace cmd {

// View menu and toolbar 224: the work area's four views, the panels and
// the event pane.
constexpr int kViewMapOnly = 32774, kViewVideoOnly = 32776, kViewMapVideo = 32772, kViewVideoMap = 32828;
constexpr int kNavColumn = 32780, kNoAction1 = 32773, kNoAction2 = 32847;
constexpr int kPanelTrack = 32937, kPanelRecSearch = 32939, kPanelStatistics = 32940, kPanelWorkArea = 32006;
constexpr int kEventPane = 32941;
// The work area's split layouts, first to last.
constexpr int kLayoutFirst = 32916, kLayoutLast = 32922;
constexpr int kPopOut = 32808, kPopOutBar = 32903, kFullScreen = 32904;
// System and Settings menus, toolbar 151.
constexpr int kSuperiorMessages = 32971, kViewManager = 32826, kAlarmSetup = 32871, kRecordSettings = 32887;
constexpr int kSystemSettings = 32908, kAlarmShield = 32938, kPassword = 32910, kExit = 32872;
constexpr int kAlarmAck = 32909, kAlarmAckButton = 1680, kIconLegend = 32994, kAbout = 57664, kVolume = 32901;
constexpr int kMapSearch = 33106, kKeyMonitoring = 33105;
// The status bar's panes: empty, online time, device counts (opens the
// damaged list) and alarming vehicles (opens the disk-alarm list).
constexpr int kPaneEmpty = 32984, kPaneOnlineTime = 32985, kPaneDevCounts = 32986, kPaneDiskAlarm = 32987;
// Key monitoring of the device tree's vehicle (its position focus window):
// the tree menu's command, whose dialog the main window keeps.
constexpr int kPositionFocus = devcmd::kPositionFocus;
constexpr int kAlarmBell = 32849;
// The user-log sheet (the event pane's command, offered in the system menu).
constexpr int kUserLog = 32806;
// Interface settings: themes and their colour styles.
constexpr int kThemeDefault = 32815, kThemeXP = 32952, kThemeVista = 32953, kThemeOffice = 32954;
constexpr int kStyleDefault = 32969, kStyleXP = 32955, kStyleVistaFirst = 32956, kStyleOfficeFirst = 32960;
// The navigation pane's tabs: devices, channel groups, map marks, alarms.
constexpr int kNavTabDevices = devcmd::kMonitorNavTab, kNavTabGroups = 32925, kNavTabMarks = 32951,
              kNavTabAlarms = 32977;
// Commands the button-style table names that no bar of this window holds.
constexpr int kUnplacedCaptionA = 620, kUnplacedCaptionB = 32813, kUnplacedIconCaption = 32906;

} // namespace cmd
