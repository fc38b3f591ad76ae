/*
 * Reads the client's settings from one INI file into the fields of CUIConfig and packs some of
 * them into the viewer option block. The table kKeys ties a section and key to a field; Load walks
 * it over a single CProfileReader and then applies the limits and switch rules that involve
 * finished values. Load also keeps the path, because the protocol version and part of the address
 * settings are read from the file again when they are asked for, so it has to run before those
 * methods. The remaining getters and BuildViewerOptions work from what Load stored and do not
 * touch the file.
 */
#include "client/core/CUIConfig.h"

#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "base/CodePage.h"
#include "base/Utf16.h"
#include "client/core/CINIFile.h"
#include "client/core/ClientHelpers.h"

#include <cstring>

// The instance shared by the whole process. Nothing in this code locks it, and Load rewrites the
// fields one after another, so a reader on another thread during a Load could see a mix of old and
// new settings.
CUIConfig theUIConfig;

namespace {

// Selects how Load reads a table row: which reader method is called, which default applies and
// which of the row's two field pointers is used. A new kind needs its own case in Load's switch,
// which has no default branch; without one its rows would be skipped and their fields left as they
// were.
enum class KeyKind {
    Int,          // integer with the default of the table
    Text,         // text of at most 259 characters, default empty
    Font,         // text of at most 31 characters, default kDefaultFontName
    // Set apart from Int because a missing key does not reset the field: after a second Load from
    // a file without the key, the value of the first Load is still there.
    KeepPrevious, // integer whose default is the field's value before reading
};

// One row of the key table. The pointers to members let a single loop fill fields of different
// names in whichever CUIConfig object is being loaded. To add a setting, declare the field and add
// a row; rows do not depend on each other, since the rules that compare or limit values run after
// the whole table has been read.
struct KeyEntry {
    const char* section;
    const char* key;
    KeyKind kind;
    // Used by Int rows only. Text and Font rows take their default from Load's switch and
    // KeepPrevious takes it from the field, so the 0 written in those rows has no effect.
    int def;
    // Must be set for Int and KeepPrevious rows and is nullptr in the others. Load goes by the
    // kind alone and does not test the pointer, so a row whose kind and pointer disagree would
    // write through a null member pointer, which is undefined behaviour.
    int CUIConfig::*intField;
    // The counterpart for Text and Font rows, nullptr in the integer rows.
    std::string CUIConfig::*textField;
};

// Every key read at load, in reading order.
const KeyEntry kKeys[] = {
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuSendTTS", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuSendTTS,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuSendText", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuSendText,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuOIL_Stop", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuOIL_Stop,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuPower_Stop", KeyKind::Int, 1,
     &CUIConfig::UI_DevTreeControl_MenuPower_Stop, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuOIL", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuOIL, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuPower", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuPower,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuReboot", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuReboot,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuFactory", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuFactory,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuPromote", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuPromote,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuConfig", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuConfig,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuGpsInterval", KeyKind::Int, 1,
     &CUIConfig::UI_DevTreeControl_MenuGpsInterval, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuFram", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuFram,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuInfo", KeyKind::Int, 1, &CUIConfig::UI_DevTreeControl_MenuInfo,
     nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuChMotionConfig", KeyKind::Int, 1,
     &CUIConfig::UI_DevTreeControl_MenuChMotionConfig, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuOIL_IntellStop", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuOIL_IntellStop, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuPower_IntellStop", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuPower_IntellStop, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuFormatDisk, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk1", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuFormatDisk1, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk2", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuFormatDisk2, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuTransitFile", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuTransitFile, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuModifyVehiInfo", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuModifyVehiInfo, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuGroupOnlineStaInfo", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuGroupOnlineStaInfo, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuDevMaintenanceManage", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuDevMaintenanceManage, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuDevTreePolling", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuDevTreePolling, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_AlarmClassify", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_AlarmClassify, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_GetDamageNetflowMaintain", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_GetDamageNetflowMaintain, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_TreeDeviceSortType", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_TreeDeviceSortType, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_TreeGroupSortType", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_TreeGroupSortType, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuItemUserDef", KeyKind::Int, 0,
     &CUIConfig::UI_DevTreeControl_MenuItemUserDef, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_Expand", KeyKind::Int, 0, &CUIConfig::UI_DevTreeControl_Expand, nullptr},
    {"UI_DevTreeControl", "UI_DevTreeControl_DevTreeNoDispAlarmImage", KeyKind::Text, 0, nullptr,
     &CUIConfig::UI_DevTreeControl_DevTreeNoDispAlarmImage},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuItemUserDefExePath", KeyKind::Text, 0, nullptr,
     &CUIConfig::UI_DevTreeControl_MenuItemUserDefExePath},
    {"UI_DevTreeControl", "UI_DevTreeControl_MenuItemUserDefExeParam", KeyKind::Text, 0, nullptr,
     &CUIConfig::UI_DevTreeControl_MenuItemUserDefExeParam},
    {"UI_LoginControl", "UI_LoginControl_UserDefine", KeyKind::Int, 0, &CUIConfig::UI_LoginControl_UserDefine, nullptr},
    {"UI_LoginControl", "UI_LoginControl_CmbLinkAddrTypeWLan", KeyKind::Int, 0,
     &CUIConfig::UI_LoginControl_CmbLinkAddrTypeWLan, nullptr},
    {"UI_LoginControl", "UI_LoginControl_CmbLinkAddrTypeVPN", KeyKind::Int, 0,
     &CUIConfig::UI_LoginControl_CmbLinkAddrTypeVPN, nullptr},
    {"UI_LoginControl", "UI_LoginControl_CmbLinkAddrTypeWIFI", KeyKind::Int, 0,
     &CUIConfig::UI_LoginControl_CmbLinkAddrTypeWIFI, nullptr},
    {"UI_LoginControl", "UI_LoginControl_CmbLinkAddrTypeLan", KeyKind::Int, 0,
     &CUIConfig::UI_LoginControl_CmbLinkAddrTypeLan, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevLineOutAlarmStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevLineOutAlarmStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevAreaOutAlarmStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevAreaOutAlarmStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevAreaSpeedAlarmStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevAreaSpeedAlarmStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_CustomerStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_CustomerStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OilAbnomalStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_OilAbnomalStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_SpeedSelectStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_SpeedSelectStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OilAbnomalStatistic_warnning", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_OilAbnomalStatistic_warnning, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OilAbnomalStatistic_consume", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_OilAbnomalStatistic_consume, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_CHUANFFXHStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_CHUANFFXHStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_PROHIBITTIME_RUNStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_PROHIBITTIME_RUNStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevNetFlowStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevNetFlowStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevDamageStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevDamageStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_KaoQinStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_KaoQinStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_StudentInfoStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_StudentInfoStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DiskErrorOnlyLastest", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DiskErrorOnlyLastest, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevWeiHuStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevWeiHuStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevLastStatusStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevLastStatusStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevDamageRatioStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevDamageRatioStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_DevCtrlLogStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_DevCtrlLogStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_LiChengStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_LiChengStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_LiCheng_Duration", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_LiCheng_Duration, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_UserLogStatistic", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_UserLogStatistic, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_AckAlarm", KeyKind::Int, 0, &CUIConfig::UI_StatisticControl_AckAlarm,
     nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_StatisticsVideoLossOnlyLastest", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_StatisticsVideoLossOnlyLastest, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_TemperatureCurve", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_TemperatureCurve, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_TemperatureDetail", KeyKind::Int, 0,
     &CUIConfig::UI_StatisticControl_TemperatureDetail, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OBDCurve", KeyKind::Int, 0, &CUIConfig::UI_StatisticControl_OBDCurve,
     nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_StatisticsOnOffLine", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_StatisticsOnOffLine, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_StatisticsAAC", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_StatisticsAAC, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_StatisticsVideoLoss", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_StatisticsVideoLoss, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Speedcurve", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Speedcurve, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OverSpeed", KeyKind::Int, 1, &CUIConfig::UI_StatisticControl_OverSpeed,
     nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_IOAlarm", KeyKind::Int, 1, &CUIConfig::UI_StatisticControl_IOAlarm,
     nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Emergencybuttonalarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Emergencybuttonalarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Illegaldooralarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Illegaldooralarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Harddiskerroralarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Harddiskerroralarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Parkingtoolongalarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Parkingtoolongalarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Motiondetectionalarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Motiondetectionalarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Temperaturealarm", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Temperaturealarm, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_GPSsignalislost", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_GPSsignalislost, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_Speedreport", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_Speedreport, nullptr},
    {"UI_StatisticControl", "UI_StatisticControl_OtherStatistics", KeyKind::Int, 1,
     &CUIConfig::UI_StatisticControl_OtherStatistics, nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_Type", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_Type, nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_VEHIListOpen", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_VEHIListOpen,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_RealAlarmListOpen", KeyKind::Int, 0,
     &CUIConfig::UI_ParseAddress_RealAlarmListOpen, nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_GpsTrackOpen", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_GpsTrackOpen,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_GpsTrackType", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_GpsTrackType,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_GpsTrackJGTime", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_GpsTrackJGTime,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_GpsTrackJGDistense", KeyKind::Int, 0,
     &CUIConfig::UI_ParseAddress_GpsTrackJGDistense, nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_HisAlarmOpen", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_HisAlarmOpen,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_HisSpeedOpen", KeyKind::Int, 0, &CUIConfig::UI_ParseAddress_HisSpeedOpen,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_VEHIListTimer", KeyKind::Int, 30, &CUIConfig::UI_ParseAddress_VEHIListTimer,
     nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_GpsTrackJGMiddle", KeyKind::Int, 1,
     &CUIConfig::UI_ParseAddress_GpsTrackJGMiddle, nullptr},
    {"UI_ParseAddress", "UI_ParseAddress_WebUrl1", KeyKind::Text, 0, nullptr, &CUIConfig::UI_ParseAddress_WebUrl1},
    {"UI_ParseAddress", "UI_ParseAddress_WebUrl3", KeyKind::Text, 0, nullptr, &CUIConfig::UI_ParseAddress_WebUrl3},
    {"UI_CONFIG", "UI_FEFAULT_WND_MODE", KeyKind::Int, 3, &CUIConfig::UI_FEFAULT_WND_MODE, nullptr},
    {"UI_CONFIG", "UI_LiveViewDlgCount", KeyKind::Int, 4, &CUIConfig::UI_LiveViewDlgCount, nullptr},
    {"UI_CONFIG", "UI_DefaultLunXunSecond", KeyKind::Int, 300, &CUIConfig::UI_DefaultLunXunSecond, nullptr},
    {"UI_CONFIG", "UI_SHOWTHEMESTYLE_CHANGE", KeyKind::Int, 0, &CUIConfig::UI_SHOWTHEMESTYLE_CHANGE, nullptr},
    {"UI_CONFIG", "UI_DEFAULT_THEME", KeyKind::Int, 0, &CUIConfig::UI_DEFAULT_THEME, nullptr},
    {"UI_CONFIG", "UI_DEFAULT_STYLE", KeyKind::Int, 0, &CUIConfig::UI_DEFAULT_STYLE, nullptr},
    {"UI_CONFIG", "UI_OpenLiveViewSound", KeyKind::Int, 0, &CUIConfig::UI_OpenLiveViewSound, nullptr},
    {"UI_CONFIG", "UI_JT809", KeyKind::Int, 0, &CUIConfig::UI_JT809, nullptr},
    {"UI_CONFIG", "UI_TrackFastInsertList", KeyKind::Int, 0, &CUIConfig::UI_TrackFastInsertList, nullptr},
    {"UI_CONFIG", "UI_SysSet_CloseVideo_Time_OpenVideo", KeyKind::Int, 0,
     &CUIConfig::UI_SysSet_CloseVideo_Time_OpenVideo, nullptr},
    {"UI_CONFIG", "UI_SysSetCloseVideo_Time_NoOprate", KeyKind::Int, 0, &CUIConfig::UI_SysSetCloseVideo_Time_NoOprate,
     nullptr},
    {"UI_CONFIG", "UI_VehiStatusShowCurrentOIL", KeyKind::Int, 0, &CUIConfig::UI_VehiStatusShowCurrentOIL, nullptr},
    {"UI_CONFIG", "UI_DispHardDisk_1_Status", KeyKind::Int, 0, &CUIConfig::UI_DispHardDisk_1_Status, nullptr},
    {"UI_CONFIG", "UI_DispHardDisk_2_Status", KeyKind::Int, 0, &CUIConfig::UI_DispHardDisk_2_Status, nullptr},
    {"UI_CONFIG", "UI_DispStatusBarDevCounts", KeyKind::Int, 0, &CUIConfig::UI_DispStatusBarDevCounts, nullptr},
    {"UI_CONFIG", "UI_VehiRealListSortBySpeed", KeyKind::Int, 0, &CUIConfig::UI_VehiRealListSortBySpeed, nullptr},
    {"UI_CONFIG", "UI_InitMapType", KeyKind::Int, 0, &CUIConfig::UI_InitMapType, nullptr},
    {"UI_CONFIG", "UI_RunOnlyOneProgram", KeyKind::Int, 0, &CUIConfig::UI_RunOnlyOneProgram, nullptr},
    {"UI_CONFIG", "UI_DispDeviceRecordPlayback", KeyKind::Int, 0, &CUIConfig::UI_DispDeviceRecordPlayback, nullptr},
    {"UI_CONFIG", "UI_ShowDeviceTemplate", KeyKind::Int, 1, &CUIConfig::UI_ShowDeviceTemplate, nullptr},
    {"UI_CONFIG", "UI_ShowCarTemplate", KeyKind::Int, 1, &CUIConfig::UI_ShowCarTemplate, nullptr},
    {"UI_CONFIG", "UI_SysSet_CloseVideo_Time_CmbEnble", KeyKind::Int, 1, &CUIConfig::UI_SysSet_CloseVideo_Time_CmbEnble,
     nullptr},
    {"UI_CONFIG", "UI_SysSet_CloseVideoNoOperate_Time_CmbEnble", KeyKind::Int, 1,
     &CUIConfig::UI_SysSet_CloseVideoNoOperate_Time_CmbEnble, nullptr},
    {"UI_CONFIG", "UI_Video_DevOverNetFlow_ShowTip", KeyKind::Int, 1, &CUIConfig::UI_Video_DevOverNetFlow_ShowTip,
     nullptr},
    {"UI_CONFIG", "UI_DispAAC_Status", KeyKind::Int, 1, &CUIConfig::UI_DispAAC_Status, nullptr},
    {"UI_CONFIG", "UI_DispSDCard_1_Status", KeyKind::Int, 1, &CUIConfig::UI_DispSDCard_1_Status, nullptr},
    {"UI_CONFIG", "UI_DispSDCard_2_Status", KeyKind::Int, 1, &CUIConfig::UI_DispSDCard_2_Status, nullptr},
    {"UI_CONFIG", "UI_StatusBarDevOnlineRatio", KeyKind::Text, 0, nullptr, &CUIConfig::UI_StatusBarDevOnlineRatio},
    {"UI_JiaXiao", "UI_JiaXiao_Open", KeyKind::Int, 0, &CUIConfig::UI_JiaXiao_Open, nullptr},
    {"UI_JiaXiao", "UI_JiaXiao_BListInfoCount", KeyKind::Int, 1000, &CUIConfig::UI_JiaXiao_BListInfoCount, nullptr},
    {"Kestral", "EnableExternCenterServer", KeyKind::Int, 1, &CUIConfig::EnableExternCenterServer, nullptr},
    {"Kestral", "EnableCenterServer", KeyKind::Int, 0, &CUIConfig::EnableCenterServer, nullptr},
    {"Kestral", "ExternCenterType", KeyKind::Int, 0, &CUIConfig::ExternCenterType, nullptr},
    {"Kestral", "Enable3GWireless", KeyKind::Int, 0, &CUIConfig::Enable3GWireless, nullptr},
    {"Kestral", "EnableDeviceID", KeyKind::Int, 0, &CUIConfig::EnableDeviceID, nullptr},
    {"map", "map_distance_unit", KeyKind::Int, 1, &CUIConfig::map_distance_unit, nullptr},
    {"map", "monitor_auto_center", KeyKind::Int, 1, &CUIConfig::monitor_auto_center, nullptr},
    {"map", "device_online_auto_display", KeyKind::Int, 1, &CUIConfig::device_online_auto_display, nullptr},
    {"map", "monitor_bitmap_size", KeyKind::Int, 24, &CUIConfig::monitor_bitmap_size, nullptr},
    {"map", "custom_point_display_size", KeyKind::Int, 24, &CUIConfig::custom_point_display_size, nullptr},
    {"map", "monitor_label_text_size", KeyKind::Int, 12, &CUIConfig::monitor_label_text_size, nullptr},
    {"map", "custom_point_label_text_size", KeyKind::Int, 12, &CUIConfig::custom_point_label_text_size, nullptr},
    {"map", "track_label_text_size", KeyKind::Int, 12, &CUIConfig::track_label_text_size, nullptr},
    {"map", "track_line_color", KeyKind::Int, 0xFF0000, &CUIConfig::track_line_color, nullptr},
    {"map", "track_line_width", KeyKind::Int, 4, &CUIConfig::track_line_width, nullptr},
    {"map", "map_custom_object_display", KeyKind::KeepPrevious, 0, &CUIConfig::map_custom_object_display, nullptr},
    {"map", "monitor_label_text_font_name", KeyKind::Font, 0, nullptr, &CUIConfig::monitor_label_text_font_name},
    {"map", "custom_label_text_font_name", KeyKind::Font, 0, nullptr, &CUIConfig::custom_label_text_font_name},
    {"map", "track_label_text_font_name", KeyKind::Font, 0, nullptr, &CUIConfig::track_label_text_font_name},
    {"map", "show_mileage_summary", KeyKind::Int, 0, &CUIConfig::show_mileage_summary, nullptr},
    {"map", "show_mileage_daily", KeyKind::Int, 0, &CUIConfig::show_mileage_daily, nullptr},
    {"map", "map_search_vehicle_support", KeyKind::Int, 0, &CUIConfig::map_search_vehicle_support, nullptr},
    {"map", "monitor_label_text_color", KeyKind::Int, 0, &CUIConfig::monitor_label_text_color, nullptr},
    {"map", "monitor_label_text_bold", KeyKind::Int, 0, &CUIConfig::monitor_label_text_bold, nullptr},
    {"map", "monitor_label_text_italic", KeyKind::Int, 0, &CUIConfig::monitor_label_text_italic, nullptr},
    {"map", "monitor_label_text_strikethrough", KeyKind::Int, 0, &CUIConfig::monitor_label_text_strikethrough, nullptr},
    {"map", "monitor_label_text_underline", KeyKind::Int, 0, &CUIConfig::monitor_label_text_underline, nullptr},
    {"map", "monitor_travel_line_support", KeyKind::Int, 0, &CUIConfig::monitor_travel_line_support, nullptr},
    {"map", "monitor_travel_line_width", KeyKind::Int, 0, &CUIConfig::monitor_travel_line_width, nullptr},
    {"map", "monitor_travel_line_color", KeyKind::Int, 0, &CUIConfig::monitor_travel_line_color, nullptr},
    {"map", "custom_point_display_type", KeyKind::Int, 0, &CUIConfig::custom_point_display_type, nullptr},
    {"map", "custom_point_label_text_color", KeyKind::Int, 0, &CUIConfig::custom_point_label_text_color, nullptr},
    {"map", "custom_point_label_text_bold", KeyKind::Int, 0, &CUIConfig::custom_point_label_text_bold, nullptr},
    {"map", "custom_point_label_text_italic", KeyKind::Int, 0, &CUIConfig::custom_point_label_text_italic, nullptr},
    {"map", "custom_point_label_text_strikethrough", KeyKind::Int, 0, &CUIConfig::custom_point_label_text_strikethrough,
     nullptr},
    {"map", "custom_point_label_text_underline", KeyKind::Int, 0, &CUIConfig::custom_point_label_text_underline,
     nullptr},
    {"map", "track_show_point", KeyKind::Int, 0, &CUIConfig::track_show_point, nullptr},
    {"map", "track_point_show_vehiclenumber", KeyKind::Int, 0, &CUIConfig::track_point_show_vehiclenumber, nullptr},
    {"map", "track_bitmap_size", KeyKind::Int, 0, &CUIConfig::track_bitmap_size, nullptr},
    {"map", "track_label_text_color", KeyKind::Int, 0, &CUIConfig::track_label_text_color, nullptr},
    {"map", "track_label_text_bold", KeyKind::Int, 0, &CUIConfig::track_label_text_bold, nullptr},
    {"map", "track_label_text_italic", KeyKind::Int, 0, &CUIConfig::track_label_text_italic, nullptr},
    {"map", "track_label_text_strikethrough", KeyKind::Int, 0, &CUIConfig::track_label_text_strikethrough, nullptr},
    {"map", "track_label_text_underline", KeyKind::Int, 0, &CUIConfig::track_label_text_underline, nullptr},
    {"map", "map_flash_interval", KeyKind::Int, 0, &CUIConfig::map_flash_interval, nullptr},
    {"map", "label_client_control", KeyKind::Int, 0, &CUIConfig::label_client_control, nullptr},
    {"map", "select_vehicle_after_devicetree_select", KeyKind::Int, 0,
     &CUIConfig::select_vehicle_after_devicetree_select, nullptr},
    {"map", "map_show_vehicle_simple_data", KeyKind::Int, 0, &CUIConfig::map_show_vehicle_simple_data, nullptr},
    {"map", "map_hide_all", KeyKind::Int, 0, &CUIConfig::map_hide_all, nullptr},
    {"other", "position_all_vehicle_mapload_waittime", KeyKind::Int, 10,
     &CUIConfig::position_all_vehicle_mapload_waittime, nullptr},
    {"other", "alarmlist_show_rowcount_max", KeyKind::Int, 200, &CUIConfig::alarmlist_show_rowcount_max, nullptr},
    {"other", "alarmlist_show_status", KeyKind::Int, 1, &CUIConfig::alarmlist_show_status, nullptr},
    {"other", "reallist_show_status", KeyKind::Int, 1, &CUIConfig::reallist_show_status, nullptr},
    {"other", "position_all_vehicle_support", KeyKind::Int, 0, &CUIConfig::position_all_vehicle_support, nullptr},
    {"other", "position_display_lastvaliddata", KeyKind::Int, 0, &CUIConfig::position_display_lastvaliddata, nullptr},
    {"other", "alarmlist_confirm_delete_item", KeyKind::Int, 0, &CUIConfig::alarmlist_confirm_delete_item, nullptr},
    {"other", "alarmlist_alarm_text_color", KeyKind::Int, 0, &CUIConfig::alarmlist_alarm_text_color, nullptr},
    {"other", "alarmlist_confirm_text_color", KeyKind::Int, 0, &CUIConfig::alarmlist_confirm_text_color, nullptr},
    {"other", "position_focus_support", KeyKind::Int, 0, &CUIConfig::position_focus_support, nullptr},
    {"other", "show_company", KeyKind::Int, 0, &CUIConfig::show_company, nullptr},
    {"other", "show_line", KeyKind::Int, 0, &CUIConfig::show_line, nullptr},
    {"other", "alarmlist_show_speed", KeyKind::Int, 0, &CUIConfig::alarmlist_show_speed, nullptr},
    {"other", "alarmlist_show_obd", KeyKind::Int, 0, &CUIConfig::alarmlist_show_obd, nullptr},
    {"other", "reallist_show_obd", KeyKind::Int, 0, &CUIConfig::reallist_show_obd, nullptr},
    {"other", "login_dialog_show_user_manager", KeyKind::Int, 0, &CUIConfig::login_dialog_show_user_manager, nullptr},
};

// Limit for ordinary text values, passed to CutToWideChars. It counts characters of the converted
// text, not bytes, so the resulting UTF-8 string can be longer than 259 bytes.
constexpr int kTextChars = 259;
// One less than the 32 units of a font field in the viewer option block, which leaves room for a
// terminating zero after the longest name. Raising it means changing the block's layout too.
constexpr int kFontChars = 31;

// Reads typed values out of one profile file. The file is loaded once, in the constructor, and
// each lookup is answered from that loaded copy, so a group of keys read through one reader
// belongs to the same state of the file even if it is edited meanwhile. An edit is picked up only
// by building a new reader.
class CProfileReader {
public:
    // The result of the load is not passed on. Callers see only whether a key was found, and get
    // their default when it was not.
    explicit CProfileReader(const std::string& path) { m_profile.Load(path); }

