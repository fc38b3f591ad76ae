// The user-list and UDP-upload exports: they have no behaviour in this
// library and exist so that a caller that binds them finds them.
#include "serverclient/include/VaderId.h"

extern "C" {

VADERID_API int VADERID_USROpenDownUsrList(VADERID_HANDLE*, int, int)
{
    return 1; // creates nothing and leaves the out-parameter as it was
}

VADERID_API int VADERID_USRSetDownUsrMsgCB(VADERID_HANDLE, void*, VADERID_UNUSED_CALLBACK)
{
    return 1;
}
VADERID_API int VADERID_USRSetDownUsrDataCB(VADERID_HANDLE, void*, VADERID_UNUSED_CALLBACK)
{
    return 1;
}
VADERID_API int VADERID_USRStartDownUsrList(VADERID_HANDLE)
{
    return 1;
}
VADERID_API int VADERID_USRStopDownUsrList(VADERID_HANDLE)
{
    return 1;
}
VADERID_API int VADERID_USRCloseDownUsrList(VADERID_HANDLE)
{
    return 1;
}
VADERID_API int VADERID_UDPOpenUploadDevParams(VADERID_HANDLE*)
{
    return 1;
}
VADERID_API int VADERID_UDPSetUploadMsgCB(VADERID_HANDLE, void*, VADERID_UNUSED_CALLBACK)
{
    return 1;
}
VADERID_API int VADERID_UDPStartUpload(VADERID_HANDLE, int)
{
    return 1;
}
VADERID_API int VADERID_UDPStopUpload(VADERID_HANDLE)
{
    return 1;
}
VADERID_API int VADERID_UDPGetDestFileName(VADERID_HANDLE, uint32_t*, char*)
{
    return 1;
}
VADERID_API int VADERID_UDPCloseUpload(VADERID_HANDLE)
{
    return 1;
}
VADERID_API int VADERID_MCSetDevIOName(const uint32_t*, int, const char*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

} // extern "C"
