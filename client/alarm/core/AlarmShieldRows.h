// The rows of the alarm shield dialog and the rules between them and the
// shield list: which rows a stored list ticks, which types the ticked rows
// send (a start type of 1-28 is followed by its end type, type + 50).
#pragma once

#include <cstdint>
#include <vector>

struct AlarmShieldRow {
    int textId;
    int alarmType;
};

// The 43 rows in their order: types 1-28, 101-112, 127, 128, 200.
const std::vector<AlarmShieldRow>& AlarmShieldRows();
// The rows (by index) a shield list ticks.
std::vector<bool> ShieldTicksFromList(const std::vector<int32_t>& shieldList);
// The types the ticked rows send, first row to last.
std::vector<uint32_t> ShieldTypesToSend(const std::vector<bool>& ticks);
