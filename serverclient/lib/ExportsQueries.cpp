// Query exports: alarms, acknowledged alarms, user log, other-normal kinds
// and vehicle tracks. Each handle is a session object of the library; the
// caller gives it back through its close export.
#include "serverclient/include/VaderId.h"
#include "serverclient/lib/LiveHandles.h"
#include "serverclient/src/CIDirQueries.h"

#include <new>

namespace {

using brevant::IsLive;
using brevant::TakeLive;

// Every query handle is a CIDirRecv pointer, so the shared setters, stops
// and closes take any of them.
template <typename T, typename... Args>
int OpenHandle(VADERID_HANDLE* handle, Args... args)
{
    // With a null out pointer nothing is created. If the allocation fails, nothrow new gives null,
    // Live leaves it unregistered and the caller gets a null handle, which the later lookups
    // answer with 1. The cast to CIDirRecv* must come before the conversion to the untyped handle:
    // As, CloseHandle and the registry use that same address, and a T* could differ from it when
    // the base is not at the start of the object.
    if (handle)
        *handle = static_cast<CIDirRecv*>(brevant::Live<CIDirRecv>(new (std::nothrow) T(args...)));
    // Is 0 in each case, even after a failed allocation, so a caller has to test the handle
    // itself.
    return 0;
}

// Does no check of its own. The static downcast is valid only after IsLive<CIDirRecv, T> has
// confirmed the object's class, so callers test first in the same expression. For T = CIDirRecv
// the family check alone is enough.
template <typename T>
T* As(VADERID_HANDLE handle)
{
    return static_cast<T*>(static_cast<CIDirRecv*>(handle));
}

// The body does not use T; it names the class for the reader, while the lookup and the delete work
// on CIDirRecv.
template <typename T>
int CloseHandle(VADERID_HANDLE handle)
{
    // The entry leaves the registry before the object is destroyed, so a second close finds
    // nothing and returns 1 instead of deleting twice.
    if (!TakeLive<CIDirRecv>(handle))
        return 1;
    // Deletes through the base pointer, so CIDirRecv needs a virtual destructor for the derived
    // one to run.
    delete static_cast<CIDirRecv*>(handle);
    return 0;
}

} // namespace

extern "C" {

// ---- Alarms ------------------------------------------------------------------

VADERID_API int VADERID_OpenAlarmQuery(VADERID_HANDLE* handle, int page, int pageSize, int extended)
{
    // The C interface passes the flag as an int: 0 becomes false, and any other value, such as 2
    // or -1, becomes true.
    return OpenHandle<CIDirAlarmQuery>(handle, page, pageSize, extended != 0);
}

VADERID_API int VADERID_SetAlarmQueryMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function)
{
    // SetMsgCallback is reached through the base class, so the family check suffices. The lookup
    // must come first, because As would dereference a stale handle unchecked.
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_SetAlarmQueryDataCB(VADERID_HANDLE handle, void* user, AlarmQueryDataCallback function)
{
    // The second template argument adds a dynamic_cast: a handle that is live in the family but
    // whose object is not a CIDirAlarmQuery gets 1 instead of a wrong downcast.
    return IsLive<CIDirRecv, CIDirAlarmQuery>(handle) ? As<CIDirAlarmQuery>(handle)->SetDataCallback(user, function)
                                                      : 1;
}

VADERID_API int VADERID_StartAlarmQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                        const uint32_t* types, int typeCount, const VADERID_SYSTEMTIME* begin,
                                        const VADERID_SYSTEMTIME* end)
{
    // StartQuery's own result is passed on unchanged; the 1 here covers only a handle that fails
    // the lookup.
    return IsLive<CIDirRecv, CIDirAlarmQuery>(handle)
               ? As<CIDirAlarmQuery>(handle)->StartQuery(idNos, deviceCount, types, typeCount, begin, end)
               : 1;
}

VADERID_API int VADERID_StopAlarmQuery(VADERID_HANDLE handle)
{
    // The export picks the stop method, not the object's class. Alarm, acknowledged-alarm and
    // other-normal stops use StopWait, while user-log and track stops use StopClose, so keep the
    // right one when copying an export.
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->StopWait() : 1;
}

VADERID_API int VADERID_CloseAlarmQuery(VADERID_HANDLE handle)
{
    return CloseHandle<CIDirAlarmQuery>(handle);
}

// ---- Acknowledged alarms -----------------------------------------------------

VADERID_API int VADERID_OpenAckAlarmQuery(VADERID_HANDLE* handle, int page, int pageSize)
{
    // There is no extended flag here; the constructor gets just the two ints.
    return OpenHandle<CIDirAckAlarmQuery>(handle, page, pageSize);
}

VADERID_API int VADERID_SetAckAlarmQueryMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_SetAckAlarmQueryDataCB(VADERID_HANDLE handle, void* user, AlarmQueryDataCallback function)
{
    return IsLive<CIDirRecv, CIDirAckAlarmQuery>(handle)
               ? As<CIDirAckAlarmQuery>(handle)->SetDataCallback(user, function)
               : 1;
}

VADERID_API int VADERID_StartAckAlarmQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                           const uint32_t* types, int typeCount, int selection,
                                           const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end)
{
    // typeCount and selection are neighbouring ints, so swapping them would still compile. Keep
    // the order the same as in the signature.
    return IsLive<CIDirRecv, CIDirAckAlarmQuery>(handle)
               ? As<CIDirAckAlarmQuery>(handle)->StartQuery(idNos, deviceCount, types, typeCount, selection, begin, end)
               : 1;
}

VADERID_API int VADERID_StopAckAlarmQuery(VADERID_HANDLE handle)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->StopWait() : 1;
}

