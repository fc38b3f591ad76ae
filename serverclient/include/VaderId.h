/*
 * VaderId.h - the C interface of Brevant, the server client library.
 *
 * Brevant is the client's only path to the central server: login to the
 * directory server over UDP with keep-alive, device lists and configuration
 * downloads, queries, file search, download, playback and uploads through
 * data servers, device commands, status polls and subscriptions.
 *
 * Threads. Every export may be called from any thread unless its comment
 * says otherwise. Callbacks run on the library's own threads (one per
 * session, the login thread, the command thread); a callback must copy what
 * it keeps, must not block and must not call back into the same session's
 * stop or close export.
 *
 * Texts. Text arguments are UTF-8; the library converts them to the legacy
 * 8-bit code page where they go on the wire. Text fields inside the records
 * below are the server's bytes in that code page, NUL-padded. Local file
 * paths (upload sources, upgrade images, download targets) are UTF-8 as
 * the machine names its files and never go on the wire; one longer than
 * 4095 bytes is refused, never cut.
 *
 * Ownership. The library owns every handle and every message it hands out;
 * the caller gives them back only through the close, release and stop
 * exports. Records passed to callbacks are valid only during the call.
 *
 * Results. Exports return 0 for success and 1 for a null handle, a refused
 * start or an operation without effect; the exceptions are stated with
 * their functions. Codes reported through callbacks are 0, the mapped
 * server results and the VADERID_ERR_ codes below.
 *
 * Order of use: VADERID_Initialize2, VADERID_MCStartWork,
 * VADERID_SetLinkAddrType, VADERID_RegLoginMsg, VADERID_LoginDirSvr, then
 * downloads, polls, subscriptions and commands; at the end
 * VADERID_LogoutDirSvr, VADERID_MCStopWork, VADERID_UnInitialize. Call
 * VADERID_UnInitialize before unloading the library: unloading never waits
 * for the library's threads.
 */
#ifndef VADERID_H
#define VADERID_H

#include <stdint.h>

#if defined(BREVANT_BUILDING)
#define VADERID_API __attribute__((visibility("default")))
#else
#define VADERID_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Constants and error codes ------------------------------------------ */

/* Codes the library produces itself (beside 0 and the server result codes). */
#define VADERID_ERR_LOGIN_SERVER 1   /* connection or exchange with the login server failed */
#define VADERID_ERR_DATA_LINK 22     /* a data connection failed */
#define VADERID_ERR_NO_ANSWER 23     /* no answer after the retries, or not logged in */
#define VADERID_ERR_REOPEN_DOWN 24   /* the data server asks to open the download again */
#define VADERID_ERR_LINK_LOST 25     /* data or query connection closed or silent 60 s */
#define VADERID_ERR_REOPEN_UP 26     /* the data server asks to open the upload again */
#define VADERID_ERR_RECONNECT 30     /* the data connection ends; the session reconnects */
#define VADERID_ERR_WRITE_FILE 53    /* a downloaded piece could not be written */
#define VADERID_ERR_UNKNOWN_RESULT 9 /* a server result without its own code */

/* Login status (first argument of LoginMsgCallback). */
#define VADERID_LOGIN_OK 0
#define VADERID_LOGIN_NO_ANSWER 1
#define VADERID_LOGIN_LINK_LOST 2

/* Access text of VADERID_SetRealServer. */
#define VADERID_REAL_SERVER_ACCESS "vaderrealsvr"

#define VADERID_DEFAULT_PORT 8500

/* ---- Handles ----------------------------------------------------------- */

/* Every session, download, query, subscription and command handle. */
typedef void* VADERID_HANDLE;

/* ---- Records ------------------------------------------------------------- */
/* Every record that crosses the wire is packed and little-endian. */

#pragma pack(push, 1)

/* A calendar time of eight 16-bit fields, as queries send it. */
typedef struct VADERID_SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} VADERID_SYSTEMTIME;

/* Position and status block of a device (100 bytes). */
typedef struct _IDNGpsStatus {
    uint32_t dateTime;    /* year-2000 bits 0-5, month 6-9, day 10-14, hour 15-19, minute 20-25, second 26-31 */
    uint32_t speedOil;    /* speed in 0.1 km/h bits 0-13; oil value x 100 bits 14-31 */
    uint32_t mileage;     /* metres */
    uint32_t status1;     /* bit 0 position valid; 17-18 position source; 28-29 link kind */
    uint32_t status2;     /* heading in degrees, bits 23-31 */
    int32_t longitude;    /* 1e-6 degree */
    int32_t latitude;     /* 1e-6 degree */
    uint32_t duration;    /* seconds */
    int16_t deviceValue;  /* x 100 */
    int16_t vehicleValue; /* x 100 */
    uint32_t values[4];   /* further status values */
    uint8_t extended[28]; /* extended values block; first u32 non-zero when it holds values */
    uint8_t reserved[20]; /* not interpreted */
} _IDNGpsStatus;

