// The application object of the operator client (its one instance: theApp):
// folders and settings files, the last login's parameters, every value of
// "ZuqClient.ini" with a getter and a write-through setter, the language
// texts, the skin (theme and style) and the debug log.
//
// Settings files. The data folder's "ZuqClient.ini" holds the keys of the
// login dialog's memory (DirSvr and the server list DirSvr0 ... DirSvr9, the
// stored password, RememberPassword, AutoLogin, UI_THEME, UI_STYLE); every
// other key goes to the current settings file: the data folder's file until
// a login, the per-login folder's file after it. Setters store the value and
// write its key at once; values are read back and brought into range only
// by the Read... operations (start-up and login).
//
// Folders end in "/". The program folder holds the read-only templates and
// defaults; the data folder is the user's application-data folder plus
// "ZUQClient/" (XDG_DATA_HOME moves it).
//
// Everything here runs on the user-interface thread, except the debug log's
// level function (any printing thread; it only reads Debug.ini) and
// the getters of plain values, which any thread may call once the settings
// are read.
#pragma once

#include "base/WinTypes.h"
#include "client/core/CClientLanguage.h"
#include "client/core/CClientSkin.h"
#include "client/core/CINIFile.h"
#include "client/core/ISkinHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDebugLog;
class CUIConfig;

// Scrambling key of the stored passwords (also used by the local account
// list): ten lower-case ASCII letters.
constexpr char kScrambleKey[] = "zuqvehicle";
static_assert(sizeof(kScrambleKey) == 11);

// A password as stored: its legacy code-page bytes (at most 192, cut on a
// character boundary, so the stored form stays within 259 characters)
// XOR the key, in base64. The empty password gives the empty text.
std::string ScramblePassword(const std::string& password);
// The password of a stored text; the empty text for a text that is not
// valid base64 or decodes to more than 259 bytes.
std::string UnscramblePassword(const std::string& stored);

class CZuqClientApp {
public:
    CZuqClientApp();
    ~CZuqClientApp();
    CZuqClientApp(const CZuqClientApp&) = delete;
    CZuqClientApp& operator=(const CZuqClientApp&) = delete;

    // ---- Folders and settings files -------------------------------------------

    // The folder of templates and defaults (the executable's folder unless
    // set); also binds the Debug.ini reader.
    void SetProgramFolder(const std::string& folder);
    const std::string& GetProgramFolder() const { return m_programFolder; }
    // Start-up: data folder = application-data folder + "ZUQClient/",
    // created when missing; "ZuqClient.ini" and "Lang.ini" copied into it
    // from the templates when missing (never overwritten); the data-folder
    // settings file bound for the rest of the process. False when the
    // folder cannot be created (reads then give defaults, writes are lost).
    bool InitDataFolder();
    // True when the folder exists or could be created (with its parents).
    static bool CreateFolder(const std::string& path);
    // The current settings file becomes folder + "ZuqClient.ini"; a missing
    // one is copied from the template "ZUQClient.ini.default".
    void InitClientIni(const std::string& folder);
    // The data-folder Lang.ini becomes folder + "Lang.ini", copied from the
    // program folder's "Lang.ini" when missing.
    void InitLangIni(const std::string& folder);
    // After a login: the per-login folder (data folder + user "_" server,
    // cleaned into one path component) is created and becomes the current
    // settings folder; a login whose name the cleaning changed first gets
    // a copy of the folder it had before names were tagged
    // (LoginFolderCarryOver.h). False when it cannot be created.
    bool EnterUserDataFolder(const std::string& user, const std::string& server);
    std::string GetAppDataPath() const { return m_dataFolder; }
    std::string GetUserDataPath() const { return m_userFolder; }
    std::string GetVideoPollGroupPath() const { return m_userFolder + "VideoPollGroup/"; }
    // The settings file in use (the per-login one after a login).
    std::string GetMapInfo() const { return m_currentIniPath; }
    const CINIFile& GetDataIni() const { return m_dataIni; }

    // ---- Login parameters -----------------------------------------------------

    void SetLoginParams(const std::string& server, uint16_t port, const std::string& company, const std::string& user,
                        const std::string& password);
    std::string GetLoginServer() const { return m_loginServer; }
    uint16_t GetLoginPort() const { return m_loginPort; }
    std::string GetLoginCompany() const { return m_loginCompany; }
    std::string GetLoginUser() const { return m_loginUser; }
    // The password of the current login, kept in memory for the re-login.
    std::string GetPassword() const { return m_loginPassword; }

