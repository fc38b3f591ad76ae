/*
 * Decides what the statistics window can show and query, from fixed tables and a few small rules.
 * The tree is built in one pass over a flat table in which the group rows and the flags of the
 * settings decide what stays visible. An item's data then tells a page kind from a condition kind,
 * and a condition kind leads on to its alarm types and its only-latest flag. The remaining
 * functions check a query's time range before it runs, set the page buttons after it stops and
 * word the page text. No state is kept between calls; the kind lists are constant.
 */
#include "client/statistics/core/StatisticTree.h"

#include "client/core/CUIConfig.h"
#include "client/core/LangTexts.h"

#include <cstdio>
#include <tuple>

namespace {

using Flag = int CUIConfig::*;

// The order of the table is the hierarchy: a group row owns the rows after it up to the next group
// row, so moving a row can change its parent.
struct Row {
    bool group;
    int textId;
    Flag flag; // null: always (inside a shown group)
    int data;  // group 0; page kind; kStatHostBase + condition kind
};

// Condition kinds are shifted by the base so that they cannot meet a page kind: condition kind 38
// becomes 1038, while the page kinds stay below 1000.
constexpr int H = kStatHostBase;

// The items whose historical text ids name other things in the client's
// texts (alarm descriptions) carry ids of the statistics' own (89xxx).
const Row kRows[] = {
    {true, 80081, nullptr, 0},
    {false, 80082, nullptr, 29},
    {false, 89084, &CUIConfig::UI_StatisticControl_DevDamageStatistic, 32},
    {false, 80135, &CUIConfig::UI_StatisticControl_DevDamageRatioStatistic, 36},
    {false, 80093, &CUIConfig::UI_StatisticControl_DevNetFlowStatistic, 31},
    {false, 80129, &CUIConfig::UI_StatisticControl_DevWeiHuStatistic, 35},
    {false, 80285, &CUIConfig::UI_StatisticControl_DevLastStatusStatistic, 42},
    {true, 62023, &CUIConfig::UI_StatisticControl_StatisticsOnOffLine, 0},
    {false, 62024, nullptr, H + 1},
    {true, 62025, &CUIConfig::UI_StatisticControl_StatisticsAAC, 0},
    {false, 62026, nullptr, H + 4},
    {true, 62027, &CUIConfig::UI_StatisticControl_StatisticsVideoLoss, 0},
    {false, 62028, nullptr, H + 5},
    {true, 62030, &CUIConfig::UI_StatisticControl_Speedreport, 0},
    {false, 62031, &CUIConfig::UI_StatisticControl_Speedcurve, 17},
    {false, 62032, &CUIConfig::UI_StatisticControl_OverSpeed, H + 3},
    {false, 80072, &CUIConfig::UI_StatisticControl_SpeedSelectStatistic, 28},
    {true, 80046, &CUIConfig::UI_StatisticControl_CustomerStatistic, 0},
    {false, 80051, nullptr, 25},
    {false, 89047, nullptr, 26},
    {true, 80198, &CUIConfig::UI_StatisticControl_LiChengStatistic, 0},
    {false, 80199, nullptr, 40},
    {false, 80200, nullptr, 39},
    {false, 84100, &CUIConfig::UI_StatisticControl_LiCheng_Duration, 46},
    {true, 80052, &CUIConfig::UI_StatisticControl_OilAbnomalStatistic, 0},
    {false, 89054, &CUIConfig::UI_StatisticControl_OilAbnomalStatistic_warnning, 27},
    {false, 84500, &CUIConfig::UI_StatisticControl_OilAbnomalStatistic_consume, 47},
    {true, 80097, &CUIConfig::UI_StatisticControl_KaoQinStatistic, 0},
    {false, 89098, nullptr, 33},
    {false, 80104, nullptr, 34},
    {true, 62033, &CUIConfig::UI_StatisticControl_OtherStatistics, 0},
    {false, 80408, &CUIConfig::UI_StatisticControl_AckAlarm, 43},
    {false, 62034, &CUIConfig::UI_StatisticControl_IOAlarm, H + 7},
    {false, 62035, &CUIConfig::UI_StatisticControl_Emergencybuttonalarm, H + 8},
    {false, 62037, &CUIConfig::UI_StatisticControl_Illegaldooralarm, H + 10},
    {false, 62039, &CUIConfig::UI_StatisticControl_Harddiskerroralarm, H + 12},
    {false, 31023, &CUIConfig::UI_StatisticControl_Parkingtoolongalarm, H + 16},
    {false, 31024, &CUIConfig::UI_StatisticControl_Motiondetectionalarm, H + 18},
    {false, 31011, &CUIConfig::UI_StatisticControl_Temperaturealarm, H + 19},
    {false, 31025, &CUIConfig::UI_StatisticControl_GPSsignalislost, H + 20},
    {false, 89174, &CUIConfig::UI_StatisticControl_CHUANFFXHStatistic, H + 30},
    {false, 89184, &CUIConfig::UI_StatisticControl_PROHIBITTIME_RUNStatistic, H + 38},
    {false, 89009, &CUIConfig::UI_StatisticControl_DevLineOutAlarmStatistic, H + 22},
    {false, 89012, &CUIConfig::UI_StatisticControl_DevAreaOutAlarmStatistic, H + 23},
    {false, 89015, &CUIConfig::UI_StatisticControl_DevAreaSpeedAlarmStatistic, H + 24},
    {false, 80167, &CUIConfig::UI_StatisticControl_DevCtrlLogStatistic, 37},
    {false, 80204, &CUIConfig::UI_StatisticControl_UserLogStatistic, 41},
    {false, 84001, &CUIConfig::UI_StatisticControl_TemperatureCurve, 44},
    {false, 84051, &CUIConfig::UI_StatisticControl_TemperatureDetail, 45},
    {false, 84700, &CUIConfig::UI_StatisticControl_OBDCurve, 48},
};

} // namespace