/* Status or running record of one vehicle (132 bytes). */
typedef struct _IDNVehicleRunning {
    char idNo[32];
    _IDNGpsStatus gps;
} _IDNVehicleRunning;

/* Alarm record (236 bytes). */
typedef struct _IDNAlarmInfo {
    char idNo[32];
    _IDNGpsStatus gps;  /* status at the alarm */
    uint32_t alarmTime; /* packed like dateTime */
    uint16_t alarmType; /* 128: an _IDNAlarmExtInfo follows the record */
    uint16_t subValue;
    uint8_t param1[32];
    uint8_t param2[32];
    uint8_t param3[32];
} _IDNAlarmInfo;

/* Device information behind an alarm of type 128 (1132 bytes). */
typedef struct _IDNAlarmExtInfo {
    char deviceName[32];
    char idNo[32];
    uint32_t deviceType;
    uint8_t channelCount;
    uint8_t unused1[3];
    char text148[32];  /* goes to _tagDeviceInfo offset 148 */
    uint16_t value144; /* goes to _tagDeviceInfo offset 144 */
    uint8_t unused2[2];
    char simNo[32];
    char text252[32]; /* goes to _tagDeviceInfo offset 252 */
    char plateBrand[32];
    char plateType[32];
    char vehicleNature[32];
    char company[32];
    char driver[32];
    char phone[32];
    char channelNames[16][32];
    char furtherNames[8][32];
} _IDNAlarmExtInfo;

/* Acknowledged alarm (252 bytes). */
typedef struct _IDNAckAlarmInfo {
    _IDNAlarmInfo alarm;
    uint32_t ackValues[4];
} _IDNAckAlarmInfo;

/* Track point (240 bytes); track export files are sequences of them. */
typedef struct _IDNTrackPoint {
    uint32_t value;
    _IDNAlarmInfo alarm;
} _IDNTrackPoint;

/* Service record of a device (68 bytes). */
typedef struct _tagVehicleOnline {
    char idNo[32];
    int32_t damageState; /* 1 no damage, 2 and 3 damaged */
    int32_t duration;    /* seconds */
    uint8_t unused1[4];
    uint32_t flowLimitMb; /* monthly data-flow limit */
    uint32_t flowUsedKb;
    uint8_t maintenance; /* non-zero: out of service */
    uint8_t unused2[15];
} _tagVehicleOnline;

/* One device of the device list (1308 bytes). */
typedef struct _tagDeviceInfo {
    int32_t deviceId;
    uint8_t unused0[4];
    char name[32];
    char idNo[32];
    uint8_t unused1[32];
    char lineText[32];
    int32_t deviceType; /* 0x6201: JT/T 808 terminal */
    uint8_t unused2[2];
    uint8_t channelCount; /* at most 16 */
    uint8_t unused3;
    uint16_t infoValue;
    uint8_t maintenance;
    uint8_t unused4;
    char infoText148[32];
    int32_t groupId; /* -1: top level */
    int32_t online;  /* 1 online, 0 offline */
    char vehicleName[32];
    char simNo[32];
    char infoText252[32];
    char plateBrand[32];
    char plateType[32];
    char vehicleNature[32];
    char company[32];
    char driver[32];
    char phone[32];
    char icCardNo[32];
    char serialNo[32];
    char channelNames[16][32];
    char furtherNames[8][32];
} _tagDeviceInfo;

/* One group of the device list (112 bytes). */
typedef struct _tagDeviceGroup {
    int32_t groupId;
    uint8_t unused1[8];
    char name[32];
    int32_t parentId; /* -1: top level */
    uint8_t unused2[64];
} _tagDeviceGroup;

/* Last known status of a device as the server keeps it (348 bytes). */
typedef struct _IDNLastStatusInfo {
    uint8_t data[348];
} _IDNLastStatusInfo;