    // ---- Login dialog's memory (data folder's file) -----------------------------

    std::string GetLastServer() const;
    void SetLastServer(const std::string& server);
    // The server list DirSvr0 ... DirSvr9 of the data folder's file (where
    // SaveServerList writes it), without repeats (letter case ignored);
    // selected receives the list index of lastServer or -1; port receives
    // DirPort of the current file (8500 when never written).
    void FillServerList(std::vector<std::string>* servers, int* selected, int* port,
                        const std::string& lastServer) const;
    // Writes the first ten servers to DirSvr0 ... of the data folder's file
    // and DirPort to the current file.
    void SaveServerList(const std::vector<std::string>& servers, uint16_t port);
    std::string GetLoginName() const;
    void SetLoginName(const std::string& name);
    std::string GetStoredPassword() const;
    void SetStoredPassword(const std::string& password);
    int GetRememberPassword() const;
    void SetRememberPassword(int value);
    int GetAutoLogin() const;
    void SetAutoLogin(int value);
    // Reads LinkAddrType of the current file every time, keeping its low 8
    // bits.
    int GetLinkAddrType();
    void SetLinkAddrType(int type);

    // ---- Settings of the current file ---------------------------------------------

    // Start-up after the login: map, view, stream, limits and cover settings
    // from the current file, in that order; config: the UI configuration
    // whose values stand in for keys the file lacks (the start hands it).
    void ReadSettings(const CUIConfig& config);
    void ReadMapSettings(const CUIConfig& config);
    void ReadViewSettings(const CUIConfig& config);
    void ReadStreamSettings();
    void ReadLimits(const CUIConfig& config);
    void ReadCoverSettings();
    void WriteStreamSettings();
    void WriteCoverSettings();

    int GetDragMainStream() const { return m_dragMainStream; }
    int GetDblClkMainStream() const { return m_dblClkMainStream; }
    void SetDragMainStream(int value);
    void SetDblClkMainStream(int value);

    int GetInputTimeout() const { return m_inputTimeout; }
    int GetAlarmCount() const { return m_alarmCount; }
    void SetAlarmCount(int value);
    int GetVMarkCount() const { return m_vMarkCount; }
    void SetVMarkCount(int value);
    int GetPolling() const { return m_polling; }
    void SetPolling(int value);
    int GetDDrawRGB16() const { return m_ddrawRgb16; }
    int GetD3D9() const { return m_d3d9; }
    // A changed value first goes to the render-mode hook (the decoder front
    // end's render mode), then is stored and written; an unchanged value is
    // only written again.
    void SetDDrawRGB16(int value);
    void SetD3D9(int value);

    int GetViewMode() const { return m_viewMode; }
    void SetViewMode(int value);
    int GetViewSize() const { return m_viewSize; }
    void SetViewSize(int value);
    int GetCntMode() const { return m_cntMode; }
    void SetCntMode(int value);
    int GetDelayMinSec() const { return m_delayMinSec; }
    void SetDelayMinSec(int value);
    int GetDelayMaxSec() const { return m_delayMaxSec; }
    void SetDelayMaxSec(int value);
    int GetAlarmCloseSec() const { return m_alarmCloseSec; }
    void SetAlarmCloseSec(int value);
    int GetAlarmCkClose() const { return m_alarmCkClose; }
    void SetAlarmCkClose(int value);
    int GetSpeedUnit() const { return m_speedUnit; }
    void SetSpeedUnit(int value);
    int GetVideoAutoCloseNoOperate() const { return m_videoAutoCloseNoOperate; }
    void SetVideoAutoCloseNoOperate(int value);
    int GetVideoCloseLiveView() const { return m_videoCloseLiveView; }
    void SetVideoCloseLiveView(int value);
    int GetGoogleHostCheck() const { return m_googleHostCheck; }
    void SetGoogleHostCheck(int value);
    int GetDevDblClkLiveVideo() const { return m_devDblClkLiveVideo; }
    void SetDevDblClkLiveVideo(int value);

    int GetPreVideoCoverTip() const { return m_preVideoCoverTip; }
    int GetPreVideoCover() const { return m_preVideoCover; }
    void SetPreVideoCover(int tip, int cover);
    void SetPreVideoCoverTip(int tip);
    void SetPreVideoCoverFlag(int cover);