std::vector<StatTreeItem> BuildStatisticTree(const CUIConfig& config)
{
    std::vector<StatTreeItem> out;
    // Carries the state of the latest group row over to its children; a child placed before the
    // first group would be dropped.
    bool groupShown = false;
    for (const Row& row : kRows) {
        // The flag is a pointer to a member, so the table itself stays constant and the setting is
        // read from the passed configuration on each call.
        const bool flagOn = !row.flag || config.*row.flag != 0;
        if (row.group) {
            groupShown = flagOn;
            // The group is pushed before its children are looked at, so it is listed even when the
            // flags of its children are all off.
            if (groupShown)
                out.push_back({row.textId, 0, true});
        } else if (groupShown && flagOn) {
            // A child needs its group as well as its own flag: with the speed report group off,
            // the speed curve stays hidden even if its flag is set.
            out.push_back({row.textId, row.data, false});
        }
    }
    return out;
}

const std::vector<int>& ConditionKinds()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<int> kinds = {1, 3, 4, 5, 7, 8, 10, 12, 16, 18, 19, 20, 22, 23, 24, 30, 38};
    return kinds;
}

const std::vector<int>& PageKinds()
{
    static const std::vector<int> kinds = {17, 44, 48, 25, 26, 27, 33, 36, 37, 41, 40, 39,
                                           46, 47, 28, 45, 29, 31, 32, 34, 35, 42, 43};
    return kinds;
}

std::vector<uint32_t> AlarmTypesOfKind(int kind, int eventChoice)
{
    // Any choice other than 0 and 1 yields both types. For kind 1, choice 0 gives 17, choice 1
    // gives 67 and choice 2 gives both.
    auto pair = [eventChoice](uint32_t first, uint32_t second) -> std::vector<uint32_t> {
        if (eventChoice == 0)
            return {first};
        if (eventChoice == 1)
            return {second};
        return {first, second};
    };
    // Where a type has a partner, the partner is its number plus 50, as in 11 and 61. Kinds 22,
    // 23, 24, 30 and 38 query a single type. Only kinds 1 and 4 look at the event choice.
    switch (kind) {
    case 1:
        return pair(17, 67);
    case 4:
        return pair(16, 66);
    case 3:
        return {11, 61};
    case 5:
        return {4, 54};
    case 7:
        // One kind covers eight pairs here, the types 19 to 26 each followed by its partner.
        return {19, 69, 20, 70, 21, 71, 22, 72, 23, 73, 24, 74, 25, 75, 26, 76};
    case 8:
        return {2, 52};
    case 10:
        return {6, 56};
    case 12:
        return {10, 60};
    case 16:
        return {14, 64};
    case 18:
        return {15, 65};
    case 19:
        return {9, 59};
    case 20:
        return {18, 68};
    case 22:
        return {104};
    case 23:
        return {105};
    case 24:
        return {106};
    case 30:
        return {111};
    case 38:
        return {200};
    default:
        return {};
    }
}

// Only kinds 5 and 12 have such a setting, each its own; any other kind gives 0.
int OnlyLatestOfKind(int kind, const CUIConfig& config)
{
    if (kind == 5 && config.UI_StatisticControl_StatisticsVideoLossOnlyLastest)
        return 1;
    if (kind == 12 && config.UI_StatisticControl_DiskErrorOnlyLastest)
        return 1;
    return 0;
}

// The page is counted from 0. Without a total count, a full page is taken as the sign that more
// may follow.
PageButtonState PageButtonsAfterStop(bool failed, bool paging, bool lastMoveNext, int page, int rows, int pageSize)
{
    if (failed) {
        // A failed first query leaves no page to move to.
        if (!paging)
            return {false, false};
        // After a failed move forward only the way back is offered; after a failed move back, next
        // stays on and previous depends on the page being above 0.
        if (lastMoveNext)
            return {true, false};
        return {page > 0, true};
    }
    // With a page size of 100, 100 rows turn next on and 40 rows leave it off.
    if (!paging)
        return {false, rows == pageSize};
    // Back on the first page, next is on whatever the row count, since the move came from a later
    // page.
    if (page == 0)
        return {false, true};
    return {true, rows == pageSize};
}

int CheckQueryRange(const SYSTEMTIME& begin, const SYSTEMTIME& end, bool allowEqual)
{
    // Tuples compare from left to right, so the year outweighs the month and the month the day.
    // The day of the week is left out.
    const auto date = [](const SYSTEMTIME& t) { return std::make_tuple(t.wYear, t.wMonth, t.wDay); };
    // Milliseconds are ignored: 08:00:00.900 and 08:00:00.100 count as equal.
    const auto time = [](const SYSTEMTIME& t) { return std::make_tuple(t.wHour, t.wMinute, t.wSecond); };
    if (date(begin) > date(end))
        return 1;
    // Must come before the time check, or a range from 23:00 to 01:00 of the next day would be
    // refused.
    if (date(begin) < date(end))
        return 0;
    if (time(begin) > time(end) || (!allowEqual && time(begin) == time(end)))
        return 2;
    return 0;
}

std::string FormatPageText(int pageSize, int pageIndex)
{
    // Longer texts are cut to 255 characters plus the terminator.
    char text[256];
    // The index counts from 0 but is shown from 1: size 100 and index 2 print 100 and 3.
    std::snprintf(text, sizeof(text), "%s %d, %s %d", GetLangText(35021).c_str(), pageSize, GetLangText(35027).c_str(),
                  pageIndex + 1);
    return text;
}