/* One recording file found by a search (360 bytes). */
typedef struct _IDNRecFileInfo {
    char path[256];
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t beginSecond; /* seconds of the day */
    uint32_t endSecond;
    char idNo[32];
    uint32_t channel;
    uint32_t fileSize;
    int32_t recordType;  /* 0 normal, 1 alarm, -1 other */
    uint32_t searchKind; /* 1 on the device; 2 or 3 on the server */
    char text[32];
    uint32_t fileKind; /* 1 picture files, 2 recording files */
} _IDNRecFileInfo;

/* Firmware image information (40 bytes). */
typedef struct _IDNUpgradeFileInfo {
    char name[32];
    uint32_t kindCode; /* 0x6001 or 0x6101 */
    uint32_t fileSize;
} _IDNUpgradeFileInfo;

/* Request and answer of VADERID_MCConfigData_808 (1040 bytes). */
typedef struct _tagJT808ConfigData {
    uint32_t messageId;
    uint8_t zero[8];
    uint32_t bodyLength;
    uint8_t body[1024];
} _tagJT808ConfigData;

#pragma pack(pop)

/* Argument of VADERID_Initialize2 (not on the wire). */
typedef struct _IDNInitParam {
    uint32_t livraneParam; /* handed to the live-media library's initialisation */
    uint32_t abonixParam;  /* handed to the subscription library's initialisation */
    char version[64];      /* login version text; used when not empty (at most 63) */
} _IDNInitParam;

/* Message of a device command (not on the wire): result values that are
 * texts or blocks point into the command and stay valid until the message
 * is released with VADERID_MCReleaseMsg. */
typedef struct _IDNMngCmdMsg {
    uint32_t kind; /* command kind 1-22 */
    int32_t errorCode;
    uintptr_t result[6];    /* the command's six result values */
    VADERID_HANDLE command; /* the command handle */
} _IDNMngCmdMsg;

#ifdef __cplusplus
static_assert(sizeof(VADERID_SYSTEMTIME) == 16, "wire size");
static_assert(sizeof(_IDNGpsStatus) == 100, "wire size");
static_assert(sizeof(_IDNVehicleRunning) == 132, "wire size");
static_assert(sizeof(_IDNAlarmInfo) == 236, "wire size");
static_assert(sizeof(_IDNAlarmExtInfo) == 1132, "wire size");
static_assert(sizeof(_IDNAckAlarmInfo) == 252, "wire size");
static_assert(sizeof(_IDNTrackPoint) == 240, "wire size");
static_assert(sizeof(_tagVehicleOnline) == 68, "wire size");
static_assert(sizeof(_tagDeviceInfo) == 1308, "wire size");
static_assert(sizeof(_tagDeviceGroup) == 112, "wire size");
static_assert(sizeof(_IDNLastStatusInfo) == 348, "wire size");
static_assert(sizeof(_IDNRecFileInfo) == 360, "wire size");
static_assert(sizeof(_IDNUpgradeFileInfo) == 40, "wire size");
static_assert(sizeof(_tagJT808ConfigData) == 1040, "wire size");
#endif

/* ---- Callback types ---------------------------------------------------- */
/* The user pointer given at registration comes back as the last argument. */

typedef void (*LoginMsgCallback)(int status, void* user);
typedef void (*LoginDataCallback)(int command, const void* body, int length, void* user);
/* kind 1: _tagDeviceGroup, 0: _tagDeviceInfo */
typedef void (*DevListCallback)(int kind, const void* record, void* user);
typedef void (*DeviceChangeCallback)(int code, void* user);
/* kind 1 one record, 0 one device record, 2 failed (the code is the second
 * argument's value), 3 finished */
typedef void (*ConfigDownCallback)(int kind, const void* recordOrCode, void* user);
/* downloads: 1 error code, 3 end of data, 4 bytes written so far;
 * uploads: 1 error code, 2 done, 3 percent done */
typedef void (*SessionMsgCallback)(int type, int value, void* user);
typedef void (*SessionDataCallback)(const void* data, int length, int offset, void* user);
typedef void (*PlaybackDataCallback)(const void* subHeader, int subHeaderLength, const void* data, int length,
                                     void* user);
