/*
 * Collects the session's settings from theUIConfig and theApp into one value.
 */
#include "client/session/SessionSettings.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"

CSessionSettings ReadSessionSettings()
{
    // Fields not assigned below, such as mapVehiclesMax and texts, keep the defaults of the
    // struct.
    CSessionSettings settings;
    settings.serviceStatuses = theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain != 0;
    settings.maintenanceCounted = theUIConfig.UI_StatisticControl_DevWeiHuStatistic != 0;
    settings.trafficShown = theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0;
    settings.onlineJoinsMonitoring = theApp.GetDevOnlineAddGps() != 0;
    settings.everyVehicleShown = theUIConfig.position_all_vehicle_support != 0;
    settings.superiorMessages = theUIConfig.UI_JT809 != 0;
    settings.linkedRecordStream = theApp.GetDragMainStream();
    // No separator is added in between, so the program folder has to end in one.
    settings.soundFolder = theApp.GetProgramFolder() + "AlarmWav/";
    return settings;
}
