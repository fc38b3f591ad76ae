// The alarm linkage rules of the main window: which linkage item of a
// device's alarm-action record serves an alarm type, when the record is
// active, which channels an alarm names, and what the item asks for (video
// pop-up, sound, map focus, linked recording). Plain rules, no windows.
#pragma once

#include "client/services/ArmActionRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CAlarmLinkage {
public:
    // The item serving an alarm type, -1 when the type has none.
    static int ItemOfAlarmType(int alarmType);
    // Alarm types below 51 or above 78 start linkage (51 to 78 end alarms).
    static bool StartsLinkage(int alarmType) { return alarmType < 51 || alarmType > 78; }
    // Type 4 names its channels in the sub value (bit i: channel i, 0-15);
    // every other type names none (the item's own channel is used).
    static std::vector<int> ChannelsOf(int alarmType, uint16_t subValue);
    // Enabled, and the second of the day within from and to (both included).
    static bool IsActiveAt(const _tagArmAction& action, uint32_t secondOfDay);

    struct Plan {
        int item = -1;
        std::vector<int> channels; // empty: the item's own channel
        int channel = 0;
        int stream = 0;
        bool videoPopup = false;
        bool sound = false;
        std::string soundFile; // legacy bytes of the item, up to its terminator (at most 32)
        int soundRepeat = 0;
        bool mapFocus = false;
        bool record = false;
        int recordSeconds = 0;
    };
    // The linkage of one alarm: nothing when the record is not active at that
    // second, the type has no item, or the type is shielded for the user.
    static std::optional<Plan> PlanFor(const _tagArmAction& action, int alarmType, uint16_t subValue,
                                       uint32_t secondOfDay, const std::vector<int32_t>& shieldedTypes);
    // The effects of one item (with the alarm's channel list).
    static Plan FromItem(const _tagArmActionItem& item, int itemIndex, std::vector<int> channels);
};
