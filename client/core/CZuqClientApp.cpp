/*
 * Keeps the client's folders, its settings in INI files, the login dialog's memory, the map and
 * speed formatting and the debug log. The constructor sets the program folder, where the templates
 * lie; InitDataFolder then picks the data folder, and EnterUserDataFolder needs that folder to
 * move the current settings file into one login's own folder. From then on two files are in use:
 * m_dataIni stays with the data folder, while settings written through CurrentIni belong to the
 * login. ReadSettings copies the current file into members, and the setters change a member and
 * its key together.
 */
#include "client/core/CZuqClientApp.h"

#include "base/AppFolders.h"
#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "base/DebugOutput.h"
#include "base/LocalPath.h"
#include "client/core/Base64.h"
#include "client/core/CUIConfig.h"
#include "client/core/ClientHelpers.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangTexts.h"
#include "client/core/LoginFolderCarryOver.h"
#include "common/CommonHelpers.h"
#include "platform/nuvelo/CDebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

// Constructed before main runs, so its constructor only works out the program folder; the data
// folder, the language and the log wait for explicit calls.
CZuqClientApp theApp;

namespace {

constexpr const char* kConfig = "CONFIG";
// A folder setting is read whole: a path the file system holds (4,095
// bytes) has no more characters than that.
constexpr int kFolderChars = static_cast<int>(kMaxLocalPathBytes) + 1;
constexpr const char* kMap = "MAP";
constexpr const char* kLayout = "CLIENT_LAYOUT";
constexpr const char* kSettingsFile = "ZuqClient.ini";
constexpr const char* kSettingsTemplate = "ZUQClient.ini.default";
constexpr int kDefaultPort = 8500;
// The list occupies the keys DirSvr0 to DirSvr9; FillServerList and SaveServerList both count with
// this constant.
constexpr int kServerListSize = 10;
// 192 bytes become exactly 256 Base64 characters (192 / 3 * 4) without padding, and decoded they
// fit well inside the 260-byte buffer of UnscramblePassword.
constexpr size_t kMaxPasswordAnsiBytes = 192;
constexpr size_t kPasswordBufferBytes = 260;

// stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
// examined for whatever reason reads as "no file".
bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder stays empty: adding a slash would turn "not set" into the root folder. "/a"
// becomes "/a/", and "/a/" is returned as it is.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// A template file's bytes; templates are small settings files, and one past
// 16 MiB is not read.
bool ReadTemplate(const std::string& source, std::string* out)
{
    constexpr size_t kMaxTemplateBytes = 16u << 20;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buf[8192];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof(buf));
        // Zero is the end of the file and a success; a negative count is a read error, after which
        // the bytes gathered so far are a fragment that the caller must not write.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out->append(buf, static_cast<size_t>(n));
        // Tested after the append, so the text in memory exceeds the limit by at most one buffer
        // of 8,192 bytes before reading stops.
        if (out->size() > kMaxTemplateBytes) {
            ok = false;
            break;
        }
    }
    close(in);
    return ok;
}

// Copies a template to dest when dest does not exist; an existing file is
// never replaced, not even by a race with another instance.
void CopyTemplateIfMissing(const std::string& source, const std::string& dest)
{
    // This test only spares reading the template in the usual case. Another instance can still
    // create dest between here and the write, and createOnly is what settles that race.
    if (IsFile(dest) || !IsFile(source))
        return;
    std::string bytes;
    if (!ReadTemplate(source, &bytes))
        return;
    AtomicWriteOptions options;
    options.createOnly = true;
    WriteFileAtomically(dest, bytes, options);
}

// Compares byte by byte. The size test comes first because std::equal reads as many bytes of b as
// a has, and the casts are needed because tolower is undefined for a negative char.
bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

std::string FormatDouble(const char* format, double value)
{
    return FormatText(format, value);
}

} // namespace

// ---- Stored password ---------------------------------------------------------------