    // Gives def when the key is absent or has an empty value. With a default of 4, a file without
    // the key and a file holding just "UI_LiveViewDlgCount=" both give 4, while
    // "UI_LiveViewDlgCount=9" gives 9.
    int Int(const char* section, const char* key, int def) const
    {
        std::string raw;
        // The empty test comes first so that a key left blank means "not set" and does not reach
        // the number parser.
        if (!m_profile.Find(section, key, &raw) || raw.empty())
            return def;
        // Any other text goes to the parser, whose result is returned as it is: def is not used
        // again for text that is no number, and no range is checked here. Limits belong in Load,
        // after the table loop.
        return PrivateProfile::ParseProfileInt(raw);
    }

    // Gives the value as UTF-8, cut to maxChars. def is returned without conversion or cutting, so
    // it has to be UTF-8 within the limit already, and it must not be null because it becomes a
    // std::string.
    std::string Text(const char* section, const char* key, const char* def, int maxChars) const
    {
        std::string raw;
        // A blank value counts as missing, so a font key with nothing after the equals sign still
        // gets the default font name and not an empty one.
        if (!m_profile.Find(section, key, &raw) || raw.empty())
            return def;
        // The conversion has to come before the cut. The raw value is in the ANSI code page, where
        // one character may take several bytes, and a cut made on those bytes could split a
        // character and spoil the conversion.
        return CutToWideChars(AnsiToUtf8(raw), maxChars);
    }

private:
    // Filled by the constructor and only searched afterwards, which is why both read methods can
    // be const.
    CPrivateProfile m_profile;
};

// Appends the names stored under the keys numbered 1 to 10. They are not in kKeys because they
// fill a list instead of a field of their own, and because Load wants them only when the statistic
// they belong to is switched on. The caller clears the list first.
void AppendXieHuoNames(const CProfileReader& reader, std::vector<std::string>* names)
{
    // The keys count from 1 and the list from 0, so the name of key 1 lands at index 0 and that of
    // key 10 at index 9. GetXieHuoName undoes this shift.
    for (int i = 1; i <= 10; ++i) {
        std::string key = "UI_StatisticControl_XieHuoName_" + std::to_string(i);
        // A missing name is added as an empty string, not skipped. If key 2 were left out of the
        // list, the name of key 3 would move to index 1 and be returned for number 2.
        names->push_back(reader.Text("UI_StatisticControl", key.c_str(), "", kTextChars));
    }
}

// Writes value as four bytes, lowest byte first, whatever the byte order of the machine. The
// caller has to keep offset + 3 inside the block. For example, 0xFF0000 at offset 204 gives the
// bytes 00 00 FF 00 in 204 to 207.
void PutInt(ViewerOptionBlock& block, size_t offset, int value)
{
    // The shifts below work on the unsigned form, where the bits moved in are zeros. A negative
    // value keeps its two's complement bits, so -1 is written as FF FF FF FF.
    uint32_t v = static_cast<uint32_t>(value);
    // Byte i takes bits 8*i to 8*i+7, and the cast to uint8_t drops everything above them.
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// Fills the fields from the file at path. It can be called again, for the same file or another
// one: table fields are set anew, apart from a KeepPrevious field whose key is missing, and the
// name list is rebuilt. The order matters: the table first, then the limits, then the switches
// that depend on UI_ParseAddress_Type, and last the names that depend on a statistic switch.
void CUIConfig::Load(const std::string& path)
{
    // Kept for GetProtocolVersion, SetProtocolVersion and ReadParseAddressConfig, which open the
    // file again by this path. It is stored whether or not the file can be read.
    m_path = path;
    // One reader serves the table and the name list further down, so the switch that decides about
    // the names and the names themselves come from the same reading.
    CProfileReader reader(path);
    // The kind decides which of the row's pointers may be used. If a field were named by two rows,
    // the later row would win.
    for (const KeyEntry& entry : kKeys) {
        switch (entry.kind) {
        case KeyKind::Int:
            // A key missing from the file puts the table's default into the field, overwriting
            // what an earlier Load left there.
            this->*entry.intField = reader.Int(entry.section, entry.key, entry.def);
            break;
        case KeyKind::KeepPrevious:
            // The field's present value is handed in as the default and comes back unchanged when
            // the key is missing or blank. If the field holds 1 and the file does not mention it,
            // it stays 1; with an Int row it would drop to the default of 0.
            this->*entry.intField = reader.Int(entry.section, entry.key, this->*entry.intField);
            break;
        case KeyKind::Text:
            // The default is empty, so for a text field "missing", "blank" and "never configured"
            // look the same to its users.
            this->*entry.textField = reader.Text(entry.section, entry.key, "", kTextChars);
            break;
        case KeyKind::Font:
            // The shorter limit makes the name fit the 32-unit font fields that BuildViewerOptions
            // writes.
            this->*entry.textField = reader.Text(entry.section, entry.key, kDefaultFontName, kFontChars);
            break;
        }
    }
    // Keeps the count within 1 to 16 whatever the file says: 20 becomes 16, while 0 and -3 become
    // 1. Code that reads the field after Load can rely on that range.
    if (UI_LiveViewDlgCount > 16)
        UI_LiveViewDlgCount = 16;
    if (UI_LiveViewDlgCount < 1)
        UI_LiveViewDlgCount = 1;
    // The cast catches negative numbers with the same comparison, since -1 turns into 4294967295.
    // Values from 0 to 1000 are kept, 0 included. Anything outside goes back to the table's
    // default of 200 and not to the nearest limit, so 1001 gives 200, not 1000.
    if (static_cast<uint32_t>(alarmlist_show_rowcount_max) > 1000)
        alarmlist_show_rowcount_max = 200;
    // Type 0 switches the whole group off: the five Open flags become 0 even when the file sets
    // them to 1, so other code can test a single flag without looking at the type as well. This
    // has to follow the table loop, which would otherwise set the flags again. With another type
    // they keep the values read, and the group's remaining settings, such as the timer, are not
    // touched in either case.
    if (UI_ParseAddress_Type == 0) {
        UI_ParseAddress_VEHIListOpen = 0;
        UI_ParseAddress_RealAlarmListOpen = 0;
        UI_ParseAddress_GpsTrackOpen = 0;
        UI_ParseAddress_HisAlarmOpen = 0;
        UI_ParseAddress_HisSpeedOpen = 0;
    }
    // Cleared before the switch is tested, so that loading a file with the statistic off leaves no
    // names of the previous file behind. It also keeps a repeated Load from appending: the list
    // would grow to twenty entries and number 1 would still give the old name.
    m_xieHuoNames.clear();
    // With the switch at 0 the list stays empty and GetXieHuoName gives an empty string for every
    // number.
    if (UI_StatisticControl_CHUANFFXHStatistic != 0)
        AppendXieHuoNames(reader, &m_xieHuoNames);
}

// Tells whether the flag text hides the image with this zero-based index. Each position stands for
// one image: '0' shows it and any other character hides it. With "0100" index 1 is hidden, and
// indices 0, 2 and 3 are shown.
bool CUIConfig::IsAlarmImageHidden(int index) const
{
    // The text is indexed by byte, so positions match characters only while it is plain ASCII. It
    // must not contain separators either: in "0,1" the comma takes index 1 and hides that image,
    // and the '1' belongs to index 2.
    const std::string& flags = UI_DevTreeControl_DevTreeNoDispAlarmImage;
    // A negative index or one past the end counts as shown, so with an empty or short text the
    // images it does not mention stay visible. The range tests have to come first because they
    // guard the subscript.
    return index >= 0 && static_cast<size_t>(index) < flags.size() && flags[static_cast<size_t>(index)] != '0';
}

// Reads the file at each call instead of a field filled by Load, so a version written by
// SetProtocolVersion, or changed in the file by hand, is seen without loading again. The default
// version is handed in as the fallback.
std::string CUIConfig::GetProtocolVersion() const
{
    return CINIFile(m_path).ReadText("protocol", "version", kDefaultProtocolVersion);
}

// Goes straight to the file and changes no member, which is why it can be const. The result of the
// write is passed on, and a caller that needs the version stored has to check it.
bool CUIConfig::SetProtocolVersion(const std::string& version) const
{
    return CINIFile(m_path).WriteString("protocol", "version", version);
}

// Reads settings that Load does not keep, from the file Load was given. Each output may be null,
// and its keys are then not looked up. mapPath and distanceMeters are overwritten, while
// layerNames is added to.
void CUIConfig::ReadParseAddressConfig(std::string* mapPath, std::vector<std::string>* layerNames,
                                       int* distanceMeters) const
{
    // One read of the file for every key, however many layers it lists.
    CProfileReader ini(m_path);
    const char* section = "UI_ParseAddress";
    if (mapPath) {
        // An empty result is passed on as empty. Without the test below, an unset path would turn
        // into the program folder itself and look like a configured one.
        std::string path = ini.Text(section, "UI_ParseAddress_MapPath", "", kTextChars);
        // Only a leading '/' counts as absolute. Any other path is taken relative to the program
        // folder, not to the current directory, which may differ from one start to the next.
        if (!path.empty() && path[0] != '/')
            path = GetProgramFolder() + path;
        *mapPath = path;
    }
    // 50 applies when the key is missing or blank; a number in the file is handed on without
    // limits.
    if (distanceMeters)
        *distanceMeters = ini.Int(section, "UI_ParseAddress_FindDistenceMeter", 50);
    if (layerNames) {
        // A missing count means no layers, even if layer names are present in the file. A negative
        // count has the same effect, because the loop below then does not run at all.
        int count = ini.Int(section, "UI_ParseAddress_MapLayerCount", 0);
        // The count comes from a hand-edited file: no more layers than a
        // map can sensibly have.
        if (count > 256)
            count = 256;
        // The keys are numbered from 1, so a count of 3 reads the names 1, 2 and 3, and a count of
        // 1000 has been cut to 256 by now.
        for (int i = 1; i <= count; ++i) {
            std::string key = "UI_ParseAddress_MapLayerName_" + std::to_string(i);
            // A number without a name still adds an empty entry, so the entries keep the order and
            // spacing of the keys. Entries the caller already had stay in front; for positions to
            // match key numbers, the list has to be empty on entry.
            layerNames->push_back(ini.Text(section, key.c_str(), "", kTextChars));
        }
    }
}

// Takes the number used in the key, from 1 to 10, and not a list index. An empty result can mean a
// number out of range, a name missing from the file, or a statistic that was off at the last Load.
std::string CUIConfig::GetXieHuoName(int i) const
{
    // The lower bound is tested before the cast, so no negative number is converted to size_t, and
    // 0 cannot reach the subtraction below, where it would wrap to a huge index. With ten names,
    // 10 is accepted and 11 is not.
    if (i < 1 || static_cast<size_t>(i) > m_xieHuoNames.size())
        return {};
    return m_xieHuoNames[static_cast<size_t>(i) - 1];
}

// Layout of the viewer option block; every byte not written stays 0.
ViewerOptionBlock CUIConfig::BuildViewerOptions() const
{
    // The braces zero the whole block, which is what makes gaps and unwritten tails predictable.
    // The integers that follow are packed four bytes apart without padding, so inserting or
    // widening a field moves all the offsets after it.
    ViewerOptionBlock b{};
    // The block states its own size in its first four bytes, so this value follows
    // kViewerOptionBytes and not the offset of the last field written.
    PutInt(b, 0, static_cast<int>(kViewerOptionBytes));          // block size
    PutInt(b, 4, monitor_bitmap_size);                           // vehicle marker size
    // The order of colour and size is not the same in the three label groups: colour comes first
    // for the vehicle and track labels, size comes first for the map point label. Copying the
    // lines of one group to another would swap the two values.
    PutInt(b, 8, monitor_label_text_color);                      // vehicle label colour
    PutInt(b, 12, monitor_label_text_size);                      // vehicle label size
    PutInt(b, 16, monitor_travel_line_color);                    // travel line colour
    PutInt(b, 20, monitor_travel_line_width);                    // travel line width
    PutInt(b, 24, monitor_label_text_bold);                      // vehicle label bold
    PutInt(b, 28, monitor_label_text_italic);                    // vehicle label italic
    PutInt(b, 32, monitor_label_text_strikethrough);             // vehicle label strike-through
    PutInt(b, 36, monitor_label_text_underline);                 // vehicle label underline
    // The field is 32 UTF-16 units of two bytes, 64 bytes in all, so it runs from 40 to 103 and
    // the next integer starts at 104. The 31-character limit applied by Load leaves the last unit
    // for the terminator.
    WriteUtf16LEField(monitor_label_text_font_name, &b[40], 32); // vehicle label font
    PutInt(b, 104, custom_point_display_type);                   // map point kind
    PutInt(b, 108, custom_point_display_size);                   // map point size
    // Size before colour here, unlike in the vehicle label group above.
    PutInt(b, 112, custom_point_label_text_size);                // map point label size
    PutInt(b, 116, custom_point_label_text_color);               // map point label colour
    PutInt(b, 120, custom_point_label_text_bold);                // map point label bold
    PutInt(b, 124, custom_point_label_text_italic);              // map point label italic
    PutInt(b, 128, custom_point_label_text_strikethrough);       // map point label strike-through
    PutInt(b, 132, custom_point_label_text_underline);           // map point label underline
    // Again 64 bytes, from 136 to 199, which leaves the four bytes from 200 to 203 before the
    // track line colour at 204.
    WriteUtf16LEField(custom_label_text_font_name, &b[136], 32); // map point label font
    // Written as 0 whatever track_show_point holds; that setting is not carried in the block built
    // here.
    PutInt(b, kViewerShowPointInfoOffset, 0);                    // track point info shown
    // The colour goes in as the plain number read from the file, with no reordering of its parts.
    // The table's default 0xFF0000 therefore appears as the bytes 00 00 FF 00.
    PutInt(b, 204, track_line_color);                            // track line colour
    PutInt(b, 208, track_line_width);                            // track line width
    PutInt(b, 212, track_bitmap_size);                           // track marker size
    PutInt(b, 216, track_label_text_color);                      // track label colour
    PutInt(b, 220, track_label_text_size);                       // track label size
    PutInt(b, 224, track_label_text_bold);                       // track label bold
    PutInt(b, 228, track_label_text_italic);                     // track label italic
    PutInt(b, 232, track_label_text_strikethrough);              // track label strike-through
    PutInt(b, 236, track_label_text_underline);                  // track label underline
    // The third font field covers 240 to 303, so the flash interval follows at 304.
    WriteUtf16LEField(track_label_text_font_name, &b[240], 32);  // track label font
    PutInt(b, 304, map_flash_interval);                          // marker flash interval
    // The last field written, ending at byte 311. The block has to be at least 312 bytes long for
    // it to fit, and any bytes beyond that keep the zeros from the start.
    PutInt(b, 308, label_client_control);                        // labels drawn by the client
    // The caller gets a copy of the settings as they are now. After another Load the block has to
    // be built again to carry the new values.
    return b;
}
