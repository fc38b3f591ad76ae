// The configuration-download exports: the five download handles, the
// map-mark store and the synchronous device-list download.
#include "base/TickClock.h"
#include "net/NetExchange.h"
#include "protocol/ConfigPackets.h"
#include "protocol/PacketHeader.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/lib/LiveHandles.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIDownConfig.h"

#include <new>

namespace {

using brevant::IsLive;
using brevant::TakeLive;

// T decides which download is made, but the handle holds the address as a CIDownConfig pointer,
// the type AsDown casts back to. Storing a T pointer instead would break that round trip wherever
// the two addresses differ.
template <class T>
int Open(VADERID_HANDLE* handle)
{
    // Without a place for the handle nothing is created. The result is 0 even when the allocation
    // fails, so the caller has to look at the handle itself.
    if (handle)
        *handle = static_cast<CIDownConfig*>(brevant::Live<CIDownConfig>(new (std::nothrow) T));
    return 0;
}

// Does no checking: each use must follow a successful IsLive or TakeLive on the same handle.
CIDownConfig* AsDown(VADERID_HANDLE handle)
{
    return static_cast<CIDownConfig*>(handle);
}

// One body for every register export.
int RegDown(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    // The handle is tested before it is dereferenced, so one that is no longer live yields 1
    // instead of a call into a deleted object.
    if (!IsLive<CIDownConfig>(handle))
        return 1;
    AsDown(handle)->SetCallback(user, function);
    return 0;
}

// A refused handle gives 1; otherwise the result is whatever Start returns.
int StartDown(VADERID_HANDLE handle)
{
    return IsLive<CIDownConfig>(handle) ? AsDown(handle)->Start() : 1;
}

int StopDown(VADERID_HANDLE handle)
{
    return IsLive<CIDownConfig>(handle) ? AsDown(handle)->Stop() : 1;
}

int CloseDown(VADERID_HANDLE handle)
{
    // TakeLive, not IsLive: the handle leaves the live set before the delete, so a second close of
    // the same value returns 1 rather than deleting twice. The delete goes through the base class,
    // which therefore needs a virtual destructor.
    if (!TakeLive<CIDownConfig>(handle))
        return 1;
    delete AsDown(handle);
    return 0;
}

} // namespace

extern "C" {

// The class named in the open export is what tells the five downloads apart. The register, stop
// and close exports below are the same code under different names and take any CIDownConfig
// handle.
VADERID_API int VADERID_DEVOpenDevDown(VADERID_HANDLE* handle)
{
    return Open<CIDownConfigDev>(handle);
}
VADERID_API int VADERID_DEVOpenArmShieldDown(VADERID_HANDLE* handle)
{
    return Open<CIDownConfigArmShield>(handle);
}
VADERID_API int VADERID_DEVOpenMapTabDown(VADERID_HANDLE* handle)
{
    return Open<CIDownConfigMapTab>(handle);
}
VADERID_API int VADERID_DEVOpenStudentInfoDown(VADERID_HANDLE* handle)
{
    return Open<CIDownConfigStudentInfo>(handle);
}
VADERID_API int VADERID_DEVOpenLastStatusInfoDown(VADERID_HANDLE* handle)
{
    return Open<CIDownConfigLastStatusInfo>(handle);
}

VADERID_API int VADERID_DEVRegDevDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    return RegDown(handle, user, function);
}
VADERID_API int VADERID_DEVRegArmShieldDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    return RegDown(handle, user, function);
}
VADERID_API int VADERID_DEVRegMapTabDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    return RegDown(handle, user, function);
}
VADERID_API int VADERID_DEVRegStudentInfobDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    return RegDown(handle, user, function);
}
VADERID_API int VADERID_DEVRegLastStatusInfobDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function)
{
    return RegDown(handle, user, function);
}

// The two int arguments are unnamed and have no influence on the download.
VADERID_API int VADERID_DEVStartDevDown(VADERID_HANDLE handle, int, int)
{
    return StartDown(handle);
}
VADERID_API int VADERID_DEVStartArmShieldDown(VADERID_HANDLE handle)
{
    return StartDown(handle);
}
VADERID_API int VADERID_DEVStartMapTabDown(VADERID_HANDLE handle)
{
    return StartDown(handle);
}
VADERID_API int VADERID_DEVStartStudentInfobDown(VADERID_HANDLE handle)
{
    return StartDown(handle);
}
VADERID_API int VADERID_DEVStartLastStatusInfoDown(VADERID_HANDLE handle, const char* idNos, int count)
{
    // Tests for the exact class as well, because SetDevices belongs to CIDownConfigLastStatusInfo;
    // a live handle from another open export must not reach the cast below.
    if (!IsLive<CIDownConfig, CIDownConfigLastStatusInfo>(handle))
        return 1;
    // The devices have to be in place before the start, which takes no arguments of its own.
    static_cast<CIDownConfigLastStatusInfo*>(handle)->SetDevices(idNos, count);
    return StartDown(handle);
}