VADERID_API int VADERID_CloseAckAlarmQuery(VADERID_HANDLE handle)
{
    return CloseHandle<CIDirAckAlarmQuery>(handle);
}

// ---- User log ----------------------------------------------------------------

VADERID_API int VADERID_OpenUsrLogQuery(VADERID_HANDLE* handle)
{
    // The argument pack is empty, so the class itself settles the paging that the Ex variant takes
    // from the caller.
    return OpenHandle<CIDirUsrLog>(handle);
}

VADERID_API int VADERID_OpenUsrLogQueryEx(VADERID_HANDLE* handle, int page, int pageSize)
{
    // Creates the same class as the plain open, so the same setters, start, stop and close serve
    // both.
    return OpenHandle<CIDirUsrLog>(handle, page, pageSize);
}

VADERID_API int VADERID_SetUsrLogMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_SetUsrLogDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function)
{
    return IsLive<CIDirRecv, CIDirUsrLog>(handle) ? As<CIDirUsrLog>(handle)->SetDataCallback(user, function) : 1;
}

VADERID_API int VADERID_StartUsrLogQuery(VADERID_HANDLE handle, const uint32_t* values, int count,
                                         const uint32_t* beginPair, const uint32_t* endPair)
{
    // The time limits go on as raw uint32_t pointers, without any check here for null or for the
    // number of values behind them.
    return IsLive<CIDirRecv, CIDirUsrLog>(handle)
               ? As<CIDirUsrLog>(handle)->StartQuery(values, count, beginPair, endPair)
               : 1;
}

VADERID_API int VADERID_StopUsrLogQuery(VADERID_HANDLE handle)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->StopClose() : 1;
}

VADERID_API int VADERID_CloseUsrLogQuery(VADERID_HANDLE handle)
{
    return CloseHandle<CIDirUsrLog>(handle);
}

// ---- Other-normal kinds ------------------------------------------------------

VADERID_API int VADERID_OpenOtherNomalQuery(VADERID_HANDLE* handle, int kind, int value, int page, int pageSize)
{
    // OpenHandle takes its arguments by value and forwards them in this order. All four are ints,
    // so a mixed-up order would not be caught by the compiler.
    return OpenHandle<CIDirOtherNomalQuery>(handle, kind, value, page, pageSize);
}

VADERID_API int VADERID_SetOtherNomalQueryUserLogInfo(VADERID_HANDLE handle, int value1, int value2, int value3)
{
    // Needs the class check although it only stores settings, since SetUserLogInfo is called on
    // CIDirOtherNomalQuery and not on the base.
    return IsLive<CIDirRecv, CIDirOtherNomalQuery>(handle)
               ? As<CIDirOtherNomalQuery>(handle)->SetUserLogInfo(value1, value2, value3)
               : 1;
}

VADERID_API int VADERID_SetOtherNomalMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_SetOtherNomalDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function)
{
    // The callback type is the same as for the user log, but the object is cast to this query's
    // own class, so the check has to name CIDirOtherNomalQuery.
    return IsLive<CIDirRecv, CIDirOtherNomalQuery>(handle)
               ? As<CIDirOtherNomalQuery>(handle)->SetDataCallback(user, function)
               : 1;
}

VADERID_API int VADERID_StartOtherNomalQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                             const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end)
{
    return IsLive<CIDirRecv, CIDirOtherNomalQuery>(handle)
               ? As<CIDirOtherNomalQuery>(handle)->StartQuery(idNos, deviceCount, begin, end)
               : 1;
}

VADERID_API int VADERID_StopOtherNomalQuery(VADERID_HANDLE handle)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->StopWait() : 1;
}

VADERID_API int VADERID_CloseOtherNomalQuery(VADERID_HANDLE handle)
{
    return CloseHandle<CIDirOtherNomalQuery>(handle);
}

// ---- Track -------------------------------------------------------------------

VADERID_API int VADERID_VTOpenVehiTrack(VADERID_HANDLE* handle)
{
    // The handle joins the CIDirRecv family like the other queries, which lets the message setter,
    // stop and close below work with the family check only.
    return OpenHandle<CIVehiTrack>(handle);
}

VADERID_API int VADERID_VTSetVTrackMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function)
{
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_VTSetVTrackDataCB(VADERID_HANDLE handle, void* user, TrackDataCallback function)
{
    return IsLive<CIDirRecv, CIVehiTrack>(handle) ? As<CIVehiTrack>(handle)->SetDataCallback(user, function) : 1;
}

VADERID_API int VADERID_VTStartVehiTrack(VADERID_HANDLE handle, const char* idNo, const VADERID_SYSTEMTIME* begin,
                                         const VADERID_SYSTEMTIME* end, uint32_t first, uint32_t second, uint16_t third,
                                         uint8_t fourth)
{
    // Takes a single idNo without a count, unlike the list and count of the alarm starts. The four
    // numbers keep their widths of 32, 32, 16 and 8 bits on the way through.
    return IsLive<CIDirRecv, CIVehiTrack>(handle)
               ? As<CIVehiTrack>(handle)->StartQuery(idNo, begin, end, first, second, third, fourth)
               : 1;
}

VADERID_API int VADERID_VTStopVehiTrack(VADERID_HANDLE handle)
{
    // Uses StopClose as the user log does, not StopWait.
    return IsLive<CIDirRecv>(handle) ? As<CIDirRecv>(handle)->StopClose() : 1;
}

VADERID_API int VADERID_VTCloseVehiTrack(VADERID_HANDLE handle)
{
    return CloseHandle<CIVehiTrack>(handle);
}

} // extern "C"
