#include "CObjPool.h"

namespace {
constexpr int kPoolGrowStep = 1024;
}

CObjPool<_tagEventInfo>& EventInfoPool()
{
    static CObjPool<_tagEventInfo> pool(kPoolGrowStep, true, false, 0);
    return pool;
}

CObjPool<VehicleRunningStorage>& VehicleRunningPool()
{
    static CObjPool<VehicleRunningStorage> pool(kPoolGrowStep, true, false, 0);
    return pool;
}

_IDNVehicleRunning* GetVehicleRunningObj()
{
    return reinterpret_cast<_IDNVehicleRunning*>(VehicleRunningPool().GetObj());
}

void PutVehicleRunningObj(_IDNVehicleRunning* record)
{
    VehicleRunningPool().PutObj(reinterpret_cast<VehicleRunningStorage*>(record));
}
