// The exports of the status poll and of the alarm, running-data and
// transparent-data subscriptions.
#include "serverclient/include/VaderId.h"
#include "serverclient/lib/LiveHandles.h"
#include "serverclient/src/CIVSVehiStatus.h"
#include "serverclient/src/CSubscribeBase.h"

#include <new>

namespace {

using brevant::IsLive;
using brevant::TakeLive;

// One cast is enough, because the status poll is registered under its own class and the handle
// holds exactly that pointer. Callers must have passed IsLive or TakeLive first.
CIVSVehiStatus* AsStatus(VADERID_HANDLE handle)
{
    return static_cast<CIVSVehiStatus*>(handle);
}

// The handle holds the CSubscribeBase address that Open stored, so this must be the first step
// back. Casting the untyped handle straight to a derived class could give a wrong address.
CSubscribeBase* AsSubscribe(VADERID_HANDLE handle)
{
    return static_cast<CSubscribeBase*>(handle);
}

template <class T>
int Open(VADERID_HANDLE* handle)
{
    // Works as the query open does: a null out pointer creates nothing, and a failed allocation
    // gives a null handle with the result still 0.
    if (handle)
        *handle = static_cast<CSubscribeBase*>(brevant::Live<CSubscribeBase>(new (std::nothrow) T));
    return 0;
}

int CloseSubscribe(VADERID_HANDLE handle)
{
    // Removing the entry first makes a repeated close return 1 without touching the deleted
    // object.
    if (!TakeLive<CSubscribeBase>(handle))
        return 1;
    // The delete through CSubscribeBase reaches the derived class only by a virtual destructor, so
    // the base must keep one.
    delete AsSubscribe(handle);
    return 0;
}

// Shared by the alarm and transparent-data exports, since SetDevices is called on the base. The 0
// says only that the handle was live.
int SetSubscribeDevices(VADERID_HANDLE handle, const char* idNos, int count)
{
    if (!IsLive<CSubscribeBase>(handle))
        return 1;
    AsSubscribe(handle)->SetDevices(idNos, count);
    return 0;
}

} // namespace

