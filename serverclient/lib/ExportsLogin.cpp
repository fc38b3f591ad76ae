// Set-up and directory login exports.
#include "platform/abonix/Abonix.h"
#include "platform/livrane/Livrane.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirDev.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIMngCmdMgr.h"

extern "C" {

VADERID_API int VADERID_Initialize(void)
{
    // Opened ahead of both platform libraries and closed last in VADERID_UnInitialize.
    OpenBrevantDebugLog();
    IRP_Initialize(0);
    ABX_Initialize(1);
    return 0;
}

VADERID_API int VADERID_Initialize2(const _IDNInitParam* param)
{
    // Null means the defaults, 0 and 1 for the two libraries, and leaves the login version text
    // unset.
    if (!param)
        return VADERID_Initialize();
    OpenBrevantDebugLog();
    IRP_Initialize(param->livraneParam);
    ABX_Initialize(param->abonixParam);
    // One byte longer than the field and zero-filled, so a version that fills its field without a
    // terminator still ends in one.
    char version[sizeof(param->version) + 1] = {};
    for (size_t i = 0; i < sizeof(param->version) && param->version[i]; ++i)
        version[i] = param->version[i];
    SetLoginVersionText(version);
    return 0;
}

VADERID_API int VADERID_UnInitialize(void)
{
    // The login and device objects go before the libraries are shut down, and the manager goes
    // before the log closes. Call this before unloading, since the unload itself waits for no
    // thread.
    CIDirLogin::Release();
    CIDirDev::Release();
    IRP_UnInitialize();
    ABX_UnInitialize();
    CIMngCmdMgr::DeleteInstance();
    CloseBrevantDebugLog();
    return 0;
}

VADERID_API int VADERID_SetRecntCount(int count)
{
    return SetReconnectCount(count);
}

VADERID_API int VADERID_SetLinkAddrType(int type)
{
    // Only the low byte counts, for the login and the library alike: 257 acts as 1 and 256 as 0.
    CIDirLogin::Get()->SetLinkAddrType(static_cast<uint8_t>(type & 0xFF));
    IRP_SetLinkAddrType(type & 0xFF);
    return 0;
}

VADERID_API int VADERID_SetRealServer(const char* address, int port, const char* access)
{
    return CIDirLogin::Get()->SetRealServer(address, port, access);
}

VADERID_API int VADERID_RegLoginMsg(void* user, LoginMsgCallback function)
{
    CIDirLogin::Get()->SetStatusCallback(user, function);
    return 0;
}

VADERID_API int VADERID_RegLoginData(void* user, LoginDataCallback function)
{
    CIDirLogin::Get()->SetDataCallback(user, function);
    return 0;
}

VADERID_API int VADERID_DoCBLoginData(int command, const void* body, int length)
{
    return CIDirLogin::Get()->SendLoginData(command, body, length);
}

VADERID_API int VADERID_LoginDirSvr(const char* address, int port, const char* company, const char* user,
                                    const char* password, int noRelogin, int passwordIsDigest)
{
    // Any non-zero int counts as true for the two flags.
    return CIDirLogin::Get()->Login(address, port, company, user, password, noRelogin != 0, passwordIsDigest != 0);
}

VADERID_API int VADERID_LogoutDirSvr(void)
{
    return CIDirLogin::Get()->Logout();
}

VADERID_API int VADERID_DEVDeviceChangeCB(void* user, DeviceChangeCallback function)
{
    CIDirDev::Get()->SetDeviceChangeCallback(user, function);
    return 0;
}

} // extern "C"