    int GetVehiCount() const { return m_vehiCount; }
    void SetVehiCount(int value);
    int GetMapType() const { return m_mapType; }
    void SetMapType(int value);
    int GetGpsFix() const { return m_gpsFix; }
    void SetGpsFix(int value);
    int GetDevOnlineAddGps() const { return m_devOnlineAddGps; }
    void SetDevOnlineAddGps(int value);

    // [CLIENT_LAYOUT]: the window mode comes from UI_FEFAULT_WND_MODE of
    // config, the UI configuration its caller hands.
    void ReadClientLayout(const CUIConfig& config, int* layout, int* mainMap, int* windowMode, int* cameraPane) const;
    void SaveClientLayout(int layout, int mainMap, int windowMode, int cameraPane);
    // [MAP] MAPTYPE (UI_InitMapType of config when missing), ADDR (a missing
    // page gives program folder + "Map/google/gmap.html"), LONGITUDE,
    // LATITUDE and ZOOM as texts.
    void ReadMapConfig(const CUIConfig& config, int* mapType, std::string* pagePath, std::string* longitude,
                       std::string* latitude, std::string* zoom) const;
    // Longitude moved into -180 ... 180, latitude limited to -90 ... 90 (a
    // text that is no finite number counts 0), zoom kept in 0 ... 22 (else
    // 3); written "%.8f", "%.8f" and "%d".
    void SaveMapCenter(const std::string& longitude, const std::string& latitude, const std::string& zoom);

    // The media folders (ending in "/"), created: the configured folder, or
    // "ZUQ_MEDIA/DOWNLOAD/" or "ZUQ_MEDIA/CAPTURE_IMAGE/" under the media
    // root (the user's home) when it cannot be made.
    std::string GetDownloadPath() const;
    void SetDownloadPath(const std::string& path);
    std::string GetCapturePath() const;
    void SetCapturePath(const std::string& path);
    // The folder the last list export was saved in ([CONFIG] EXPORTPATH),
    // as stored: empty when none was saved yet.
    std::string GetExportFolder() const;
    void SetExportFolder(const std::string& path);

    // [DEBUG] devparam of Debug.ini, read every time.
    int GetDebugDevParam() const;

    // Speeds are signed 16-bit values in 0.1 km/h. "mp/h" when SPEEDUNIT is
    // 1, else "km/h"; miles are the full value / 10 / 1.6093.
    std::string GetSpeedUnitText() const;
    std::string FormatSpeed(int16_t speed) const;
    std::string FormatSpeedValue(int16_t speed) const;

    // Position correction for the map kind (GPSFIX, MAPTYPE) through the
    // map viewer's coordinate conversion hook; 1.
    int FixLngLat(double longitude, double latitude, double* outLongitude, double* outLatitude) const;
    int FixLngLatText(const std::string& longitude, const std::string& latitude, std::string* outLongitude,
                      std::string* outLatitude) const;

    // ---- Language texts (CClientLanguage.h) ----------------------------------------

    std::string GetLanguageFolder() { return m_texts.GetLanguageFolder(); }
    std::string ReadLanguageName() const { return m_texts.ReadLanguageName(); }
    std::string GetLanguageName() const { return m_texts.GetLanguageName(); }
    void FillLanguageList(std::vector<std::string>* displayNames, int* selected)
    {
        m_texts.FillLanguageList(displayNames, selected);
    }
    std::string GetLanguageNameAt(int index) const { return m_texts.GetLanguageNameAt(index); }
    void SaveLanguageName(const std::string& name) { m_texts.SaveLanguageName(name); }
    // Loads the language and hands it to the texts by id (GetLangText).
    void LoadLanguage(const std::string& folder = {});
    void ReleaseLanguage() { m_texts.Release(); }
    std::string GetLangText(int id) const { return m_texts.GetText(id); }
    std::string ReadTitleText(const char* key) const { return m_texts.ReadTitleText(key); }

    // ---- Skin (CClientSkin.h) ---------------------------------------------------------

