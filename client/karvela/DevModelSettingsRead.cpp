/*
 * Gathers position, device-tree and traffic options from the global theUIConfig into one settings
 * value; it opens no settings file itself, so theUIConfig must be filled before the call.
 */
#include "client/karvela/DevModelSettingsRead.h"

#include "client/core/CUIConfig.h"

CDevModelSettings ReadDevModelSettings()
{
    CDevModelSettings settings;
    settings.lastValidPosition = theUIConfig.position_display_lastvaliddata != 0;
    settings.hiddenAlarmImages = theUIConfig.UI_DevTreeControl_DevTreeNoDispAlarmImage;
    settings.treeSort.devices = theUIConfig.UI_DevTreeControl_TreeDeviceSortType;
    settings.treeSort.groups = theUIConfig.UI_DevTreeControl_TreeGroupSortType;
    settings.trafficShown = theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0;
    settings.groupsExpanded = theUIConfig.UI_DevTreeControl_Expand != 0;
    return settings;
}