typedef void (*SearchFileCallback)(const _IDNRecFileInfo* entry, void* user);
/* 1 failed with code, 3 all rows delivered (code 0) */
typedef void (*QueryMsgCallback)(int type, int code, void* user);
/* a 236-byte _IDNAlarmInfo or a 252-byte _IDNAckAlarmInfo */
typedef void (*AlarmQueryDataCallback)(const void* row, int length, void* user);
typedef void (*OtherNomalDataCallback)(int kind, const void* record, int length, void* user);
typedef void (*TrackDataCallback)(const _IDNTrackPoint* point, void* user);
typedef void (*VehiStatusCallback)(const _IDNVehicleRunning* records, const uint8_t* flags, int count, void* user);
typedef void (*DisOnlineStatusCallback)(const _tagVehicleOnline* records, int count, void* user);
typedef void (*RunningCallback)(const _IDNVehicleRunning* record, void* user);
typedef void (*AlarmInfoCallback)(const _IDNAlarmInfo* record, int length, void* user);
typedef void (*TransparentCallback)(uintptr_t value1, uintptr_t value2, void* user);
typedef void (*MngCmdMsgCallback)(_IDNMngCmdMsg* message, void* user);
/* Callbacks of the exports that have no effect in this library. */
typedef void (*VADERID_UNUSED_CALLBACK)(void);

/* ---- Set-up and login ---------------------------------------------------- */

/* Initialises the live-media (0) and subscription (1) libraries. 0. */
VADERID_API int VADERID_Initialize(void);
/* The same with the values of param; its version text, when not empty,
 * replaces the login version text. A null param acts as VADERID_Initialize. 0. */
VADERID_API int VADERID_Initialize2(const _IDNInitParam* param);
/* Logs out, releases the login and device-list objects and the outside
 * libraries. Waits for the library's threads. 0. */
VADERID_API int VADERID_UnInitialize(void);
/* Attempts of every session: n, kept within 1..10. Returns n as given. */
VADERID_API int VADERID_SetRecntCount(int count);
/* Link address type (low byte) sent with logins and addressing requests. 0. */
VADERID_API int VADERID_SetLinkAddrType(int type);
/* With the access text VADERID_REAL_SERVER_ACCESS: sessions and commands go
 * to address:port without a login (0); any other text changes nothing (1). */
VADERID_API int VADERID_SetRealServer(const char* address, int port, const char* access);
/* Login status callback, called on the login thread. 0. */
VADERID_API int VADERID_RegLoginMsg(void* user, LoginMsgCallback function);
/* Callback of data the server pushes on the login channel (command 4097). 0. */
VADERID_API int VADERID_RegLoginData(void* user, LoginDataCallback function);
/* Sends one login-channel datagram with this command and body to the
 * current server. 0; 1 when it could not be sent. */
VADERID_API int VADERID_DoCBLoginData(int command, const void* body, int length);
/* Starts logging in to the directory server (a running login is stopped
 * first). The outcome comes through the status callback. passwordIsDigest:
 * the password is already the 32-digit MD5 text. noRelogin: the login
 * thread ends after a loss of the login. 1 when no socket could be made. */
VADERID_API int VADERID_LoginDirSvr(const char* address, int port, const char* company, const char* user,
                                    const char* password, int noRelogin, int passwordIsDigest);
/* Stops the login thread (sending the logout twice when logged in). 0. */
VADERID_API int VADERID_LogoutDirSvr(void);
/* Checks a firmware image and reads its information. 0 when valid. */
VADERID_API int VADERID_GetDevUpgradeFileInfo(const char* path, _IDNUpgradeFileInfo* info);

/* ---- Device list and configuration downloads ------------------------------ */

/* The device list on the caller's thread: groups (kind 1) then devices
 * (kind 0) to the callback. 0; the mapped server result; 1 when the
 * exchange failed, the reply cannot be read or the whole exchange took
 * longer than 60 s (however steadily the reply arrives). */