std::string ScramblePassword(const std::string& password)
{
    // The cut to 192 counts bytes of the ANSI form, not of the UTF-8 text, so the conversion has
    // to come before the scrambling.
    std::string bytes = Utf8ToAnsi(password, kMaxPasswordAnsiBytes);
    // The key repeats every ten bytes, so bytes 0, 10 and 20 meet the same key byte. XOR with the
    // same byte undoes itself, which is why UnscramblePassword runs the same loop; a change to the
    // key or the period makes stored passwords unreadable.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ kScrambleKey[i % 10]);
    // XOR can yield any byte, a zero or a line break included, which an INI value could not carry;
    // Base64 turns the result into plain text.
    return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Undoes ScramblePassword in reverse order: Base64, XOR, then ANSI to UTF-8. The result is read as
// a C string, so it ends at the first zero byte.
std::string UnscramblePassword(const std::string& stored)
{
    uint8_t buffer[kPasswordBufferBytes] = {};
    // One byte stays zero, so the text always ends inside the buffer.
    int n = Base64Decode(Utf8ToAnsi(stored), buffer, sizeof(buffer) - 1);
    // Nothing decoded gives an empty password, the same answer as for a password never stored.
    if (n <= 0)
        return {};
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<uint8_t>(buffer[i] ^ kScrambleKey[i % 10]);
    return AnsiToUtf8(reinterpret_cast<const char*>(buffer));
}

// ---- Folders and files -----------------------------------------------------------

CZuqClientApp::CZuqClientApp()
{
    SetProgramFolder(::GetProgramFolder());
}

CZuqClientApp::~CZuqClientApp()
{
    StopDebugLog();
    ReleaseLanguage();
}

// SetLangTexts receives the address of a member, so the texts live exactly as long as this object;
// the destructor calls ReleaseLanguage for that reason.
void CZuqClientApp::LoadLanguage(const std::string& folder)
{
    m_texts.Load(folder);
    SetLangTexts(&m_texts);
}

// Debug.ini follows the program folder, so both change together here. Paths already derived from
// the old folder, such as the folder of a running log, are not moved.
void CZuqClientApp::SetProgramFolder(const std::string& folder)
{
    m_programFolder = WithSlash(folder);
    m_debugIni.SetFile(m_programFolder + "Debug.ini");
}

// Success is judged by looking at the folder afterwards, not by the creating call, so a folder
// that another process made in the meantime counts as well.
bool CZuqClientApp::CreateFolder(const std::string& path)
{
    if (IsFolder(path))
        return true;
    CreatePathFolders(WithSlash(path).c_str());
    return IsFolder(path);
}

bool CZuqClientApp::InitDataFolder()
{
    m_dataFolder = GetDataFolder();
    // Back to the state before a login: until EnterUserDataFolder succeeds there is no user
    // folder, and the current file is the data folder's.
    m_userFolder.clear();
    bool made = CreateFolder(m_dataFolder);
    if (made) {
        InitClientIni(m_dataFolder);
        InitLangIni(m_dataFolder);
    } else {
        // The paths are set even when the folder could not be made, so later reads and writes
        // still name a definite file. The names are joined without a slash here and in
        // EnterUserDataFolder, so GetDataFolder has to return a path that ends in one.
        m_currentIniPath = m_dataFolder + kSettingsFile;
        m_langIniPath = m_dataFolder + "Lang.ini";
    }
    // Bound here to the data folder's file and left alone by a login, which changes
    // m_currentIniPath only. What the login dialog must know before anyone has logged in is
    // therefore kept through m_dataIni.
    m_dataIni.SetFile(m_currentIniPath);
    return made;
}

// Runs for the data folder and again for each login's folder, so a new login starts from the
// program's template and not from a copy of the data folder's settings.
void CZuqClientApp::InitClientIni(const std::string& folder)
{
    m_currentIniPath = WithSlash(folder) + kSettingsFile;
    CopyTemplateIfMissing(m_programFolder + kSettingsTemplate, m_currentIniPath);
}

void CZuqClientApp::InitLangIni(const std::string& folder)
{
    m_langIniPath = WithSlash(folder) + "Lang.ini";
    CopyTemplateIfMissing(LangIniOfProgram(), m_langIniPath);
}

bool CZuqClientApp::EnterUserDataFolder(const std::string& user, const std::string& server)
{
    // User and server together name the folder, so one user name on two servers has two sets of
    // settings: "bob" on "srv" gives "bob_srv". Only the cleaned form is used as a path, since
    // either text may hold characters a file name cannot.
    const std::string login = user + "_" + server;
    std::string folder = m_dataFolder + CleanPathComponent(login) + "/";
    CarryOverUntaggedFolder(m_dataFolder, login);
    // Leaving before the members change keeps the current settings file where it was, so a failed
    // call does not leave the object half switched.
    if (!CreateFolder(folder))
        return false;
    m_userFolder = folder;
    InitClientIni(folder);
    return true;
}

// Held in memory for the session only; SetLoginName and SetStoredPassword are what write to a
// file.
void CZuqClientApp::SetLoginParams(const std::string& server, uint16_t port, const std::string& company,
                                   const std::string& user, const std::string& password)
{
    m_loginServer = server;
    m_loginPort = port;
    m_loginCompany = company;
    m_loginUser = user;
    m_loginPassword = password;
}

void CZuqClientApp::WriteCur(const char* section, const char* key, int value) const
{
    CurrentIni().WriteInt(section, key, value);
}

// ---- Login dialog's memory -----------------------------------------------------

std::string CZuqClientApp::GetLastServer() const
{
    return m_dataIni.ReadText(kConfig, "DirSvr");
}

// Goes to the data folder's file, because the last server has to be readable before a login has
// chosen a user folder.
void CZuqClientApp::SetLastServer(const std::string& server)
{
    m_dataIni.WriteString(kConfig, "DirSvr", server);
}

// Each output may be null and is then skipped, but selected can become other than -1 only when
// servers is given too. Keys that differ only in case collapse into the first one. With "Alpha",
// "ALPHA" and "beta" stored and "ALPHA" as lastServer, the list is "Alpha", "beta" and selected is
// 0, since the duplicate maps to the entry already there.
void CZuqClientApp::FillServerList(std::vector<std::string>* servers, int* selected, int* port,
                                   const std::string& lastServer) const
{
    if (selected)
        *selected = -1;
    if (servers) {
        servers->clear();
        // Read from the data folder's file, where SaveServerList writes the
        // list: after a login the current file holds none, and reading it
        // there would show an empty list that the next save writes back.
        for (int n = 0; n < kServerListSize; ++n) {
            std::string key = "DirSvr" + std::to_string(n);
            std::string server = m_dataIni.ReadText(kConfig, key.c_str());
            if (server.empty())
                continue;
            auto same = [&server](const std::string& s) { return SameTextIgnoringCase(s, server); };
            auto it = std::find_if(servers->begin(), servers->end(), same);
            // Taken before push_back, which may invalidate the iterator. For a new server it
            // equals the old size, the very position push_back is about to fill.
            int index = static_cast<int>(it - servers->begin());
            if (it == servers->end())
                servers->push_back(server);
            if (selected && *selected < 0 && server == lastServer)
                *selected = index;
        }
    }
    if (port)
        *port = CurrentIni().ReadInt(kConfig, "DirPort", kDefaultPort);
}

void CZuqClientApp::SaveServerList(const std::vector<std::string>& servers, uint16_t port)
{
    // Servers past the tenth are dropped: of twelve, the first ten are written. The explicit
    // size_t is needed because the constant is an int.
    size_t count = std::min<size_t>(servers.size(), kServerListSize);
    for (size_t n = 0; n < count; ++n) {
        std::string key = "DirSvr" + std::to_string(n);
        m_dataIni.WriteString(kConfig, key.c_str(), servers[n]);
    }
    WriteCur(kConfig, "DirPort", port);
}

// The spelling of this key, like that of the other keys in this class, is part of the files
// already on disk: changing it would make stored values read as unset.
std::string CZuqClientApp::GetLoginName() const
{
    return CurrentIni().ReadText(kConfig, "ZUQ_LONGINNAME");
}

void CZuqClientApp::SetLoginName(const std::string& name)
{
    CurrentIni().WriteString(kConfig, "ZUQ_LONGINNAME", name);
}

std::string CZuqClientApp::GetStoredPassword() const
{
    return UnscramblePassword(m_dataIni.ReadText(kConfig, "ZUQ_LONGINPASSWORD"));
}

void CZuqClientApp::SetStoredPassword(const std::string& password)
{
    m_dataIni.WriteString(kConfig, "ZUQ_LONGINPASSWORD", ScramblePassword(password));
}

// Kept beside the password in the data folder's file, so flag and password stay together when a
// login moves the current file.
int CZuqClientApp::GetRememberPassword() const
{
    return m_dataIni.ReadInt(kConfig, "RememberPassword", 0);
}

void CZuqClientApp::SetRememberPassword(int value)
{
    m_dataIni.WriteInt(kConfig, "RememberPassword", value);
}

int CZuqClientApp::GetAutoLogin() const
{
    return m_dataIni.ReadInt(kConfig, "AutoLogin", 0);
}

void CZuqClientApp::SetAutoLogin(int value)
{
    m_dataIni.WriteInt(kConfig, "AutoLogin", value);
}

int CZuqClientApp::GetLinkAddrType()
{
    // Only the low byte counts, on reading as on writing: 256 becomes 0 and -1 becomes 255. The
    // member is refreshed from the file on each call, so this getter is not const.
    m_linkAddrType = CurrentIni().ReadInt(kConfig, "LinkAddrType", 0) & 0xFF;
    return m_linkAddrType;
}

void CZuqClientApp::SetLinkAddrType(int type)
{
    m_linkAddrType = type & 0xFF;
    WriteCur(kConfig, "LinkAddrType", m_linkAddrType);
}

// ---- Settings of the current file ------------------------------------------------

void CZuqClientApp::ReadSettings(const CUIConfig& config)
{
    // Fills the members from whichever file is current now. EnterUserDataFolder does not do this
    // itself, so it has to be called again after a login for the user's own values to take effect;
    // config supplies the defaults of the deployment.
    ReadMapSettings(config);
    ReadViewSettings(config);
    ReadStreamSettings();
    ReadLimits(config);
    ReadCoverSettings();
}

void CZuqClientApp::ReadMapSettings(const CUIConfig& config)
{
    CINIFile ini = CurrentIni();
    m_vehiCount = ini.ReadInt(kMap, "VEHICOUNT", 3);
    m_mapType = ini.ReadInt(kMap, "MAPTYPE", config.UI_InitMapType);
    m_gpsFix = ini.ReadInt(kMap, "GPSFIX", 1);
    // -100 marks a value never set: the deployment's default applies.
    m_devOnlineAddGps = ini.ReadInt(kMap, "DEVONLINEADDGPS", -100);
    if (m_devOnlineAddGps == -100)
        m_devOnlineAddGps = config.device_online_auto_display;
}

void CZuqClientApp::ReadViewSettings(const CUIConfig& config)
{
    CINIFile ini = CurrentIni();
    // An out-of-range value is replaced by a default, not moved to the nearest limit: a stored 7
    // here gives 0, not 1.
    m_viewMode = ini.ReadInt(kConfig, "VIEWMODE", 0);
    if (m_viewMode < 0 || m_viewMode > 1)
        m_viewMode = 0;
    m_viewSize = ini.ReadInt(kConfig, "VIEWSIZE", 0);
    if (m_viewSize < 0 || m_viewSize > 2)
        m_viewSize = 0;
    m_cntMode = ini.ReadInt(kConfig, "CNTMODE", 0);
    if (m_cntMode < 0 || m_cntMode > 1)
        m_cntMode = 0;
    m_delayMinSec = ini.ReadInt(kConfig, "DELAYMINSEC", 4);
    m_delayMaxSec = ini.ReadInt(kConfig, "DELAYMAXSEC", 8);
    // Each bound has its own range and its own fallback: a stored minimum of 0 becomes 2, a stored
    // maximum of 25 becomes 20. The defaults 4 and 8 apply only when the keys are missing.
    if (m_delayMinSec < 2 || m_delayMinSec > 19)
        m_delayMinSec = 2;
    if (m_delayMaxSec < 3 || m_delayMaxSec > 20)
        m_delayMaxSec = 20;
    // The close-time dialog stores 5 ... 1800; older files may hold 1 ... 4,
    // which still read as they stand.
    m_alarmCloseSec = ini.ReadInt(kConfig, "ALARMCOLSESEC", 1);
    if (m_alarmCloseSec < 1 || m_alarmCloseSec > 1800)
        m_alarmCloseSec = 1;
    m_alarmCkClose = ini.ReadInt(kConfig, "ALARMCKCLOSE", 0);
    m_speedUnit = ini.ReadInt(kConfig, "SPEEDUNIT", 0);
    m_videoAutoCloseNoOperate =
        ini.ReadInt(kConfig, "VIDEO_AUTO_COLSE_NOOPERATE", config.UI_SysSetCloseVideo_Time_NoOprate);
    m_videoCloseLiveView = ini.ReadInt(kConfig, "VIDEO_COLSE_LIVEVIEW", config.UI_SysSet_CloseVideo_Time_OpenVideo);
    m_googleHostCheck = ini.ReadInt(kConfig, "GOOGLE_HOST_CHECK", 0);
    m_devDblClkLiveVideo = ini.ReadInt(kConfig, "DEVDBCLKLIVEVIDEO", 1);
}

void CZuqClientApp::ReadStreamSettings()
{
    CINIFile ini = CurrentIni();
    m_dragMainStream = ini.ReadInt(kConfig, "DRAGMAINSTREAM", 0);
    m_dblClkMainStream = ini.ReadInt(kConfig, "DBCLKMAINSTREAM", 0);
}

void CZuqClientApp::WriteStreamSettings()
{
    // Writes both keys from the members, whichever one changed. ReadStreamSettings therefore has
    // to run before either setter, or the other key is overwritten with a value that never came
    // from the file.
    WriteCur(kConfig, "DRAGMAINSTREAM", m_dragMainStream);
    WriteCur(kConfig, "DBCLKMAINSTREAM", m_dblClkMainStream);
}

void CZuqClientApp::SetDragMainStream(int value)
{
    m_dragMainStream = value;
    WriteStreamSettings();
}

void CZuqClientApp::SetDblClkMainStream(int value)
{
    m_dblClkMainStream = value;
    WriteStreamSettings();
}

void CZuqClientApp::ReadLimits(const CUIConfig& config)
{
    CINIFile ini = CurrentIni();
    m_inputTimeout = ini.ReadInt(kConfig, "InputTimeout", 30000);
    // 10001 ... 1799999, compared without sign so a negative value is out.
    if (static_cast<uint32_t>(m_inputTimeout) - 10001u > 1799999u - 10001u)
        m_inputTimeout = 30000;
    m_alarmCount = ini.ReadInt(kConfig, "ALARMCOUNT", 1000);
    // Outside the range the default is used, not the nearer limit: 2500 gives 1000, not 2000.
    if (m_alarmCount < 1000 || m_alarmCount > 2000)
        m_alarmCount = 1000;
    m_vMarkCount = ini.ReadInt(kConfig, "VMARKCOUNT", 100);
    if (m_vMarkCount < 2 || m_vMarkCount > 1024)
        m_vMarkCount = 100;
    m_ddrawRgb16 = ini.ReadInt(kConfig, "DDRAWRGB16", 0);
    m_d3d9 = ini.ReadInt(kConfig, "D3D9", 1);
    int pollingDefault = config.UI_DefaultLunXunSecond;
    m_polling = ini.ReadInt(kConfig, "POLLING", pollingDefault);
    // The fallback is the deployment's figure, used as configured, both for a missing key and for
    // a value outside 20 ... 3600.
    if (m_polling < 20 || m_polling > 3600)
        m_polling = pollingDefault;
}

void CZuqClientApp::ReadCoverSettings()
{
    CINIFile ini = CurrentIni();
    m_preVideoCoverTip = ini.ReadInt(kConfig, "PREVIDEOCOVERTIP", 1);
    m_preVideoCover = ini.ReadInt(kConfig, "PREVIDEOCOVER", 0);
}

void CZuqClientApp::WriteCoverSettings()
{
    WriteCur(kConfig, "PREVIDEOCOVERTIP", m_preVideoCoverTip);
    WriteCur(kConfig, "PREVIDEOCOVER", m_preVideoCover);
}

void CZuqClientApp::SetPreVideoCover(int tip, int cover)
{
    // Both members are set before the write, because WriteCoverSettings takes its values from
    // them; the two setters below write their own key only.
    m_preVideoCoverTip = tip;
    m_preVideoCover = cover;
    WriteCoverSettings();
}

void CZuqClientApp::SetPreVideoCoverTip(int tip)
{
    m_preVideoCoverTip = tip;
    WriteCur(kConfig, "PREVIDEOCOVERTIP", tip);
}

void CZuqClientApp::SetPreVideoCoverFlag(int cover)
{
    m_preVideoCover = cover;
    WriteCur(kConfig, "PREVIDEOCOVER", cover);
}

// The value is stored as given; the range is applied by ReadLimits. Callers should pass 1000 ...
// 2000, because anything else reads back as 1000 the next time. SetVMarkCount and SetPolling rely
// on ReadLimits in the same way.
void CZuqClientApp::SetAlarmCount(int value)
{
    m_alarmCount = value;
    WriteCur(kConfig, "ALARMCOUNT", value);
}

void CZuqClientApp::SetVMarkCount(int value)
{
    m_vMarkCount = value;
    WriteCur(kConfig, "VMARKCOUNT", value);
}

void CZuqClientApp::SetPolling(int value)
{
    m_polling = value;
    WriteCur(kConfig, "POLLING", value);
}

void CZuqClientApp::SetDDrawRGB16(int value)
{
    // The hook runs only on a real change and before the member is updated: it gets the new value
    // as an argument, while GetDDrawRGB16-style readers of the member would still see the old one.
    // The key is written even when nothing changed.
    if (value != m_ddrawRgb16 && m_renderModeHook)
        m_renderModeHook(value, m_d3d9);
    m_ddrawRgb16 = value;
    WriteCur(kConfig, "DDRAWRGB16", value);
}

void CZuqClientApp::SetD3D9(int value)
{
    // The hook's arguments keep their order whichever setter calls it: the DDRAWRGB16 value first,
    // the D3D9 value second.
    if (value != m_d3d9 && m_renderModeHook)
        m_renderModeHook(m_ddrawRgb16, value);
    m_d3d9 = value;
    WriteCur(kConfig, "D3D9", value);
}

// Generates the setters that only store the value and write it to the current file. A setter with
// anything more to do, such as a hook or a second key, is written out by hand above.
#define ZUQ_CUR_SETTER(Name, field, section, key)                                                                      \
    void CZuqClientApp::Name(int value)                                                                                \
    {                                                                                                                  \
        field = value;                                                                                                 \
        WriteCur(section, key, value);                                                                                 \
    }

// Section and key have to match what ReadViewSettings or ReadMapSettings reads, odd spellings
// included; a mismatch compiles but the setting is lost at the next start.
ZUQ_CUR_SETTER(SetViewMode, m_viewMode, kConfig, "VIEWMODE")
ZUQ_CUR_SETTER(SetViewSize, m_viewSize, kConfig, "VIEWSIZE")
ZUQ_CUR_SETTER(SetCntMode, m_cntMode, kConfig, "CNTMODE")
ZUQ_CUR_SETTER(SetDelayMinSec, m_delayMinSec, kConfig, "DELAYMINSEC")
ZUQ_CUR_SETTER(SetDelayMaxSec, m_delayMaxSec, kConfig, "DELAYMAXSEC")
ZUQ_CUR_SETTER(SetAlarmCloseSec, m_alarmCloseSec, kConfig, "ALARMCOLSESEC")
ZUQ_CUR_SETTER(SetAlarmCkClose, m_alarmCkClose, kConfig, "ALARMCKCLOSE")
ZUQ_CUR_SETTER(SetSpeedUnit, m_speedUnit, kConfig, "SPEEDUNIT")
ZUQ_CUR_SETTER(SetVideoAutoCloseNoOperate, m_videoAutoCloseNoOperate, kConfig, "VIDEO_AUTO_COLSE_NOOPERATE")
ZUQ_CUR_SETTER(SetVideoCloseLiveView, m_videoCloseLiveView, kConfig, "VIDEO_COLSE_LIVEVIEW")
ZUQ_CUR_SETTER(SetGoogleHostCheck, m_googleHostCheck, kConfig, "GOOGLE_HOST_CHECK")
ZUQ_CUR_SETTER(SetDevDblClkLiveVideo, m_devDblClkLiveVideo, kConfig, "DEVDBCLKLIVEVIDEO")
ZUQ_CUR_SETTER(SetVehiCount, m_vehiCount, kMap, "VEHICOUNT")
ZUQ_CUR_SETTER(SetMapType, m_mapType, kMap, "MAPTYPE")
ZUQ_CUR_SETTER(SetGpsFix, m_gpsFix, kMap, "GPSFIX")
ZUQ_CUR_SETTER(SetDevOnlineAddGps, m_devOnlineAddGps, kMap, "DEVONLINEADDGPS")

#undef ZUQ_CUR_SETTER

void CZuqClientApp::ReadClientLayout(const CUIConfig& config, int* layout, int* mainMap, int* windowMode,
                                     int* cameraPane) const
{
    CINIFile ini = CurrentIni();
    if (layout)
        *layout = ini.ReadInt(kLayout, "Layout", 0);
    if (mainMap)
        *mainMap = ini.ReadInt(kLayout, "MainMap", 1);
    if (windowMode)
        *windowMode = config.UI_FEFAULT_WND_MODE;
    if (cameraPane)
        *cameraPane = ini.ReadInt(kLayout, "EXPANEPANECAM", 1);
}

void CZuqClientApp::SaveClientLayout(int layout, int mainMap, int windowMode, int cameraPane)
{
    WriteCur(kLayout, "Layout", layout);
    WriteCur(kLayout, "MainMap", mainMap);
    // This VIEWMODE lies in the CLIENT_LAYOUT section and is separate from the VIEWMODE of CONFIG
    // that SetViewMode writes.
    WriteCur(kLayout, "VIEWMODE", windowMode);
    WriteCur(kLayout, "EXPANEPANECAM", cameraPane);
}

void CZuqClientApp::ReadMapConfig(const CUIConfig& config, int* mapType, std::string* pagePath, std::string* longitude,
                                  std::string* latitude, std::string* zoom) const
{
    CINIFile ini = CurrentIni();
    if (mapType)
        *mapType = ini.ReadInt(kMap, "MAPTYPE", config.UI_InitMapType);
    if (pagePath) {
        *pagePath = ini.ReadText(kMap, "ADDR");
        // A configured page counts only while it exists as a file; otherwise the page that comes
        // with the program is used, and the setting itself is left as it was.
        if (pagePath->empty() || !IsFile(*pagePath))
            *pagePath = m_programFolder + "Map/google/gmap.html";
    }
    if (longitude)
        *longitude = ini.ReadText(kMap, "LONGITUDE", "0.0");
    if (latitude)
        *latitude = ini.ReadText(kMap, "LATITUDE", "0.0");
    if (zoom)
        *zoom = ini.ReadText(kMap, "ZOOM", "3");
}

void CZuqClientApp::SaveMapCenter(const std::string& longitude, const std::string& latitude, const std::string& zoom)
{
    double lng = TextToDouble(longitude);
    double lat = TextToDouble(latitude);
    // Has to come before the range steps: fmod of an infinity is not a number, and such a value
    // fails every comparison, so neither the wrap nor the clamp would catch it.
    if (!std::isfinite(lng))
        lng = 0.0;
    if (!std::isfinite(lat))
        lat = 0.0;
    // Into -180 ... 180 by whole turns (a remainder, so a huge value cannot
    // loop for ever).
    if (lng > 180.0 || lng < -180.0) {
        // fmod keeps the sign and leaves a value between -360 and 360, so one more turn at most is
        // needed: 190 becomes -170, -200 becomes 160, 725 becomes 5, and 540 becomes 180, which
        // stays.
        lng = std::fmod(lng, 360.0);
        if (lng > 180.0)
            lng -= 360.0;
        else if (lng < -180.0)
            lng += 360.0;
    }
    // Latitude does not wrap round as longitude does, so it is held at the pole: 95 becomes 90.
    lat = std::clamp(lat, -90.0, 90.0);
    int z = TextToInt(zoom);
    // The same fallback as ReadMapConfig gives for a missing zoom.
    if (z < 0 || z > 22)
        z = 3;
    CINIFile ini = CurrentIni();
    ini.WriteString(kMap, "LONGITUDE", FormatDouble("%.8f", lng));
    ini.WriteString(kMap, "LATITUDE", FormatDouble("%.8f", lat));
    ini.WriteInt(kMap, "ZOOM", z);
}

// Tries the configured folder first, creating it if need be, and falls back when it is empty or
// still no folder afterwards. With HOME set to "/home/op" and "DOWNLOAD" as subFolder the fallback
// is "/home/op/ZUQ_MEDIA/DOWNLOAD/". The result ends in a slash either way, so callers can append
// a file name directly.
std::string CZuqClientApp::MakeMediaFolder(const std::string& configured, const char* subFolder)
{
    std::string path = configured;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty())
        CreatePathFolders(path.c_str());
    if (path.empty() || !IsFolder(path)) {
        const char* home = getenv("HOME");
        // HOME may be missing or empty, as for a process started outside a login session; /tmp
        // takes its place.
        std::string root = WithSlash(home && *home ? home : "/tmp");
        path = root + "ZUQ_MEDIA/" + subFolder + "/";
        CreatePathFolders(path.c_str());
    }
    return WithSlash(path);
}

