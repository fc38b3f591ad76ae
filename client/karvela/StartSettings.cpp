/*
 * Copies the client's process-wide settings into one plain value record for a login session.
 * ReadSessionSettings fills the session's own fields from theApp and theUIConfig, then has
 * ReadTextSettings fill the nested text settings. Nothing is cached or written back, so a record
 * already handed out keeps its old values until a caller reads again.
 */
#include "client/karvela/StartSettings.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/CurrentFormatSettings.h"

namespace {

CStatusTextSettings ReadTextSettings()
{
    CStatusTextSettings texts;
    // The cast picks the FormatSettings base of texts, so this assignment fills the shared format
    // fields and leaves the status-text fields to the lines below.
    static_cast<FormatSettings&>(texts) = CurrentFormatSettings();
    texts.hiddenAlarmImages = theUIConfig.UI_DevTreeControl_DevTreeNoDispAlarmImage;
    // Any nonzero number counts as on: 2 gives true just as 1 does.
    texts.alarmAcksCounted = theUIConfig.UI_StatisticControl_AckAlarm != 0;
    texts.simpleSummary = theUIConfig.map_show_vehicle_simple_data != 0;
    texts.companyShown = theUIConfig.show_company != 0;
    texts.lineShown = theUIConfig.show_line != 0;
    texts.mileageCounted = theUIConfig.UI_StatisticControl_LiChengStatistic != 0;
    texts.mileageTotalShown = theUIConfig.show_mileage_summary != 0;
    texts.mileageDailyShown = theUIConfig.show_mileage_daily != 0;
    texts.lastValidPosition = theUIConfig.position_display_lastvaliddata != 0;
    texts.sortBySpeed = theUIConfig.UI_VehiRealListSortBySpeed != 0;
    return texts;
}

} // namespace

CSessionSettings ReadSessionSettings()
{
    CSessionSettings settings;
    settings.serviceStatuses = theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain != 0;
    settings.maintenanceCounted = theUIConfig.UI_StatisticControl_DevWeiHuStatistic != 0;
    settings.trafficShown = theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0;
    settings.onlineJoinsMonitoring = theApp.GetDevOnlineAddGps() != 0;
    settings.everyVehicleShown = theUIConfig.position_all_vehicle_support != 0;
    settings.superiorMessages = theUIConfig.UI_JT809 != 0;
    settings.linkedRecordStream = theApp.GetDragMainStream();
    // Joined without a separator, so the program folder must end in "/": "/opt/app/" gives
    // "/opt/app/AlarmWav/", but "/opt/app" would give "/opt/appAlarmWav/".
    settings.soundFolder = theApp.GetProgramFolder() + "AlarmWav/";
    // Passed on as stored, with no range check here.
    settings.alarmRowsMax = theUIConfig.alarmlist_show_rowcount_max;
    settings.confirmedAlarmLeaves = theUIConfig.alarmlist_confirm_delete_item != 0;
    settings.addressSource = theUIConfig.UI_ParseAddress_Type;
    settings.gpsFix = theApp.GetGpsFix();
    settings.mapVehiclesMax = theApp.GetVehiCount();
    settings.selectAfterTreeSelect = theUIConfig.select_vehicle_after_devicetree_select != 0;
    settings.clientLabels = theUIConfig.label_client_control != 0;
    settings.alarmFlash = theUIConfig.map_flash_interval != 0;
    settings.texts = ReadTextSettings();
    return settings;
}