VADERID_API int VADERID_DEVDownDevList(int unused1, int unused2, void* user, DevListCallback function, int unused3);
/* Device-list change notice, called on the login thread with 0. 0. */
VADERID_API int VADERID_DEVDeviceChangeCB(void* user, DeviceChangeCallback function);
VADERID_API int VADERID_DEVOpenDevDown(VADERID_HANDLE* handle);
VADERID_API int VADERID_DEVRegDevDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function);
VADERID_API int VADERID_DEVStartDevDown(VADERID_HANDLE handle, int unused1, int unused2);
VADERID_API int VADERID_DEVStopDevDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVCloseDevDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVOpenArmShieldDown(VADERID_HANDLE* handle);
VADERID_API int VADERID_DEVRegArmShieldDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function);
VADERID_API int VADERID_DEVStartArmShieldDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVStopArmShieldDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVCloseArmShieldDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVOpenMapTabDown(VADERID_HANDLE* handle);
VADERID_API int VADERID_DEVRegMapTabDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function);
VADERID_API int VADERID_DEVStartMapTabDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVStopMapTabDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVCloseMapTabDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVOpenStudentInfoDown(VADERID_HANDLE* handle);
VADERID_API int VADERID_DEVRegStudentInfobDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function);
VADERID_API int VADERID_DEVStartStudentInfobDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVStopStudentInfoDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVCloseStudentInfoDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVOpenLastStatusInfoDown(VADERID_HANDLE* handle);
VADERID_API int VADERID_DEVRegLastStatusInfobDownCB(VADERID_HANDLE handle, void* user, ConfigDownCallback function);
/* idNos: count id-nos of 32 bytes each, copied. */
VADERID_API int VADERID_DEVStartLastStatusInfoDown(VADERID_HANDLE handle, const char* idNos, int count);
VADERID_API int VADERID_DEVStopLastStatusInfoDown(VADERID_HANDLE handle);
VADERID_API int VADERID_DEVCloseLastStatusInfoDown(VADERID_HANDLE handle);
/* Stores a map-mark table (count records of 4520 bytes, copied). */
VADERID_API int VADERID_MCTCPSetMapTab(const void* records, int count, int value, void* user,
                                       ConfigDownCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCTCPReleaseHandle(VADERID_HANDLE handle);

/* ---- User list and UDP upload: no effect in this library ------------------ */

/* These return 1 (failure); the open leaves *handle as it was. */
VADERID_API int VADERID_USROpenDownUsrList(VADERID_HANDLE* handle, int value1, int value2);
VADERID_API int VADERID_USRSetDownUsrMsgCB(VADERID_HANDLE handle, void* user, VADERID_UNUSED_CALLBACK function);
VADERID_API int VADERID_USRSetDownUsrDataCB(VADERID_HANDLE handle, void* user, VADERID_UNUSED_CALLBACK function);
VADERID_API int VADERID_USRStartDownUsrList(VADERID_HANDLE handle);
VADERID_API int VADERID_USRStopDownUsrList(VADERID_HANDLE handle);
VADERID_API int VADERID_USRCloseDownUsrList(VADERID_HANDLE handle);
VADERID_API int VADERID_UDPOpenUploadDevParams(VADERID_HANDLE* handle);
VADERID_API int VADERID_UDPSetUploadMsgCB(VADERID_HANDLE handle, void* user, VADERID_UNUSED_CALLBACK function);
VADERID_API int VADERID_UDPStartUpload(VADERID_HANDLE handle, int value);
VADERID_API int VADERID_UDPStopUpload(VADERID_HANDLE handle);
VADERID_API int VADERID_UDPGetDestFileName(VADERID_HANDLE handle, uint32_t* value, char* name);
VADERID_API int VADERID_UDPCloseUpload(VADERID_HANDLE handle);
VADERID_API int VADERID_MCSetDevIOName(const uint32_t* ids, int count, const char* names, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle);

/* ---- Device configuration, file search and download ----------------------- */

VADERID_API int VADERID_DLOpenGetDevCfg(VADERID_HANDLE* handle, const char* idNo);
VADERID_API int VADERID_DLSetGetDCfgMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_DLSetGetDCfgDataCB(VADERID_HANDLE handle, void* user, SessionDataCallback function);
VADERID_API int VADERID_DLStartGetDevCfg(VADERID_HANDLE handle);
VADERID_API int VADERID_DLStopGetDevCfg(VADERID_HANDLE handle);
VADERID_API int VADERID_DLCloseGetDevCfg(VADERID_HANDLE handle);
/* kind 1: search on the vehicle; any other kind gives a null handle. */
VADERID_API int VADERID_DLOpenSearchFile(VADERID_HANDLE* handle, const char* idNo, int kind);
VADERID_API int VADERID_DLOpenSrchFileEx(VADERID_HANDLE* handle, const char* idNo, int kind, int value);
/* The message callback of the search (for a server search the codes are
 * those of QueryMsgCallback). */
VADERID_API int VADERID_DLSetSearchMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_DLSetSearchFileCB(VADERID_HANDLE handle, void* user, SearchFileCallback function);
VADERID_API int VADERID_DLStartSearchFile(VADERID_HANDLE handle, int year, int month, int day, int recordType,
                                          int channel, int beginSecond, int endSecond);
VADERID_API int VADERID_DLStopSearchFile(VADERID_HANDLE handle);
VADERID_API int VADERID_DLCloseSearchFile(VADERID_HANDLE handle);
VADERID_API int VADERID_DLOpenDownFile(VADERID_HANDLE* handle);
VADERID_API int VADERID_DLOpenDownFileEx(VADERID_HANDLE* handle, int mode);
VADERID_API int VADERID_DLSetDFileMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_DLStartDownFile(VADERID_HANDLE handle, const _IDNRecFileInfo* entry, const char* localPath);
VADERID_API int VADERID_DLStopDownFile(VADERID_HANDLE handle);
VADERID_API int VADERID_DLCloseDownFile(VADERID_HANDLE handle);

/* ---- Server playback ------------------------------------------------------ */

VADERID_API int VADERID_PBOpenPlayback(VADERID_HANDLE* handle);
VADERID_API int VADERID_PBSetPlaybackMsgCallBack(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_PBSetPlaybackDataCallBack(VADERID_HANDLE handle, void* user, PlaybackDataCallback function);
VADERID_API int VADERID_PBStartPlayback(VADERID_HANDLE handle, const char* idNo, int channel, int value, int year,
                                        int month, int day, int beginSecond, int endSecond);
VADERID_API int VADERID_PBControlPlayback(VADERID_HANDLE handle, int code, int value);
VADERID_API int VADERID_PBStopPlayback(VADERID_HANDLE handle);
VADERID_API int VADERID_PBClosePlayback(VADERID_HANDLE handle);

/* ---- Uploads and device upgrade ------------------------------------------- */

VADERID_API int VADERID_ULOpenSetDevCfg(VADERID_HANDLE* handle, const char* idNo, int value, const char* text);
VADERID_API int VADERID_ULSetSetDCfgMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
/* 1 when the session started, 0 when it already runs. */
VADERID_API int VADERID_ULStartSetDevCfg(VADERID_HANDLE handle);
/* 0 when nothing runs, else stops it and returns 1. */
VADERID_API int VADERID_ULStopSetDevCfg(VADERID_HANDLE handle);
VADERID_API int VADERID_ULCloseSetDevCfg(VADERID_HANDLE handle);
VADERID_API int VADERID_ULOpenDevUpgradeFile(VADERID_HANDLE* handle, const _IDNUpgradeFileInfo* info, const char* path);
VADERID_API int VADERID_ULOpenDevParamFile(VADERID_HANDLE* handle, const char* path);
VADERID_API int VADERID_ULOpenDevUserDefFile(VADERID_HANDLE* handle, _IDNUpgradeFileInfo* info, const char* path,
                                             int kindCode);
VADERID_API int VADERID_ULSetUploadMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_ULStartUpload(VADERID_HANDLE handle);
VADERID_API int VADERID_ULStopUpload(VADERID_HANDLE handle);
/* name: at least 260 bytes. */
VADERID_API int VADERID_ULGetDestFileName(VADERID_HANDLE handle, uint32_t* value, char* name);
VADERID_API int VADERID_ULCloseUpload(VADERID_HANDLE handle);
VADERID_API int VADERID_DUOpenDevUpgrade(VADERID_HANDLE* handle, const char* idNo, const _IDNUpgradeFileInfo* info,
                                         int value, const char* text1, const char* text2);
VADERID_API int VADERID_DUSetDevUpMsgCB(VADERID_HANDLE handle, void* user, SessionMsgCallback function);
VADERID_API int VADERID_DUStartDevUpgrade(VADERID_HANDLE handle);
VADERID_API int VADERID_DUStopDevUgprade(VADERID_HANDLE handle);
VADERID_API int VADERID_DUCloseDevUpgrade(VADERID_HANDLE handle);

/* ---- Queries -------------------------------------------------------------- */
/* idNos: count id-nos of 32 bytes each; types: u32 alarm types. */

VADERID_API int VADERID_OpenAlarmQuery(VADERID_HANDLE* handle, int page, int pageSize, int extended);
VADERID_API int VADERID_SetAlarmQueryMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function);
VADERID_API int VADERID_SetAlarmQueryDataCB(VADERID_HANDLE handle, void* user, AlarmQueryDataCallback function);
VADERID_API int VADERID_StartAlarmQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                        const uint32_t* types, int typeCount, const VADERID_SYSTEMTIME* begin,
                                        const VADERID_SYSTEMTIME* end);