std::string CZuqClientApp::GetDownloadPath() const
{
    // Asking for the path also creates the folder. When the fallback is used the stored setting is
    // not rewritten, so the configured folder is tried again on the next call.
    return MakeMediaFolder(CurrentIni().ReadText(kConfig, "DOWNPATH", "", kFolderChars), "DOWNLOAD");
}

void CZuqClientApp::SetDownloadPath(const std::string& path)
{
    CurrentIni().WriteString(kConfig, "DOWNPATH", path);
}

std::string CZuqClientApp::GetCapturePath() const
{
    return MakeMediaFolder(CurrentIni().ReadText(kConfig, "IMGPATH", "", kFolderChars), "CAPTURE_IMAGE");
}

void CZuqClientApp::SetCapturePath(const std::string& path)
{
    CurrentIni().WriteString(kConfig, "IMGPATH", path);
}

std::string CZuqClientApp::GetExportFolder() const
{
    // Unlike the download and capture paths this is returned as stored: no folder is created, and
    // the text is empty when none was set.
    return CurrentIni().ReadText(kConfig, "EXPORTPATH", "", kFolderChars);
}

void CZuqClientApp::SetExportFolder(const std::string& path)
{
    CurrentIni().WriteString(kConfig, "EXPORTPATH", path);
}

