// The deployment's tailoring of the client: "ZuqClientUserSet.ini" in the
// program folder, read once at start-up into theUIConfig. Every other part
// of the client reads its public fields directly; only the protocol version
// is ever written back to the file.
//
// Fields are named after their keys. Integer keys are read as the Windows
// integer reading does; texts are UTF-8 in memory (legacy code page in the
// file). User-interface thread for Load and SetProtocolVersion; the fields
// do not change after Load, so any thread may read them then.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Size of the map viewer's option block.
constexpr size_t kViewerOptionBytes = 312;
using ViewerOptionBlock = std::array<uint8_t, kViewerOptionBytes>;
// Offset of the block's show-point-info field (32 bits; 0 at start-up, the
// track pane sends its check box there).
constexpr size_t kViewerShowPointInfoOffset = 200;

constexpr const char* kDefaultProtocolVersion = "V3.6.x.x 140710";
constexpr const char* kDefaultFontName = "宋体";

class CUIConfig {
public:
    // Reads every key of the file at path, each with its default, and keeps
    // the path. A missing file or key gives the defaults.
    void Load(const std::string& path);
    const std::string& GetPath() const { return m_path; }

    // True when the index is below the length of
    // UI_DevTreeControl_DevTreeNoDispAlarmImage and that character is not "0".
    bool IsAlarmImageHidden(int index) const;
    // [protocol] version of the loaded file, read now; kDefaultProtocolVersion
    // when missing.
    std::string GetProtocolVersion() const;
    // Writes [protocol] version into the loaded file; false when it cannot.
    bool SetProtocolVersion(const std::string& version) const;
    // The address map's settings, read now: the map path (relative paths are
    // taken under the program folder), the layer names and the search
    // distance in metres.
    void ReadParseAddressConfig(std::string* mapPath, std::vector<std::string>* layerNames, int* distanceMeters) const;
    // The i-th (1-based) unloading-kind name; empty outside the list.
    std::string GetXieHuoName(int i) const;

    // The option block the map viewer receives at start-up (312 bytes,
    // little-endian; the layout is beside its builder).
    ViewerOptionBlock BuildViewerOptions() const;

    // Always 1: the skin is always applied at start-up.
    int m_applySkin = 1;

