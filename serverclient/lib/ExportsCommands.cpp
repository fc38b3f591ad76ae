// The command-channel exports: the manager's start, stop, callback and
// release functions and one export per command kind.
#include "serverclient/include/VaderId.h"
#include "serverclient/src/CIMngCmdKinds.h"
#include "serverclient/src/CIMngCmdMgr.h"

#include <memory>

namespace {

// Queues a command; the handle goes out only where the export has one.
int Queue(std::unique_ptr<CIMngCmd> command, void* user, MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    // A user pointer without a function is dropped: SetCallback runs only when there is something
    // to call, so exports without a callback pass null for both and the command keeps the state
    // its constructor gave it.
    if (function)
        command->SetCallback(user, function);
    // Ownership moves to the manager here, so the command must not be touched after this line.
    // Send's result becomes the export's result, and a null handle pointer is passed on for the
    // kinds that hand none out.
    return CIMngCmdMgr::GetInstance()->Send(std::move(command), handle);
}

// List kinds refuse a list that would not fit one datagram (or a negative
// count) before anything is queued.
constexpr int kRefused = 1;

} // namespace

extern "C" {

// Works on the same manager instance that Queue sends to and that VADERID_UnInitialize deletes.
VADERID_API int VADERID_MCStartWork(void)
{
    return CIMngCmdMgr::GetInstance()->StartWork();
}

VADERID_API int VADERID_MCStopWork(void)
{
    return CIMngCmdMgr::GetInstance()->StopWork();
}

// Sets a callback on the manager itself, apart from the one Queue puts on a single command.
// RegMsgCB's outcome is not passed on: the result is 0 in every case.
VADERID_API int VADERID_MCRegMsgCB(void* user, MngCmdMsgCallback function)
{
    CIMngCmdMgr::GetInstance()->RegMsgCB(user, function);
    return 0;
}

VADERID_API int VADERID_MCReleaseMsg(_IDNMngCmdMsg* message)
{
    return CIMngCmdMgr::GetInstance()->ReleaseMsg(message);
}

// The handle comes in by value, so the caller's own variable still holds the old value afterwards
// and must not be used again once released.
VADERID_API int VADERID_MCReleaseHandle(VADERID_HANDLE handle)
{
    return CIMngCmdMgr::GetInstance()->ReleaseHandle(handle);
}

// Takes neither callback nor handle, so the return value from Queue is all that the caller gets
// back from this call.
VADERID_API int VADERID_MCSendSMS(const char* idNo, int value, const char* number, const char* text)
{
    return Queue(std::make_unique<CIMngCmdSMS>(idNo, value, number, text), nullptr, nullptr, nullptr);
}

// Has a callback but no handle: the caller can receive messages for the command but is given
// nothing to pass to VADERID_MCReleaseHandle.
VADERID_API int VADERID_MCSendText(const char* idNo, const char* text, void* user, MngCmdMsgCallback function)
{
    return Queue(std::make_unique<CIMngCmdText>(idNo, text), user, function, nullptr);
}

VADERID_API int VADERID_MCSendTTS(const char* idNo, const char* text, void* user, MngCmdMsgCallback function)
{
    return Queue(std::make_unique<CIMngCmdTTS>(idNo, text), user, function, nullptr);
}

VADERID_API int VADERID_MCSendCtrl(const char* idNo, int code, const char* text, const char* password)
{
    return Queue(std::make_unique<CIMngCmdCtrl>(idNo, code, text, password), nullptr, nullptr, nullptr);
}

VADERID_API int VADERID_MCSendPtz(const char* idNo, int channel, int action, int speed, int value)
{
    return Queue(std::make_unique<CIMngCmdPtz>(idNo, channel, action, speed, value), nullptr, nullptr, nullptr);
}

VADERID_API int VADERID_MCSendTransparent(const char* idNo, int value, const void* data, int length)
{
    // Lengths 0 to 1024 pass; -1 and 1025 are refused. Null data is accepted only with length 0,
    // so a null pointer with length 5 returns kRefused before the constructor sees either
    // argument.
    if (length < 0 || length > 1024 || (length > 0 && !data))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdTransparent>(idNo, value, data, length), nullptr, nullptr, nullptr);
}

VADERID_API int VADERID_MCReadDevStatus(const char* idNo, void* user, MngCmdMsgCallback function)
{
    return Queue(std::make_unique<CIMngCmdReadStatus>(idNo), user, function, nullptr);
}

// Names no device, only the two passwords, old before new. Both are plain const char pointers, so
// swapping them would still compile.
VADERID_API int VADERID_MCChangeUsrPwd(const char* oldPassword, const char* newPassword, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdChangeUsrPwd>(oldPassword, newPassword), user, function, handle);
}