int CZuqClientApp::GetDebugDevParam() const
{
    return m_debugIni.ReadInt("DEBUG", "devparam", 0);
}

// ---- Speeds and positions --------------------------------------------------------

FormatSettings CurrentFormatSettings()
{
    // A copy of the values at this moment: a later change of the speed unit shows only in a new
    // call. The unit comes from theApp's member, so ReadSettings has to have run for it to reflect
    // the file.
    FormatSettings settings;
    settings.speedUnit = theApp.GetSpeedUnit();
    settings.aacStatus = theUIConfig.UI_DispAAC_Status != 0;
    settings.sdCard1Status = theUIConfig.UI_DispSDCard_1_Status != 0;
    settings.sdCard2Status = theUIConfig.UI_DispSDCard_2_Status != 0;
    settings.hardDisk1Status = theUIConfig.UI_DispHardDisk_1_Status != 0;
    settings.hardDisk2Status = theUIConfig.UI_DispHardDisk_2_Status != 0;
    settings.deviceValueShown = theUIConfig.UI_ShowDeviceTemplate != 0;
    settings.vehicleValueShown = theUIConfig.UI_ShowCarTemplate != 0;
    settings.currentOilShown = theUIConfig.UI_VehiStatusShowCurrentOIL != 0;
    // The configuration holds ten names (UI_StatisticControl_XieHuoName_1
    // to _10) or none.
    for (int kind = 1; kind <= 10; ++kind)
        settings.unloadNames.push_back(theUIConfig.GetXieHuoName(kind));
    return settings;
}