extern "C" {

// ---- Status poll ----------------------------------------------------------------

VADERID_API int VADERID_VSOpenVehiStatus(VADERID_HANDLE* handle)
{
    // Family and class are the same here, so no base cast is needed before the pointer is stored.
    if (handle)
        *handle = brevant::Live<CIVSVehiStatus>(new (std::nothrow) CIVSVehiStatus);
    return 0;
}

VADERID_API int VADERID_VSSetStatusCB(VADERID_HANDLE handle, void* user, VehiStatusCallback function)
{
    // A subscription or query handle fails this lookup, because it is registered under another
    // family.
    if (!IsLive<CIVSVehiStatus>(handle))
        return 1;
    AsStatus(handle)->SetStatusCallback(user, function);
    return 0;
}

VADERID_API int VADERID_VSSetDisOnlineStatusCB(VADERID_HANDLE handle, void* user, DisOnlineStatusCallback function)
{
    if (!IsLive<CIVSVehiStatus>(handle))
        return 1;
    AsStatus(handle)->SetOnlineCallback(user, function);
    return 0;
}

VADERID_API int VADERID_VSSetStatusDevice(VADERID_HANDLE handle, const char* idNos, int count)
{
    if (!IsLive<CIVSVehiStatus>(handle))
        return 1;
    AsStatus(handle)->SetDevices(idNos, count);
    return 0;
}

VADERID_API int VADERID_VSStartVSChan(VADERID_HANDLE handle)
{
    // Passes Start's result on, so a non-zero answer can come from the lookup or from Start.
    return IsLive<CIVSVehiStatus>(handle) ? AsStatus(handle)->Start() : 1;
}

VADERID_API int VADERID_VSStopVSChan(VADERID_HANDLE handle)
{
    return IsLive<CIVSVehiStatus>(handle) ? AsStatus(handle)->Stop() : 1;
}

VADERID_API int VADERID_VSCloseVehiStatus(VADERID_HANDLE handle)
{
    // Taken out of the registry before the delete, so later calls with this handle are turned away
    // by IsLive.
    if (!TakeLive<CIVSVehiStatus>(handle))
        return 1;
    delete AsStatus(handle);
    return 0;
}

// ---- Running data -----------------------------------------------------------------

VADERID_API int VADERID_VROpenVehiRun(VADERID_HANDLE* handle)
{
    return Open<CIVRVehiRun>(handle);
}

VADERID_API int VADERID_VRSetRunningCB(VADERID_HANDLE handle, void* user, RunningCallback function)
{
    // Checks the class as well as the family: an alarm handle is a live CSubscribeBase too, but
    // SetCallback here takes a RunningCallback.
    if (!IsLive<CSubscribeBase, CIVRVehiRun>(handle))
        return 1;
    static_cast<CIVRVehiRun*>(AsSubscribe(handle))->SetCallback(user, function);
    return 0;
}

VADERID_API int VADERID_VRAddDevice(VADERID_HANDLE handle, int deviceId, const char* idNo)
{
    // Running data takes devices one at a time with a numeric id, and VADERID_VRDelDevice names
    // them by that id alone. The alarm and transparent subscriptions take a whole list instead.
    return IsLive<CSubscribeBase, CIVRVehiRun>(handle)
               ? static_cast<CIVRVehiRun*>(AsSubscribe(handle))->AddDevice(deviceId, idNo)
               : 1;
}

VADERID_API int VADERID_VRDelDevice(VADERID_HANDLE handle, int deviceId)
{
    return IsLive<CSubscribeBase, CIVRVehiRun>(handle)
               ? static_cast<CIVRVehiRun*>(AsSubscribe(handle))->DelDevice(deviceId)
               : 1;
}

VADERID_API int VADERID_VRStartVRChan(VADERID_HANDLE handle)
{
    // Start is called on the base, so the family check is enough and no downcast is needed.
    return IsLive<CSubscribeBase>(handle) ? AsSubscribe(handle)->Start() : 1;
}
VADERID_API int VADERID_VRStopVRChan(VADERID_HANDLE handle)
{
    return IsLive<CSubscribeBase>(handle) ? AsSubscribe(handle)->Stop() : 1;
}
VADERID_API int VADERID_VRCloseVehiRun(VADERID_HANDLE handle)
{
    return CloseSubscribe(handle);
}

// ---- Alarms ---------------------------------------------------------------------

VADERID_API int VADERID_VAOpenVehiAlarm(VADERID_HANDLE* handle)
{
    return Open<CIVAVehiAlarm>(handle);
}

VADERID_API int VADERID_VASetAlarmInfoCB(VADERID_HANDLE handle, void* user, AlarmInfoCallback function)
{
    if (!IsLive<CSubscribeBase, CIVAVehiAlarm>(handle))
        return 1;
    // The downcast goes through AsSubscribe and relies on the class check just above.
    static_cast<CIVAVehiAlarm*>(AsSubscribe(handle))->SetCallback(user, function);
    return 0;
}

VADERID_API int VADERID_VASetAlarmDevice(VADERID_HANDLE handle, const char* idNos, int count)
{
    // No class check is made, so any live subscription handle is accepted here.
    return SetSubscribeDevices(handle, idNos, count);
}

VADERID_API int VADERID_VAStartVAChan(VADERID_HANDLE handle)
{
    return IsLive<CSubscribeBase>(handle) ? AsSubscribe(handle)->Start() : 1;
}
VADERID_API int VADERID_VAStopVAChan(VADERID_HANDLE handle)
{
    return IsLive<CSubscribeBase>(handle) ? AsSubscribe(handle)->Stop() : 1;
}
VADERID_API int VADERID_VACloseVehiAlarm(VADERID_HANDLE handle)
{
    return CloseSubscribe(handle);
}

// ---- Transparent data -------------------------------------------------------------

VADERID_API int VADERID_VTOpenVehiTransparent(VADERID_HANDLE* handle)
{
    return Open<CIVRVehiTransparent>(handle);
}

VADERID_API int VADERID_VTSetTransparentCB(VADERID_HANDLE handle, void* user, TransparentCallback function)
{
    if (!IsLive<CSubscribeBase, CIVRVehiTransparent>(handle))
        return 1;
    static_cast<CIVRVehiTransparent*>(AsSubscribe(handle))->SetCallback(user, function);
    return 0;
}

VADERID_API int VADERID_VTSetTransparentDevice(VADERID_HANDLE handle, const char* idNos, int count)
{
    return SetSubscribeDevices(handle, idNos, count);
}

VADERID_API int VADERID_VTStartVTChan(VADERID_HANDLE handle)
{
    if (!IsLive<CSubscribeBase>(handle))
        return 1;
    // The result of Start is not passed on: a live handle gets 0 whatever Start returned, unlike
    // in the running-data and alarm starts.
    AsSubscribe(handle)->Start();
    return 0;
}

VADERID_API int VADERID_VTStopVTChan(VADERID_HANDLE handle)
{
    if (!IsLive<CSubscribeBase>(handle))
        return 1;
    // As with the start, 0 means only that the handle was live.
    AsSubscribe(handle)->Stop();
    return 0;
}

VADERID_API int VADERID_VTCloseVehiTransparent(VADERID_HANDLE handle)
{
    return CloseSubscribe(handle);
}

} // extern "C"