// Stopping does not delete: the handle stays live and still needs its close export.
VADERID_API int VADERID_DEVStopDevDown(VADERID_HANDLE handle)
{
    return StopDown(handle);
}
VADERID_API int VADERID_DEVStopArmShieldDown(VADERID_HANDLE handle)
{
    return StopDown(handle);
}
VADERID_API int VADERID_DEVStopMapTabDown(VADERID_HANDLE handle)
{
    return StopDown(handle);
}
VADERID_API int VADERID_DEVStopStudentInfoDown(VADERID_HANDLE handle)
{
    return StopDown(handle);
}
VADERID_API int VADERID_DEVStopLastStatusInfoDown(VADERID_HANDLE handle)
{
    return StopDown(handle);
}

VADERID_API int VADERID_DEVCloseDevDown(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}
VADERID_API int VADERID_DEVCloseArmShieldDown(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}
VADERID_API int VADERID_DEVCloseMapTabDown(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}
VADERID_API int VADERID_DEVCloseStudentInfoDown(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}
VADERID_API int VADERID_DEVCloseLastStatusInfoDown(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}

VADERID_API int VADERID_MCTCPSetMapTab(const void* records, int count, int value, void* user,
                                       ConfigDownCallback function, VADERID_HANDLE* handle)
{
    auto* store = brevant::Live<CIDownConfig>(new (std::nothrow) CISetConfigMapTab(records, count, value));
    // Written before Start, so a callback that fires early already finds the handle in the
    // caller's variable.
    if (handle)
        *handle = static_cast<CIDownConfig*>(store);
    // A failed allocation also returns 0; the handle is then null, and that is the only sign of
    // it.
    if (!store)
        return 0;
    // Set before Start so that no early report goes missing.
    store->SetCallback(user, function);
    store->Start();
    return 0;
}

// Shares CloseDown with the download handles, so the map-mark store follows the same rule of one
// successful close.
VADERID_API int VADERID_MCTCPReleaseHandle(VADERID_HANDLE handle)
{
    return CloseDown(handle);
}

// The device list on the caller's thread: groups then devices, in reply
// order, even with a null user pointer, delivered as the reply arrives. 1
// when the exchange failed, took longer than the session's silence limit in
// all (a server dripping its reply cannot hold the caller) or the reply's
// counts reach beyond its body (nothing delivered then), or the reply broke
// off or ran long after records were delivered; else the mapped result.
VADERID_API int VADERID_DEVDownDevList(int, int, void* user, DevListCallback function, int)
{
    constexpr DWORD kConnectTimeoutMs = 10000;
    constexpr DWORD kSendTimeoutMs = 10000;
    constexpr DWORD kReceiveTimeoutMs = 15000;
    constexpr DWORD kWholeExchangeMs = 60000;
    // Taken before connecting, so connection time counts against the whole: a connect that needs 9
    // seconds leaves 51 of the 60 for sending and receiving.
    const DWORD startTick = GetTickCount();
    const LoginServerInfo server = CurrentLoginServer();
    const std::vector<uint8_t> body = BuildDevListRequest();
    const ConfigRequestInfo& info = GetConfigRequestInfo(ConfigKind::DevList);
    ExchangeRequest request;
    // The request is given pointers into server and body, so both locals must stay alive and
    // unchanged until ExchangeDevList returns.
    request.sessionId = server.sessionId.c_str();
    request.mainType = info.mainType;
    request.command = info.command;
    request.body = body.data();
    request.bodyLength = body.size();
    request.replyCommand = info.replyCommand;
    // Request, reply command and size limit all come from ConfigKind::DevList; changing the kind
    // in one place only would mismatch them.
    request.maxReplyBodyBytes = MaxConfigReplyBytes(ConfigKind::DevList);
    SOCKET socket = INVALID_SOCKET;
    if (ConnectTcpHost(&socket, server.address.c_str(), server.port, kConnectTimeoutMs) != 0)
        return 1;
    // The records go to the caller as the reply arrives; with a null
    // function they are read and dropped.
    const DevListOutcome outcome =
        ExchangeDevList(socket, request, kSendTimeoutMs, kReceiveTimeoutMs, startTick, kWholeExchangeMs, -1,
                        [user, function](int kind, const uint8_t* record) {
                            if (function)
                                function(kind, record, user);
                            // True for each record, with or without a function. Whatever the
                            // caller's function does, it has no way to end the list early.
                            return true;
                        });
    // Closed before the outcome is examined, so every way out below leaves no open socket.
    CloseSocket(socket);
    // A refusal with code 7 returns 7, a completed list returns 0, and any other end returns 1.
    if (outcome.end == DevListOutcome::End::Refused)
        return outcome.code;
    return outcome.end == DevListOutcome::End::Done ? 0 : 1;
}

} // extern "C"