std::string CZuqClientApp::GetSpeedUnitText() const
{
    // Only 1 selects miles; any other stored value shows as km/h, since SPEEDUNIT is not
    // range-checked on reading.
    return m_speedUnit == 1 ? "mp/h" : "km/h";
}

std::string CZuqClientApp::FormatSpeedValue(int16_t speed) const
{
    return FormatSpeedInUnit(speed, m_speedUnit);
}

std::string CZuqClientApp::FormatSpeed(int16_t speed) const
{
    return FormatSpeedValue(speed) + " " + GetSpeedUnitText();
}

// Shifts a position for map types 0, 2 and 4 while GPSFIX is on; otherwise the input goes through
// unchanged. lng and lat start as copies of the input, so without a hook there is no conversion,
// yet type 4 still gets its offset: 114.0, 22.5 becomes 114.0065, 22.506. The result is 1 in every
// case and tells nothing about whether a shift took place.
int CZuqClientApp::FixLngLat(double longitude, double latitude, double* outLongitude, double* outLatitude) const
{
    double lng = longitude;
    double lat = latitude;
    if (m_gpsFix != 0 && (m_mapType == 0 || m_mapType == 2 || m_mapType == 4)) {
        if (m_convertLonLatHook)
            m_convertLonLatHook(longitude, latitude, &lng, &lat);
        if (m_mapType == 4) {
            lng += 0.0065;
            lat += 0.006;
        }
    }
    if (outLongitude)
        *outLongitude = lng;
    if (outLatitude)
        *outLatitude = lat;
    return 1;
}

