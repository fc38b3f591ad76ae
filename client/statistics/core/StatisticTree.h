// The statistic kinds the statistics window offers and the tree that lists
// them, gated by the [UI_StatisticControl] flags of the user settings; the
// alarm types each condition kind queries; the rule that enables the page
// buttons after a query ends; the check of a query's time range.
//
// Pure functions over their arguments.
#pragma once

#include "base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CUIConfig;

// Item data of a tree item: 0 a group, a page kind (17, 25-29, 31-37,
// 39-48) or, for a condition statistic, kHostBase + its condition kind.
constexpr int kStatHostBase = 1000;

struct StatTreeItem {
    int textId = 0;
    int data = 0; // 0 group, page kind, or kStatHostBase + condition kind
    bool group = false;
};

// The visible items in tree order (groups followed by their children).
std::vector<StatTreeItem> BuildStatisticTree(const CUIConfig& config);

// The 17 condition kinds, in the order the window creates their hosts.
const std::vector<int>& ConditionKinds();
// The page kinds the window knows, in table order.
const std::vector<int>& PageKinds();

// The alarm types of a condition kind; the online and ACC kinds (1, 4)
// follow the event choice (0 first event, 1 second, 2 both). Empty for an
// unknown kind.
std::vector<uint32_t> AlarmTypesOfKind(int kind, int eventChoice);

// Only-latest flag of a condition kind under the settings.
int OnlyLatestOfKind(int kind, const CUIConfig& config);

// The enabled state of the previous- and next-page buttons after a query
// stopped. paging: the results came from a page move; lastMoveNext: that
// move went forward.
struct PageButtonState {
    bool previous = false;
    bool next = false;
};
PageButtonState PageButtonsAfterStop(bool failed, bool paging, bool lastMoveNext, int page, int rows, int pageSize);

// Check of a query range: the full begin and end date-times compared.
// 0 accepted; 1 the begin date lies after the end date (focus the begin
// date); 2 the begin is after the end on the same day, or equal to it
// unless allowEqual (focus the begin time). A range over midnight passes.
int CheckQueryRange(const SYSTEMTIME& begin, const SYSTEMTIME& end, bool allowEqual);

// "%s %d, %s %d": the page text of a paged statistic.
std::string FormatPageText(int pageSize, int pageIndex);
