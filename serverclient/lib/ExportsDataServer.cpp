// Data-server exports: device configuration download, file search,
// download, server playback, uploads, the device upgrade order, the
// configuration set and the firmware image check. Receiving handles are
// CIDataRecv pointers, sending handles CIDataSend pointers and searches
// CISearchFile pointers; each family's close export deletes its handle.
#include "serverclient/include/VaderId.h"
#include "serverclient/lib/LiveHandles.h"
#include "serverclient/src/CIDownFile.h"
#include "serverclient/src/CIGetDevCfg.h"
#include "serverclient/src/CIPlaybackFile.h"
#include "serverclient/src/CISearchFile.h"
#include "serverclient/src/CULFile.h"
#include "serverclient/src/LocalPaths.h"

#include <cstring>
#include <new>
#include <string>

namespace {

using brevant::IsLive;
using brevant::TakeLive;

// Null becomes an empty string. Reading stops at the terminator or after maxBytes, whichever comes
// first, so with a limit of 31 a text of 40 bytes is cut to its first 31 and a buffer without a
// terminator is not read beyond the limit.
std::string TextArg(const char* text, size_t maxBytes)
{
    return text ? std::string(text, strnlen(text, maxBytes)) : std::string();
}

// Base is named by the caller and T is deduced. The pointer is converted to Base before it goes
// into the untyped handle, because Recv and Send cast the handle to that base first; storing the T
// pointer itself would be wrong wherever the two addresses differ.
template <typename Base, typename T>
Base* Store(VADERID_HANDLE* handle, T* object)
{
    Base* base = brevant::Live<Base>(object);
    if (handle)
        *handle = base;
    return base;
}

// Goes through CIDataRecv in two steps since that is the type Store put in the handle. The
// downcast is unchecked: for any T other than the base, call it only after IsLive with both the
// base and T has succeeded.
template <typename T>
T* Recv(VADERID_HANDLE handle)
{
    return static_cast<T*>(static_cast<CIDataRecv*>(handle));
}

// The sending counterpart of Recv, with the same rule. The family named in IsLive and the one cast
// to here must agree.
template <typename T>
T* Send(VADERID_HANDLE handle)
{
    return static_cast<T*>(static_cast<CIDataSend*>(handle));
}

CISearchFile* Search(VADERID_HANDLE handle)
{
    return static_cast<CISearchFile*>(handle);
}

int CloseRecv(VADERID_HANDLE handle)
{
    // Taking the handle out of the live set comes before the delete, so closing the same handle
    // twice returns 1 the second time. Every receiving kind ends here, which relies on a virtual
    // destructor in CIDataRecv.
    if (!TakeLive<CIDataRecv>(handle))
        return 1;
    delete static_cast<CIDataRecv*>(handle);
    return 0;
}

int CloseSend(VADERID_HANDLE handle)
{
    if (!TakeLive<CIDataSend>(handle))
        return 1;
    delete static_cast<CIDataSend*>(handle);
    return 0;
}

} // namespace