    // [UI_DevTreeControl]
    int UI_DevTreeControl_MenuSendTTS = 0;
    int UI_DevTreeControl_MenuSendText = 0;
    int UI_DevTreeControl_MenuOIL_Stop = 0;
    int UI_DevTreeControl_MenuPower_Stop = 0;
    int UI_DevTreeControl_MenuOIL = 0;
    int UI_DevTreeControl_MenuPower = 0;
    int UI_DevTreeControl_MenuReboot = 0;
    int UI_DevTreeControl_MenuFactory = 0;
    int UI_DevTreeControl_MenuPromote = 0;
    int UI_DevTreeControl_MenuConfig = 0;
    int UI_DevTreeControl_MenuGpsInterval = 0;
    int UI_DevTreeControl_MenuFram = 0;
    int UI_DevTreeControl_MenuInfo = 0;
    int UI_DevTreeControl_MenuChMotionConfig = 0;
    int UI_DevTreeControl_MenuOIL_IntellStop = 0;
    int UI_DevTreeControl_MenuPower_IntellStop = 0;
    int UI_DevTreeControl_MenuFormatDisk = 0;
    int UI_DevTreeControl_MenuFormatDisk1 = 0;
    int UI_DevTreeControl_MenuFormatDisk2 = 0;
    int UI_DevTreeControl_MenuTransitFile = 0;
    int UI_DevTreeControl_MenuModifyVehiInfo = 0;
    int UI_DevTreeControl_MenuGroupOnlineStaInfo = 0;
    int UI_DevTreeControl_MenuDevMaintenanceManage = 0;
    int UI_DevTreeControl_MenuDevTreePolling = 0;
    int UI_DevTreeControl_AlarmClassify = 0;
    int UI_DevTreeControl_GetDamageNetflowMaintain = 0;
    int UI_DevTreeControl_TreeDeviceSortType = 0;
    int UI_DevTreeControl_TreeGroupSortType = 0;
    int UI_DevTreeControl_MenuItemUserDef = 0;
    int UI_DevTreeControl_Expand = 0;
    std::string UI_DevTreeControl_DevTreeNoDispAlarmImage;
    std::string UI_DevTreeControl_MenuItemUserDefExePath;
    std::string UI_DevTreeControl_MenuItemUserDefExeParam;
    // [UI_LoginControl]
    int UI_LoginControl_UserDefine = 0;
    int UI_LoginControl_CmbLinkAddrTypeWLan = 0;
    int UI_LoginControl_CmbLinkAddrTypeVPN = 0;
    int UI_LoginControl_CmbLinkAddrTypeWIFI = 0;
    int UI_LoginControl_CmbLinkAddrTypeLan = 0;
    // [UI_StatisticControl]
    int UI_StatisticControl_DevLineOutAlarmStatistic = 0;
    int UI_StatisticControl_DevAreaOutAlarmStatistic = 0;
    int UI_StatisticControl_DevAreaSpeedAlarmStatistic = 0;
    int UI_StatisticControl_CustomerStatistic = 0;
    int UI_StatisticControl_OilAbnomalStatistic = 0;
    int UI_StatisticControl_SpeedSelectStatistic = 0;
    int UI_StatisticControl_OilAbnomalStatistic_warnning = 0;
    int UI_StatisticControl_OilAbnomalStatistic_consume = 0;
    int UI_StatisticControl_CHUANFFXHStatistic = 0;
    int UI_StatisticControl_PROHIBITTIME_RUNStatistic = 0;
    int UI_StatisticControl_DevNetFlowStatistic = 0;
    int UI_StatisticControl_DevDamageStatistic = 0;
    int UI_StatisticControl_KaoQinStatistic = 0;
    int UI_StatisticControl_StudentInfoStatistic = 0;
    int UI_StatisticControl_DiskErrorOnlyLastest = 0;
    int UI_StatisticControl_DevWeiHuStatistic = 0;
    int UI_StatisticControl_DevLastStatusStatistic = 0;
    int UI_StatisticControl_DevDamageRatioStatistic = 0;
    int UI_StatisticControl_DevCtrlLogStatistic = 0;
    int UI_StatisticControl_LiChengStatistic = 0;
    int UI_StatisticControl_LiCheng_Duration = 0;
    int UI_StatisticControl_UserLogStatistic = 0;
    int UI_StatisticControl_AckAlarm = 0;
    int UI_StatisticControl_StatisticsVideoLossOnlyLastest = 0;
    int UI_StatisticControl_TemperatureCurve = 0;
    int UI_StatisticControl_TemperatureDetail = 0;
    int UI_StatisticControl_OBDCurve = 0;
    int UI_StatisticControl_StatisticsOnOffLine = 0;
    int UI_StatisticControl_StatisticsAAC = 0;
    int UI_StatisticControl_StatisticsVideoLoss = 0;
    int UI_StatisticControl_Speedcurve = 0;
    int UI_StatisticControl_OverSpeed = 0;
    int UI_StatisticControl_IOAlarm = 0;
    int UI_StatisticControl_Emergencybuttonalarm = 0;
    int UI_StatisticControl_Illegaldooralarm = 0;
    int UI_StatisticControl_Harddiskerroralarm = 0;
    int UI_StatisticControl_Parkingtoolongalarm = 0;
    int UI_StatisticControl_Motiondetectionalarm = 0;
    int UI_StatisticControl_Temperaturealarm = 0;
    int UI_StatisticControl_GPSsignalislost = 0;
    int UI_StatisticControl_Speedreport = 0;
    int UI_StatisticControl_OtherStatistics = 0;
    // [UI_ParseAddress]
    int UI_ParseAddress_Type = 0;
    int UI_ParseAddress_VEHIListOpen = 0;
    int UI_ParseAddress_RealAlarmListOpen = 0;
    int UI_ParseAddress_GpsTrackOpen = 0;
    int UI_ParseAddress_GpsTrackType = 0;
    int UI_ParseAddress_GpsTrackJGTime = 0;
    int UI_ParseAddress_GpsTrackJGDistense = 0;
    int UI_ParseAddress_HisAlarmOpen = 0;
    int UI_ParseAddress_HisSpeedOpen = 0;
    int UI_ParseAddress_VEHIListTimer = 0;
    int UI_ParseAddress_GpsTrackJGMiddle = 0;
    // The reverse-geocoding endpoints of address sources 1 and 3 (the
    // form of docs/formats/reverse-geocoding.md); empty: no address.
    std::string UI_ParseAddress_WebUrl1;
    std::string UI_ParseAddress_WebUrl3;
    // [UI_CONFIG]
    int UI_FEFAULT_WND_MODE = 0;
    int UI_LiveViewDlgCount = 0;
    int UI_DefaultLunXunSecond = 0;
    int UI_SHOWTHEMESTYLE_CHANGE = 0;
    int UI_DEFAULT_THEME = 0;
    int UI_DEFAULT_STYLE = 0;
    int UI_OpenLiveViewSound = 0;
    int UI_JT809 = 0;
    int UI_TrackFastInsertList = 0;
    int UI_SysSet_CloseVideo_Time_OpenVideo = 0;
    int UI_SysSetCloseVideo_Time_NoOprate = 0;
    int UI_VehiStatusShowCurrentOIL = 0;
    int UI_DispHardDisk_1_Status = 0;
    int UI_DispHardDisk_2_Status = 0;
    int UI_DispStatusBarDevCounts = 0;
    int UI_VehiRealListSortBySpeed = 0;
    int UI_InitMapType = 0;
    int UI_RunOnlyOneProgram = 0;
    int UI_DispDeviceRecordPlayback = 0;
    int UI_ShowDeviceTemplate = 0;
    int UI_ShowCarTemplate = 0;
    int UI_SysSet_CloseVideo_Time_CmbEnble = 0;
    int UI_SysSet_CloseVideoNoOperate_Time_CmbEnble = 0;
    int UI_Video_DevOverNetFlow_ShowTip = 0;
    int UI_DispAAC_Status = 0;
    int UI_DispSDCard_1_Status = 0;
    int UI_DispSDCard_2_Status = 0;
    std::string UI_StatusBarDevOnlineRatio;
    // [UI_JiaXiao]
    int UI_JiaXiao_Open = 0;
    int UI_JiaXiao_BListInfoCount = 0;
    // [Kestral]
    int EnableExternCenterServer = 0;
    int EnableCenterServer = 0;
    int ExternCenterType = 0;
    int Enable3GWireless = 0;
    int EnableDeviceID = 0;
    // [map]
    int map_distance_unit = 0;
    int monitor_auto_center = 0;
    int device_online_auto_display = 0;
    int monitor_bitmap_size = 0;
    int custom_point_display_size = 0;
    int monitor_label_text_size = 0;
    int custom_point_label_text_size = 0;
    int track_label_text_size = 0;
    int track_line_color = 0;
    int track_line_width = 0;
    int map_custom_object_display = 0;
    std::string monitor_label_text_font_name; // at most 31 wide characters
    std::string custom_label_text_font_name;  // at most 31 wide characters
    std::string track_label_text_font_name;   // at most 31 wide characters
    int show_mileage_summary = 0;
    int show_mileage_daily = 0;
    int map_search_vehicle_support = 0;
    int monitor_label_text_color = 0;
    int monitor_label_text_bold = 0;
    int monitor_label_text_italic = 0;
    int monitor_label_text_strikethrough = 0;
    int monitor_label_text_underline = 0;
    int monitor_travel_line_support = 0;
    int monitor_travel_line_width = 0;
    int monitor_travel_line_color = 0;
    int custom_point_display_type = 0;
    int custom_point_label_text_color = 0;
    int custom_point_label_text_bold = 0;
    int custom_point_label_text_italic = 0;
    int custom_point_label_text_strikethrough = 0;
    int custom_point_label_text_underline = 0;
    int track_show_point = 0;
    int track_point_show_vehiclenumber = 0;
    int track_bitmap_size = 0;
    int track_label_text_color = 0;
    int track_label_text_bold = 0;
    int track_label_text_italic = 0;
    int track_label_text_strikethrough = 0;
    int track_label_text_underline = 0;
    int map_flash_interval = 0;
    int label_client_control = 0;
    int select_vehicle_after_devicetree_select = 0;
    int map_show_vehicle_simple_data = 0;
    int map_hide_all = 0;
    // [other]
    int position_all_vehicle_mapload_waittime = 0;
    int alarmlist_show_rowcount_max = 0;
    int alarmlist_show_status = 0;
    int reallist_show_status = 0;
    int position_all_vehicle_support = 0;
    int position_display_lastvaliddata = 0;
    int alarmlist_confirm_delete_item = 0;
    int alarmlist_alarm_text_color = 0;
    int alarmlist_confirm_text_color = 0;
    int position_focus_support = 0;
    int show_company = 0;
    int show_line = 0;
    int alarmlist_show_speed = 0;
    int alarmlist_show_obd = 0;
    int reallist_show_obd = 0;
    int login_dialog_show_user_manager = 0;

private:
    std::string m_path;
    std::vector<std::string> m_xieHuoNames;
};

// The one instance, filled by the start-up.
extern CUIConfig theUIConfig;
