/*
 * Holds one fixed table of shield rows and converts between it and the shield list. A stored list
 * becomes a vector of ticks by row index, and such a vector becomes the list to send. Both ways
 * rely on the table's order, so moving a row also means changing the index sums below.
 */
#include "client/alarm/core/AlarmShieldRows.h"

#include <cstddef>

const std::vector<AlarmShieldRow>& AlarmShieldRows()
{
    static const std::vector<AlarmShieldRow> rows = [] {
        std::vector<AlarmShieldRow> r;
        for (int type = 1; type <= 28; ++type)
            r.push_back({69019 + type, type});
        for (int type = 101; type <= 112; ++type)
            r.push_back({68960 + type, type});
        r.push_back({69073, 127});
        r.push_back({69074, 128});
        r.push_back({69075, 200});
        return r;
    }();
    return rows;
}

std::vector<bool> ShieldTicksFromList(const std::vector<int32_t>& shieldList)
{
    const auto& rows = AlarmShieldRows();
    std::vector<bool> ticks(rows.size(), false);
    for (int32_t type : shieldList) {
        if (type >= 51 && type <= 78)
            continue; // end types are never shown
        if (type >= 1 && type <= 28) {
            ticks[type - 1] = true;
        } else if (type >= 101 && type <= 112) {
            // Type 101 is row 28, straight after the rows for types 1-28, so 112 lands on row 39.
            ticks[type - 73] = true;
        } else {
            // Finds 127, 128 and 200 at rows 40 to 42; a type without a row ticks nothing.
            for (size_t row = rows.size(); row-- > 38;) {
                if (rows[row].alarmType == type) {
                    ticks[row] = true;
                    break;
                }
            }
        }
    }
    return ticks;
}

std::vector<uint32_t> ShieldTypesToSend(const std::vector<bool>& ticks)
{
    const auto& rows = AlarmShieldRows();
    std::vector<uint32_t> types;
    for (size_t row = 0; row < rows.size() && row < ticks.size(); ++row) {
        if (!ticks[row])
            continue;
        const int type = rows[row].alarmType;
        types.push_back(static_cast<uint32_t>(type));
        // A ticked type 3 sends 3 and then 53.
        if (type >= 1 && type <= 28)
            types.push_back(static_cast<uint32_t>(type + 50));
    }
    return types;
}