    static void GetSkinFiles(int theme, int style, std::string* folder, std::string* file)
    {
        CClientSkin::GetSkinFiles(theme, style, folder, file);
    }
    // The skin itself, for what acts on it (the main window's theme commands).
    CClientSkin& Skin() { return m_skin; }
    void ApplyStartupSkin(const CUIConfig& config) { m_skin.ApplyStartupSkin(config); }
    void SetTheme(int theme, int style) { m_skin.SetTheme(theme, style); }
    void SetStyle(int style, bool noApply) { m_skin.SetStyle(style, noApply); }
    int GetTheme() const { return m_skin.GetTheme(); }
    int GetStyle() const { return m_skin.GetStyle(); }
    bool IsSkinLoaded() const { return m_skin.IsSkinLoaded(); }
    bool IsRestartRequested() const { return m_skin.IsRestartRequested(); }
    // The settings sheet's restart: the program starts again at exit.
    void RequestRestart() { m_skin.RequestRestart(); }
    // The window kit's side of the skin (not owned; null: no skin is
    // loaded and no main window is told or closed).
    void SetSkinHost(ISkinHost* host) { m_skin.SetSkinHost(host); }
    ISkinHost* GetSkinHost() const { return m_skin.GetSkinHost(); }
    bool RestartIfRequested() { return m_skin.RestartIfRequested(); }

    // ---- Debug log --------------------------------------------------------------------

    // Opens the debug log: folder "Debug/" of the program folder, prefix
    // "ZuqClient", Debug.ini's filesize (512000) and reserveday (0). While it
    // runs, the debugger output (OutputDebugStringA) of the program and of
    // the libraries linked into it goes into it, line by line, at level
    // kDebugOutputLevel; once it stops, nowhere. (Brevant keeps its own.)
    void StartDebugLog();
    void StopDebugLog();
    static constexpr int kDebugOutputLevel = 4;
    // Writes a line of level 1 (errors) ... through the debug log when it runs.
    void WriteDebugLog(int level, const char* text);
    // The debug log's level: [DEBUG] level of Debug.ini, read every call;
    // value is reserved.
    static int OnDebugLevelCB(int value, void* user);

    // ---- Hooks to libraries that come later ------------------------------------------

    // The decoder front end's render mode (DDRAWRGB16, D3D9).
    void SetRenderModeHook(std::function<void(int ddrawRgb16, int d3d9)> hook) { m_renderModeHook = std::move(hook); }
    // The map viewer's coordinate conversion; unset: positions stay as they are.
    void SetConvertLonLatHook(std::function<void(double lng, double lat, double* outLng, double* outLat)> hook)
    {
        m_convertLonLatHook = std::move(hook);
    }

private:
    CINIFile CurrentIni() const { return CINIFile(m_currentIniPath); }
    void WriteCur(const char* section, const char* key, int value) const;
    std::string LangIniOfProgram() const { return m_programFolder + "Lang.ini"; }
    static std::string MakeMediaFolder(const std::string& path, const char* subFolder);

    // Folders and files.
    std::string m_programFolder;
    std::string m_dataFolder;
    std::string m_userFolder;
    std::string m_currentIniPath;
    std::string m_langIniPath;
    CINIFile m_dataIni;  // the data folder's settings file, never moved
    CINIFile m_debugIni; // Debug.ini of the program folder

    // Login parameters.
    std::string m_loginServer;
    uint16_t m_loginPort = 0;
    std::string m_loginCompany;
    std::string m_loginUser;
    std::string m_loginPassword;
    int m_linkAddrType = 0;

    // Settings of the current file, with their defaults.
    int m_dragMainStream = 0;
    int m_dblClkMainStream = 0;
    int m_inputTimeout = 30000;
    int m_alarmCount = 1000;
    int m_vMarkCount = 100;
    int m_ddrawRgb16 = 0;
    int m_d3d9 = 1;
    int m_polling = 300;
    int m_viewMode = 0;
    int m_viewSize = 0;
    int m_cntMode = 0;
    int m_delayMinSec = 4;
    int m_delayMaxSec = 8;
    int m_alarmCloseSec = 1;
    int m_alarmCkClose = 0;
    int m_speedUnit = 0;
    int m_videoAutoCloseNoOperate = 0;
    int m_videoCloseLiveView = 0;
    int m_googleHostCheck = 0;
    int m_devDblClkLiveVideo = 1;
    int m_preVideoCoverTip = 1;
    int m_preVideoCover = 0;
    int m_vehiCount = 3;
    int m_mapType = 0;
    int m_gpsFix = 1;
    int m_devOnlineAddGps = 1;

    // Language and skin, over the folders and files above.
    CClientLanguage m_texts{m_programFolder, m_langIniPath};
    CClientSkin m_skin{m_dataIni, m_programFolder};

    // Debug log.
    std::unique_ptr<CDebugLog> m_debugLog; // also takes the program's debug prints

    std::function<void(int, int)> m_renderModeHook;
    std::function<void(double, double, double*, double*)> m_convertLonLatHook;
};

// The one instance.
extern CZuqClientApp theApp;