VADERID_API int VADERID_StopAlarmQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_CloseAlarmQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_OpenAckAlarmQuery(VADERID_HANDLE* handle, int page, int pageSize);
VADERID_API int VADERID_SetAckAlarmQueryMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function);
VADERID_API int VADERID_SetAckAlarmQueryDataCB(VADERID_HANDLE handle, void* user, AlarmQueryDataCallback function);
VADERID_API int VADERID_StartAckAlarmQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                           const uint32_t* types, int typeCount, int selection,
                                           const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end);
VADERID_API int VADERID_StopAckAlarmQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_CloseAckAlarmQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_OpenUsrLogQuery(VADERID_HANDLE* handle);
VADERID_API int VADERID_OpenUsrLogQueryEx(VADERID_HANDLE* handle, int page, int pageSize);
VADERID_API int VADERID_SetUsrLogMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function);
VADERID_API int VADERID_SetUsrLogDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function);
/* beginPair and endPair: two u32 values each. */
VADERID_API int VADERID_StartUsrLogQuery(VADERID_HANDLE handle, const uint32_t* values, int count,
                                         const uint32_t* beginPair, const uint32_t* endPair);
VADERID_API int VADERID_StopUsrLogQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_CloseUsrLogQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_OpenOtherNomalQuery(VADERID_HANDLE* handle, int kind, int value, int page, int pageSize);
VADERID_API int VADERID_SetOtherNomalQueryUserLogInfo(VADERID_HANDLE handle, int value1, int value2, int value3);
VADERID_API int VADERID_SetOtherNomalMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function);
VADERID_API int VADERID_SetOtherNomalDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function);
VADERID_API int VADERID_StartOtherNomalQuery(VADERID_HANDLE handle, const char* idNos, int deviceCount,
                                             const VADERID_SYSTEMTIME* begin, const VADERID_SYSTEMTIME* end);