extern "C" {

// Needs no handle: the check is done within this call and its result goes straight back.
VADERID_API int VADERID_GetDevUpgradeFileInfo(const char* path, _IDNUpgradeFileInfo* info)
{
    return CheckUpgradeFile(path, info);
}

// ---- Device configuration download -------------------------------------------

VADERID_API int VADERID_DLOpenGetDevCfg(VADERID_HANDLE* handle, const char* idNo)
{
    Store<CIDataRecv>(handle, new (std::nothrow) CIGetDevCfg(TextArg(idNo, 31)));
    return 0;
}

VADERID_API int VADERID_DLSetGetDCfgMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    // One type is enough in IsLive here because SetMsgCallback is called on the base, so any live
    // receiving handle is accepted.
    return IsLive<CIDataRecv>(handle) ? Recv<CIDataRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_DLSetGetDCfgDataCB(VADERID_HANDLE handle, void* user, SessionDataCallback function)
{
    return IsLive<CIDataRecv>(handle) ? Recv<CIDataRecv>(handle)->SetDataCallback(user, function) : 1;
}

VADERID_API int VADERID_DLStartGetDevCfg(VADERID_HANDLE handle)
{
    // StartDownload is called on the derived class, so the handle must also prove to be a
    // CIGetDevCfg; a live playback handle gets 1.
    return IsLive<CIDataRecv, CIGetDevCfg>(handle) ? Recv<CIGetDevCfg>(handle)->StartDownload() : 1;
}

VADERID_API int VADERID_DLStopGetDevCfg(VADERID_HANDLE handle)
{
    if (!IsLive<CIDataRecv>(handle))
        return 1;
    // The base Stop reports nothing to the caller here: a live handle gives 0 whatever happened.
    // The handle stays live until it is closed.
    Recv<CIDataRecv>(handle)->Stop();
    return 0;
}

VADERID_API int VADERID_DLCloseGetDevCfg(VADERID_HANDLE handle)
{
    return CloseRecv(handle);
}

// ---- File search ---------------------------------------------------------------

VADERID_API int VADERID_DLOpenSearchFile(VADERID_HANDLE* handle, const char* idNo, int kind)
{
    CISearchFile* search = nullptr;
    // Kind 1 with the fixed value 2 is the same search that VADERID_DLOpenSrchFileEx makes for
    // kind 1 and value 2. Any other kind creates no object, yet the export still returns 0, so the
    // handle has to be checked.
    if (kind == 1)
        search = new (std::nothrow) CISerachFileVehi(TextArg(idNo, 31), 2);
    if (handle)
        *handle = brevant::Live<CISearchFile>(search);
    return 0;
}

VADERID_API int VADERID_DLOpenSrchFileEx(VADERID_HANDLE* handle, const char* idNo, int kind, int value)
{
    CISearchFile* search = nullptr;
    // Kind 1 passes only value on, while kinds 2 and 3 share one class and hand it the kind too.
    // Kind 4, for example, matches neither branch and leaves search null with a result of 0.
    if (kind == 1)
        search = new (std::nothrow) CISerachFileVehi(TextArg(idNo, 31), value);
    else if (kind == 2 || kind == 3)
        search = new (std::nothrow) CISearchFileSvr(TextArg(idNo, 31), kind, value);
    if (handle)
        *handle = brevant::Live<CISearchFile>(search);
    return 0;
}

VADERID_API int VADERID_DLSetSearchMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    return IsLive<CISearchFile>(handle) ? Search(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_DLSetSearchFileCB(VADERID_HANDLE handle, void* user, SearchFileCallback function)
{
    return IsLive<CISearchFile>(handle) ? Search(handle)->SetFileCallback(user, function) : 1;
}

VADERID_API int VADERID_DLStartSearchFile(VADERID_HANDLE handle, int year, int month, int day, int recordType,
                                          int channel, int beginSecond, int endSecond)
{
    // The date, channel and seconds go on unexamined; 1 from this line means a handle that is not
    // live, and anything else is StartSearch's own answer.
    return IsLive<CISearchFile>(handle)
               ? Search(handle)->StartSearch(year, month, day, recordType, channel, beginSecond, endSecond)
               : 1;
}

VADERID_API int VADERID_DLStopSearchFile(VADERID_HANDLE handle)
{
    return IsLive<CISearchFile>(handle) ? Search(handle)->StopSearch() : 1;
}

VADERID_API int VADERID_DLCloseSearchFile(VADERID_HANDLE handle)
{
    // Searches form a family of their own with CISearchFile as the base, so they cannot share
    // CloseRecv, but the order is the same: take from the live set, then delete.
    if (!TakeLive<CISearchFile>(handle))
        return 1;
    delete Search(handle);
    return 0;
}

// ---- File download -------------------------------------------------------------

VADERID_API int VADERID_DLOpenDownFile(VADERID_HANDLE* handle)
{
    // Equal to VADERID_DLOpenDownFileEx with mode 2.
    Store<CIDataRecv>(handle, new (std::nothrow) CIDownFile(2));
    return 0;
}

VADERID_API int VADERID_DLOpenDownFileEx(VADERID_HANDLE* handle, int mode)
{
    Store<CIDataRecv>(handle, new (std::nothrow) CIDownFile(mode));
    return 0;
}

VADERID_API int VADERID_DLSetDFileMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    return IsLive<CIDataRecv>(handle) ? Recv<CIDataRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_DLStartDownFile(VADERID_HANDLE handle, const _IDNRecFileInfo* entry, const char* localPath)
{
    return IsLive<CIDataRecv, CIDownFile>(handle) ? Recv<CIDownFile>(handle)->StartDownload(entry, localPath) : 1;
}

VADERID_API int VADERID_DLStopDownFile(VADERID_HANDLE handle)
{
    // Unlike the configuration download, this stops through the derived class's StopDownload and
    // returns its result, hence the check for CIDownFile.
    return IsLive<CIDataRecv, CIDownFile>(handle) ? Recv<CIDownFile>(handle)->StopDownload() : 1;
}

VADERID_API int VADERID_DLCloseDownFile(VADERID_HANDLE handle)
{
    return CloseRecv(handle);
}

// ---- Server playback -------------------------------------------------------------

VADERID_API int VADERID_PBOpenPlayback(VADERID_HANDLE* handle)
{
    Store<CIDataRecv>(handle, new (std::nothrow) CIPlaybackFile());
    return 0;
}

VADERID_API int VADERID_PBSetPlaybackMsgCallBack(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    return IsLive<CIDataRecv>(handle) ? Recv<CIDataRecv>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_PBSetPlaybackDataCallBack(VADERID_HANDLE handle, void* user, PlaybackDataCallback function)
{
    // Playback data is delivered through SetRecordCallback, which takes a PlaybackDataCallback;
    // SetDataCallback on the same base takes the other signature and serves the configuration
    // download.
    return IsLive<CIDataRecv>(handle) ? Recv<CIDataRecv>(handle)->SetRecordCallback(user, function) : 1;
}

VADERID_API int VADERID_PBStartPlayback(VADERID_HANDLE handle, const char* idNo, int channel, int value, int year,
                                        int month, int day, int beginSecond, int endSecond)
{
    // StartPlayback wants the range in the order given here, and its arguments are nearly all int,
    // so a swapped pair would compile unnoticed.
    return IsLive<CIDataRecv, CIPlaybackFile>(handle)
               ? Recv<CIPlaybackFile>(handle)->StartPlayback(idNo, channel, value, year, month, day, beginSecond,
                                                             endSecond)
               : 1;
}

VADERID_API int VADERID_PBControlPlayback(VADERID_HANDLE handle, int code, int value)
{
    return IsLive<CIDataRecv, CIPlaybackFile>(handle) ? Recv<CIPlaybackFile>(handle)->Control(code, value) : 1;
}

VADERID_API int VADERID_PBStopPlayback(VADERID_HANDLE handle)
{
    if (!IsLive<CIDataRecv>(handle))
        return 1;
    // Uses the base Stop and ignores any result, so 0 means only that the handle was live.
    Recv<CIDataRecv>(handle)->Stop();
    return 0;
}

VADERID_API int VADERID_PBClosePlayback(VADERID_HANDLE handle)
{
    return CloseRecv(handle);
}

// ---- Configuration set and upgrade order ------------------------------------------

VADERID_API int VADERID_ULOpenSetDevCfg(VADERID_HANDLE* handle, const char* idNo, int value, const char* text)
{
    // The block is built when the handle is opened and the start export takes no values, so
    // sending a different text needs a new handle.
    Store<CIDataSend>(handle, new (std::nothrow) CISetDevCfg(MakeSetConfigBlock(idNo, value, text)));
    return 0;
}

VADERID_API int VADERID_ULSetSetDCfgMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    return IsLive<CIDataSend>(handle) ? Send<CIDataSend>(handle)->SetMsgCallback(user, function) : 1;
}

VADERID_API int VADERID_ULStartSetDevCfg(VADERID_HANDLE handle)
{
    // Start and Stop are called on the base CIDataSend, which is why the upgrade-order exports can
    // reuse these functions.
    return IsLive<CIDataSend>(handle) ? Send<CIDataSend>(handle)->Start() : 1;
}

VADERID_API int VADERID_ULStopSetDevCfg(VADERID_HANDLE handle)
{
    return IsLive<CIDataSend>(handle) ? Send<CIDataSend>(handle)->Stop() : 1;
}

VADERID_API int VADERID_ULCloseSetDevCfg(VADERID_HANDLE handle)
{
    return CloseSend(handle);
}

VADERID_API int VADERID_DUOpenDevUpgrade(VADERID_HANDLE* handle, const char* idNo, const _IDNUpgradeFileInfo* info,
                                         int value, const char* text1, const char* text2)
{
    // A zeroed record stands in when info is null, so the order is still built, with zeros in its
    // fields, instead of a null pointer being read.
    _IDNUpgradeFileInfo none{};
    Store<CIDataSend>(handle, new (std::nothrow) CULUpgradeDevice(
                                  MakeUpgradeOrderBlock(idNo, info ? *info : none, value, text1, text2)));
    return 0;
}

VADERID_API int VADERID_DUSetDevUpMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    // Forwards to the configuration-set export, as the start and stop below do; a stricter class
    // check added there would also shut out upgrade handles.
    return VADERID_ULSetSetDCfgMsgCB(handle, user, function);
}

VADERID_API int VADERID_DUStartDevUpgrade(VADERID_HANDLE handle)
{
    return VADERID_ULStartSetDevCfg(handle);
}

VADERID_API int VADERID_DUStopDevUgprade(VADERID_HANDLE handle)
{
    return VADERID_ULStopSetDevCfg(handle);
}

VADERID_API int VADERID_DUCloseDevUpgrade(VADERID_HANDLE handle)
{
    return CloseSend(handle);
}

// ---- File uploads ----------------------------------------------------------------

VADERID_API int VADERID_ULOpenDevUpgradeFile(VADERID_HANDLE* handle, const _IDNUpgradeFileInfo* info, const char* path)
{
    _IDNUpgradeFileInfo none{};
    // The record's size and kind are used as the caller supplied them.
    // VADERID_ULOpenDevUserDefFile, which makes the same class, fills both in itself.
    Store<CIDataSend>(handle, new (std::nothrow)
                                  CULDevUpgradeFile(LocalPathArg(path), MakeUpgradeFileBlock(info ? *info : none)));
    return 0;
}

VADERID_API int VADERID_ULOpenDevParamFile(VADERID_HANDLE* handle, const char* path)
{
    // Converted once, so the size that goes into the block and the upload itself refer to the same
    // path. The size is measured at open, not at start.
    const std::string file = LocalPathArg(path);
    Store<CIDataSend>(handle, new (std::nothrow) CULDevParamFile(file, MakeParamFileBlock(UploadFileSize(file))));
    return 0;
}

VADERID_API int VADERID_ULOpenDevUserDefFile(VADERID_HANDLE* handle, _IDNUpgradeFileInfo* info, const char* path,
                                             int kindCode)
{
    const std::string file = LocalPathArg(path);
    // A working copy, so a null info still yields a complete record: zeros, apart from the two
    // fields set below.
    _IDNUpgradeFileInfo record{};
    if (info)
        record = *info;
    // Overrides any kind already in info. The cast wraps negative codes, so -1 becomes 4294967295.
    record.kindCode = static_cast<uint32_t>(kindCode);
    record.fileSize = UploadFileSize(file);
    // Only the kind and the size are written back; the caller's other fields stay as they were.
    // This happens before the upload object is created, so it does not depend on that succeeding.
    if (info) {
        info->kindCode = record.kindCode;
        info->fileSize = record.fileSize;
    }
    Store<CIDataSend>(handle, new (std::nothrow) CULDevUpgradeFile(file, MakeUpgradeFileBlock(record)));
    return 0;
}

VADERID_API int VADERID_ULSetUploadMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function)
{
    // Works for uploads because their handles are CIDataSend pointers too.
    return VADERID_ULSetSetDCfgMsgCB(handle, user, function);
}

VADERID_API int VADERID_ULStartUpload(VADERID_HANDLE handle)
{
    // StartUpload is called on CULFile, so the handle must prove to be one; being a live sending
    // handle is not enough.
    return IsLive<CIDataSend, CULFile>(handle) ? Send<CULFile>(handle)->StartUpload() : 1;
}

VADERID_API int VADERID_ULStopUpload(VADERID_HANDLE handle)
{
    return IsLive<CIDataSend, CULFile>(handle) ? Send<CULFile>(handle)->StopUpload() : 1;
}

VADERID_API int VADERID_ULGetDestFileName(VADERID_HANDLE handle, uint32_t* value, char* name)
{
    // With a refused handle neither out-parameter is written, so read value and name only after
    // checking the result.
    return IsLive<CIDataSend, CULFile>(handle) ? Send<CULFile>(handle)->GetDestFileName(value, name) : 1;
}

VADERID_API int VADERID_ULCloseUpload(VADERID_HANDLE handle)
{
    return CloseSend(handle);
}

} // extern "C"
