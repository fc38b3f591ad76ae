/*
 * Chooses a device's tree image by testing conditions in falling priority, where the first that
 * holds wins. GetDeviceTreeImage splits the cases into the map-type shortcut, online and offline;
 * OnlineImage reads the status block, which may be null.
 */
#include "client/treepane/DeviceTreeImage.h"

#include <cstring>

namespace {

uint32_t Word(const _IDNGpsStatus* status, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(status) + offset, sizeof(value));
    return value;
}

bool Bit(uint32_t word, int bit)
{
    return (word >> bit) & 1u;
}

int OnlineImage(const DeviceImageInput& in)
{
    const _IDNGpsStatus* s = in.status;
    if (in.weiHuStatistic && in.inMaintenance)
        return devtreeimg::kOnlineMaintenance;
    // Bit 31 of the word at 40 must be set for the mask to count; mask 0x3 then gives 17, as the
    // first test wins over the second.
    if (s && Bit(Word(s, 40), 31)) {
        const uint32_t mask = Word(s, 44);
        if (mask & 0x98700009u)
            return devtreeimg::kOnlineAlarmMaskA;
        if (mask & 0x678c7ff6u)
            return devtreeimg::kOnlineAlarm;
    }
    // Tests on the first status word fail when there is no block.
    const uint32_t w1 = s ? s->status1 : 0;
    if (s) {
        // Classes 0, 1 and 3 fire on a cleared bit, the others here on a set one.
        if ((in.classShown[0] && !Bit(w1, 7)) || (in.classShown[1] && !Bit(w1, 8)) ||
            (in.classShown[3] && !Bit(w1, 30)) || (in.classShown[2] && Bit(w1, 24)) ||
            (in.classShown[4] && Bit(w1, 26)) || (in.classShown[5] && Bit(w1, 14)))
            return devtreeimg::kOnlineAlarm;
    }
    if (in.classShown[6]) {
        if (!s)
            return 2;
        if (Bit(w1, 13))
            return devtreeimg::kOnlineBit13;
    }
    if (s && !Bit(w1, 0))
        return devtreeimg::kOnlineNoPosition;
    return 2;
}

} // namespace

int GetDeviceTreeImage(const DeviceImageInput& in)
{
    if (in.ackAlarm && in.mapType == 1) {
        if (!in.online)
            return 3;
        // The low 14 bits are compared; 0x4000 alone counts as not moving.
        const bool moving = in.status && Bit(in.status->status1, 0) && (in.status->speedOil & 0x3FFFu) != 0;
        return moving ? devtreeimg::kOnlineMoving : 2;
    }
    if (in.online)
        return OnlineImage(in);
    if (in.weiHuStatistic && in.inMaintenance)
        return devtreeimg::kOfflineMaintenance;
    if (in.damageStatistic && in.offlineDamaged)
        return devtreeimg::kOfflineDamaged;
    return 3;
}