VADERID_API int VADERID_MCSetGpsInterval(const char* idNo, int value1, int value2, int value3, int value4)
{
    return Queue(std::make_unique<CIMngCmdGpsInterval>(idNo, value1, value2, value3, value4), nullptr, nullptr,
                 nullptr);
}

// No callback or handle is attached to this command, so the return value speaks of the queueing
// and not of whether the user name and password were accepted.
VADERID_API int VADERID_MCCheckCtrlUsr(const char* userName, const char* password)
{
    return Queue(std::make_unique<CIMngCmdCheckCtrlUsr>(userName, password), nullptr, nullptr, nullptr);
}

VADERID_API int VADERID_MCReadMotionParam(const char* idNo, int value, void* user, MngCmdMsgCallback function,
                                          VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdReadMotionParam>(idNo, value), user, function, handle);
}

VADERID_API int VADERID_MCSetMotionParam(const char* idNo, int value, const void* params, void* user,
                                         MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdSetMotionParam>(idNo, value, params), user, function, handle);
}

// The only pointer argument among these exports that is not const; it goes to the constructor as
// it came, without a null test here.
VADERID_API int VADERID_MCConfigData_808(const char* idNo, _tagJT808ConfigData* data, void* user,
                                         MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdConfigData808>(idNo, data), user, function, handle);
}

VADERID_API int VADERID_MCReadNetFlowStatistics(const char* idNo, void* user, MngCmdMsgCallback function,
                                                VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdReadNetFlowStatistics>(idNo), user, function, handle);
}

VADERID_API int VADERID_MCSetNetFlowParam(const char* idNo, const uint32_t* params, void* user,
                                          MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdSetNetFlowParam>(idNo, params), user, function, handle);
}

VADERID_API int VADERID_MCClearNetFlowStatistics(const char* idNo, void* user, MngCmdMsgCallback function,
                                                 VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdClearNetFlowStatistics>(idNo), user, function, handle);
}

VADERID_API int VADERID_MCAdjustNetFlowStatistics(const char* idNo, int value, void* user, MngCmdMsgCallback function,
                                                  VADERID_HANDLE* handle)
{
    return Queue(std::make_unique<CIMngCmdAdjustNetFlowStatistics>(idNo, value), user, function, handle);
}

VADERID_API int VADERID_MCSetUsrAlarmShield(const uint32_t* types, int count, void* user, MngCmdMsgCallback function,
                                            VADERID_HANDLE* handle)
{
    // Each list export gives FitsDatagram its own number, 15 here, so a check copied to a new
    // export needs that number changed. The pointer test refuses a null list with count 3 but lets
    // one with count 0 through. A refusal leaves the caller's handle variable unwritten, so the
    // result has to be read before the handle.
    if (!FitsDatagram(15, count) || (count > 0 && !types))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdSetUsrAlarmShield>(types, count), user, function, handle);
}

// Builds a CIMngCmdSetDevIOName although the export says Info. The export that is called
// VADERID_MCSetDevIOName is a different one, which returns 1 and queues nothing.
VADERID_API int VADERID_MCSetDevIOInfo(const uint32_t* ids, int count, const char* names, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    // Only ids is tested against count; names reaches the constructor unexamined, null included.
    if (!FitsDatagram(16, count) || (count > 0 && !ids))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdSetDevIOName>(ids, count, names), user, function, handle);
}

VADERID_API int VADERID_MCSetDevMaintenanceManage(const uint32_t* ids, int count, int value, void* user,
                                                  MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    // The test comes before the command is made, so the constructor is not given a negative count
    // or a null list with entries to read.
    if (!FitsDatagram(18, count) || (count > 0 && !ids))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdSetDevMaintain>(ids, count, value), user, function, handle);
}

VADERID_API int VADERID_MCSetDevNomalInfo(const uint32_t* ids, int count, const _tagDeviceInfo* info, void* user,
                                          MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    // The list and the record are separate things: count describes ids alone, and the single info
    // applies to the command as a whole.
    if (!FitsDatagram(19, count) || (count > 0 && !ids))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdSetDevNomalInfo>(ids, count, info), user, function, handle);
}

VADERID_API int VADERID_MCAckAlarmInfo(const uint32_t* ids, int count, const _IDNAlarmInfo* info, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle)
{
    // Same order as the other list exports: size first, then pointer, then the command. Any
    // refusal is kRefused, so the caller cannot tell which of the two tests failed.
    if (!FitsDatagram(21, count) || (count > 0 && !ids))
        return kRefused;
    return Queue(std::make_unique<CIMngCmdAckAlarmInfo>(ids, count, info), user, function, handle);
}

} // extern "C"
