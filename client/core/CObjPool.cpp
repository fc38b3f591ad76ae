/*
 * Defines the two process-wide record pools as function-local statics, so each is built, with its
 * first 1024 records, by the first call that needs it.
 */
#include "client/core/CObjPool.h"

#include "base/TickClock.h"

#include <utility>

namespace {
constexpr int kPoolGrowStep = 1024;
}

CObjPool<_tagEventInfo>& EventInfoPool()
{
    static CObjPool<_tagEventInfo> pool(kPoolGrowStep, true, false, 0);
    return pool;
}

_tagEventInfo* NewEventLine(int kind, std::string text, bool warning)
{
    _tagEventInfo* line = EventInfoPool().GetObj();
    if (!line)
        return nullptr;
    // All four fields are overwritten, so nothing of the last holder's line shows.
    GetLocalTime(&line->time);
    line->kind = kind;
    line->text = std::move(text);
    line->warning = warning ? 1 : 0;
    return line;
}

CObjPool<VehicleRunningStorage>& VehicleRunningPool()
{
    static CObjPool<VehicleRunningStorage> pool(kPoolGrowStep, true, false, 0);
    return pool;
}

_IDNVehicleRunning* GetVehicleRunningObj()
{
    // The record still holds its last holder's bytes.
    return reinterpret_cast<_IDNVehicleRunning*>(VehicleRunningPool().GetObj());
}

void PutVehicleRunningObj(_IDNVehicleRunning* record)
{
    VehicleRunningPool().PutObj(reinterpret_cast<VehicleRunningStorage*>(record));
}