VADERID_API int VADERID_StopOtherNomalQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_CloseOtherNomalQuery(VADERID_HANDLE handle);
VADERID_API int VADERID_VTOpenVehiTrack(VADERID_HANDLE* handle);
VADERID_API int VADERID_VTSetVTrackMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function);
VADERID_API int VADERID_VTSetVTrackDataCB(VADERID_HANDLE handle, void* user, TrackDataCallback function);
VADERID_API int VADERID_VTStartVehiTrack(VADERID_HANDLE handle, const char* idNo, const VADERID_SYSTEMTIME* begin,
                                         const VADERID_SYSTEMTIME* end, uint32_t first, uint32_t second, uint16_t third,
                                         uint8_t fourth);
VADERID_API int VADERID_VTStopVehiTrack(VADERID_HANDLE handle);
VADERID_API int VADERID_VTCloseVehiTrack(VADERID_HANDLE handle);

/* ---- Status polling and subscriptions -------------------------------------- */

VADERID_API int VADERID_VSOpenVehiStatus(VADERID_HANDLE* handle);
VADERID_API int VADERID_VSSetStatusCB(VADERID_HANDLE handle, void* user, VehiStatusCallback function);
VADERID_API int VADERID_VSSetDisOnlineStatusCB(VADERID_HANDLE handle, void* user, DisOnlineStatusCallback function);
VADERID_API int VADERID_VSSetStatusDevice(VADERID_HANDLE handle, const char* idNos, int count);
VADERID_API int VADERID_VSStartVSChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VSStopVSChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VSCloseVehiStatus(VADERID_HANDLE handle);
VADERID_API int VADERID_VROpenVehiRun(VADERID_HANDLE* handle);
VADERID_API int VADERID_VRSetRunningCB(VADERID_HANDLE handle, void* user, RunningCallback function);
VADERID_API int VADERID_VRAddDevice(VADERID_HANDLE handle, int deviceId, const char* idNo);
VADERID_API int VADERID_VRDelDevice(VADERID_HANDLE handle, int deviceId);
VADERID_API int VADERID_VRStartVRChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VRStopVRChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VRCloseVehiRun(VADERID_HANDLE handle);
VADERID_API int VADERID_VAOpenVehiAlarm(VADERID_HANDLE* handle);
VADERID_API int VADERID_VASetAlarmInfoCB(VADERID_HANDLE handle, void* user, AlarmInfoCallback function);
VADERID_API int VADERID_VASetAlarmDevice(VADERID_HANDLE handle, const char* idNos, int count);
VADERID_API int VADERID_VAStartVAChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VAStopVAChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VACloseVehiAlarm(VADERID_HANDLE handle);
VADERID_API int VADERID_VTOpenVehiTransparent(VADERID_HANDLE* handle);
VADERID_API int VADERID_VTSetTransparentCB(VADERID_HANDLE handle, void* user, TransparentCallback function);
VADERID_API int VADERID_VTSetTransparentDevice(VADERID_HANDLE handle, const char* idNos, int count);
VADERID_API int VADERID_VTStartVTChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VTStopVTChan(VADERID_HANDLE handle);
VADERID_API int VADERID_VTCloseVehiTransparent(VADERID_HANDLE handle);