int CZuqClientApp::FixLngLatText(const std::string& longitude, const std::string& latitude, std::string* outLongitude,
                                 std::string* outLatitude) const
{
    // The exact opposite of the condition in FixLngLat, and the two have to change together.
    // Returning the texts untouched keeps their digits, which a trip through double and six
    // decimals would alter: "22.5" stays "22.5" instead of gaining zeros.
    if (m_gpsFix == 0 || (m_mapType != 0 && m_mapType != 2 && m_mapType != 4)) {
        if (outLongitude)
            *outLongitude = longitude;
        if (outLatitude)
            *outLatitude = latitude;
        return 1;
    }
    double lng = 0;
    double lat = 0;
    FixLngLat(TextToDouble(longitude), TextToDouble(latitude), &lng, &lat);
    if (outLongitude)
        *outLongitude = FormatFixed6(lng);
    if (outLatitude)
        *outLatitude = FormatFixed6(lat);
    return 1;
}

// ---- Debug log ------------------------------------------------------------------------

namespace {
// A free function of the file alone, so the log's level callback can use it without holding a
// pointer to the app; OnDebugLevelCB shares it.
int DebugLevelOf(const CINIFile& debugIni)
{
    return debugIni.ReadInt("DEBUG", "level", 0);
}
} // namespace

