/*
 * Decides by count and order alone whether a vehicle gets onto the map and which ones leave it.
 */
#include "client/session/MapLimit.h"

#include <algorithm>

CMapLimit::Place CMapLimit::Decide(int shown, int limit, bool operatorAct)
{
    if (shown < limit)
        return Place::Now;
    return operatorAct ? Place::Ask : Place::Wait;
}

std::vector<int> CMapLimit::TakeOff(std::vector<Shown> shown, int limit, int room)
{
    std::vector<int> ids;
    // Signed 64-bit arithmetic lets the difference fall below zero without wrapping. 5 shown, room
    // 1 and limit 3 give 3 to remove.
    const long long excess =
        static_cast<long long>(shown.size()) + std::max(room, 0) - static_cast<long long>(std::max(limit, 0));
    if (excess <= 0)
        return ids;
    // Out of the view first, then the longest shown; on a tie the order
    // given.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return a.inView != b.inView ? !a.inView : a.order < b.order;
    });
    // 2 shown, room 1 and limit 0 give 3, capped here to 2.
    const size_t count = std::min(shown.size(), static_cast<size_t>(excess));
    for (size_t i = 0; i < count; ++i)
        ids.push_back(shown[i].deviceId);
    return ids;
}