/* ---- Command channel and device commands ------------------------------------ */
/* Command exports return 23 when no login is established. A command's
 * message carries 0, the mapped server result, 23 when no reply came from
 * the server's address and port after the retries (replies from any other
 * sender are dropped), or 9 when a successful reply's answer is not exactly
 * the record its command reads back. */

VADERID_API int VADERID_MCStartWork(void);
VADERID_API int VADERID_MCStopWork(void);
VADERID_API int VADERID_MCRegMsgCB(void* user, MngCmdMsgCallback function);
VADERID_API int VADERID_MCReleaseMsg(_IDNMngCmdMsg* message);
VADERID_API int VADERID_MCReleaseHandle(VADERID_HANDLE handle);
VADERID_API int VADERID_MCSendSMS(const char* idNo, int value, const char* number, const char* text);
VADERID_API int VADERID_MCSendText(const char* idNo, const char* text, void* user, MngCmdMsgCallback function);
VADERID_API int VADERID_MCSendTTS(const char* idNo, const char* text, void* user, MngCmdMsgCallback function);
VADERID_API int VADERID_MCSendCtrl(const char* idNo, int code, const char* text, const char* password);
VADERID_API int VADERID_MCSendPtz(const char* idNo, int channel, int action, int speed, int value);
VADERID_API int VADERID_MCSendTransparent(const char* idNo, int value, const void* data, int length);
VADERID_API int VADERID_MCReadDevStatus(const char* idNo, void* user, MngCmdMsgCallback function);
VADERID_API int VADERID_MCChangeUsrPwd(const char* oldPassword, const char* newPassword, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCSetGpsInterval(const char* idNo, int value1, int value2, int value3, int value4);
VADERID_API int VADERID_MCCheckCtrlUsr(const char* userName, const char* password);
VADERID_API int VADERID_MCReadMotionParam(const char* idNo, int value, void* user, MngCmdMsgCallback function,
                                          VADERID_HANDLE* handle);
/* params: 44 bytes. */
VADERID_API int VADERID_MCSetMotionParam(const char* idNo, int value, const void* params, void* user,
                                         MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCConfigData_808(const char* idNo, _tagJT808ConfigData* data, void* user,
                                         MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCReadNetFlowStatistics(const char* idNo, void* user, MngCmdMsgCallback function,
                                                VADERID_HANDLE* handle);
/* params: six u32 values. */
VADERID_API int VADERID_MCSetNetFlowParam(const char* idNo, const uint32_t* params, void* user,
                                          MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCClearNetFlowStatistics(const char* idNo, void* user, MngCmdMsgCallback function,
                                                 VADERID_HANDLE* handle);
VADERID_API int VADERID_MCAdjustNetFlowStatistics(const char* idNo, int value, void* user, MngCmdMsgCallback function,
                                                  VADERID_HANDLE* handle);
VADERID_API int VADERID_MCSetUsrAlarmShield(const uint32_t* types, int count, void* user, MngCmdMsgCallback function,
                                            VADERID_HANDLE* handle);
/* names: 8 names of 32 bytes. */
VADERID_API int VADERID_MCSetDevIOInfo(const uint32_t* ids, int count, const char* names, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCSetDevMaintenanceManage(const uint32_t* ids, int count, int value, void* user,
                                                  MngCmdMsgCallback function, VADERID_HANDLE* handle);
VADERID_API int VADERID_MCSetDevNomalInfo(const uint32_t* ids, int count, const _tagDeviceInfo* info, void* user,
                                          MngCmdMsgCallback function, VADERID_HANDLE* handle);
/* info may be null (a zero record is sent). */
VADERID_API int VADERID_MCAckAlarmInfo(const uint32_t* ids, int count, const _IDNAlarmInfo* info, void* user,
                                       MngCmdMsgCallback function, VADERID_HANDLE* handle);

#ifdef __cplusplus
}
#endif

#endif /* VADERID_H */