void CZuqClientApp::StartDebugLog()
{
    // A second call while a log is running changes nothing; new settings in Debug.ini for the file
    // size or the days to keep need a stop and a start.
    if (m_debugLog)
        return;
    CDebugLog::Settings settings;
    settings.folder = m_programFolder + "Debug/";
    settings.prefix = "ZuqClient";
    settings.maxFileBytes = m_debugIni.ReadInt("DEBUG", "filesize", kDefaultLogFileBytes);
    settings.daysToKeep = m_debugIni.ReadInt("DEBUG", "reserveday", 0);
    // The level is read again from Debug.ini, through a copy of the file's
    // name: a print under way may outlive this object.
    auto log = std::make_unique<CDebugLog>();
    if (!log->Start(settings, [ini = CINIFile(m_debugIni.GetFile())] { return DebugLevelOf(ini); }))
        return;
    // The libraries' debugger output is the log's, at its most detailed
    // level: it never reaches the operator's terminal.
    log->CaptureDebugOutput(kDebugOutputLevel);
    // Taken over only once Start has succeeded. After a failure the member stays empty, so
    // WriteDebugLog drops its text and a later call can try again.
    m_debugLog = std::move(log);
}

void CZuqClientApp::StopDebugLog()
{
    // Without a log the output sink is left as it is; it is replaced only when a log had been
    // started. The destructor can therefore call this unconditionally.
    if (!m_debugLog)
        return;
    m_debugLog.reset();
    // Without a log the debugger output has no reader, as without a debugger.
    SetDebugOutputSink([](std::string_view) {});
}

// Text is dropped without notice when no log is running, so callers need not check first.
void CZuqClientApp::WriteDebugLog(int level, const char* text)
{
    if (m_debugLog && text)
        m_debugLog->Print(level, text);
}

// The user pointer must be the CZuqClientApp itself; null gives level 0. The level is read from
// Debug.ini on each call, so an edit of the file takes effect without a restart.
int CZuqClientApp::OnDebugLevelCB(int, void* user)
{
    auto* app = static_cast<CZuqClientApp*>(user);
    return app ? DebugLevelOf(app->m_debugIni) : 0;
}
