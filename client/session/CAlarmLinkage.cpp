/*
 * Turns an alarm into a plan of effects, using the device's alarm-action record. PlanFor is the
 * way in: it checks the active time, finds the item for the type, drops shielded types, and lets
 * FromItem copy the item's settings together with the channels the alarm names. Nothing is stored
 * between calls.
 */
#include "client/session/CAlarmLinkage.h"

#include <algorithm>
#include <cstring>

int CAlarmLinkage::ItemOfAlarmType(int alarmType)
{
    // These eight types map straight onto items 0 to 7, for example type 22 to item 3; the table
    // below continues from item 16.
    if (alarmType >= 19 && alarmType <= 26)
        return alarmType - 19; // inputs 1 to 8
    static const struct {
        int type;
        int item;
    } table[] = {
        {2, 16},  {4, 17},   {6, 18},   {10, 19},  {11, 20},  {14, 21},  {15, 22},  {18, 23},  {9, 24},   {16, 25},
        {66, 26}, {101, 27}, {103, 28}, {102, 29}, {111, 30}, {200, 31}, {104, 32}, {105, 33}, {106, 34},
    };
    for (const auto& entry : table) {
        if (entry.type == alarmType)
            return entry.item;
    }
    return -1;
}

std::vector<int> CAlarmLinkage::ChannelsOf(int alarmType, uint16_t subValue)
{
    std::vector<int> channels;
    if (alarmType != 4)
        return channels;
    // Channels come out in ascending order: a sub value of 0x0005 gives channels 0 and 2, and 0
    // gives an empty list.
    for (int i = 0; i < 16; ++i) {
        if (subValue & (1u << i))
            channels.push_back(i);
    }
    return channels;
}

bool CAlarmLinkage::IsActiveAt(const _tagArmAction& action, uint32_t secondOfDay)
{
    // With from 3600 and to 7200, seconds 3600 and 7200 both pass and 7201 does not.
    return action.enabled && secondOfDay >= action.activeFrom && secondOfDay <= action.activeTo;
}

CAlarmLinkage::Plan CAlarmLinkage::FromItem(const _tagArmActionItem& item, int itemIndex, std::vector<int> channels)
{
    Plan plan;
    plan.item = itemIndex;
    plan.channels = std::move(channels);
    plan.channel = item.channel;
    plan.stream = item.stream;
    plan.videoPopup = item.videoPopup != 0;
    plan.sound = item.sound != 0;
    // The length is bounded by the field because a name that fills it has no terminator to stop
    // at.
    plan.soundFile.assign(item.soundFile, strnlen(item.soundFile, sizeof(item.soundFile)));
    // A count read from a file is capped: a damaged file cannot ring for ever.
    plan.soundRepeat = std::min<int>(item.soundRepeat, 10);
    plan.mapFocus = item.mapFocus != 0;
    plan.record = item.record != 0;
    plan.recordSeconds = item.recordSeconds;
    return plan;
}

std::optional<CAlarmLinkage::Plan> CAlarmLinkage::PlanFor(const _tagArmAction& action, int alarmType, uint16_t subValue,
                                                          uint32_t secondOfDay,
                                                          const std::vector<int32_t>& shieldedTypes)
{
    if (!IsActiveAt(action, secondOfDay))
        return std::nullopt;
    const int item = ItemOfAlarmType(alarmType);
    // This must come before the item is read below, since -1 would index in front of the array.
    if (item < 0)
        return std::nullopt;
    // The shield list holds 32-bit numbers; the record's type is 16 bits.
    const auto shielded = std::find(shieldedTypes.begin(), shieldedTypes.end(), static_cast<int32_t>(alarmType));
    if (shielded != shieldedTypes.end())
        return std::nullopt;
    return FromItem(action.item[item], item, ChannelsOf(alarmType, subValue));
}
