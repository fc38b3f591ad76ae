// The application object's language texts, skin and debug log.
#include "base/AppFolders.h"
#include "base/DebugOutput.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "platform/nuvelo/CDebugLog.h"
#include "platform/verbane/Verbane.h"

#include <QProcess>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kLanguage = "LANGUAGE";
constexpr int kTextBufferChars = 260;
// Language files hold a few thousand texts; the cache keeps at most this many.
constexpr size_t kMaxKeptTexts = 8192;
// The texts read so far, by id, until the language changes (a status line
// of a moving vehicle reads a dozen of them a second). One application.
// Never destroyed: the application object, a global of another file, clears
// it from its destructor at exit, when this file's globals may be gone.
struct LangTextCache {
    std::mutex lock;
    std::unordered_map<int, std::string> texts;
};
LangTextCache& LangTexts()
{
    static LangTextCache* cache = new LangTextCache;
    return *cache;
}
constexpr int kMaxLanguages = 64;

} // namespace

// ---- Language texts -------------------------------------------------------------------

std::string CZuqClientApp::ReadLanguageName() const
{
    // The name becomes a folder name: keep it one path component.
    return CleanPathComponent(CINIFile(m_langIniPath).ReadText(kLanguage, "LANG", "chinese"));
}

std::string CZuqClientApp::GetLanguageFolder()
{
    m_languageName = ReadLanguageName();
    return m_programFolder + "Language/" + m_languageName;
}

void CZuqClientApp::FillLanguageList(std::vector<std::string>* displayNames, int* selected)
{
    if (displayNames)
        displayNames->clear();
    if (selected)
        *selected = -1;
    m_languageNames.clear();
    std::string chosen = CINIFile(m_langIniPath).ReadText(kLanguage, "LANG", "english");
    CINIFile list(LangIniOfProgram());
    int count = std::min(list.ReadInt(kLanguage, "COUNT", 0), kMaxLanguages);
    for (int i = 1; i <= count; ++i) {
        std::string disp = "DISP" + std::to_string(i);
        std::string name = "NAME" + std::to_string(i);
        if (displayNames)
            displayNames->push_back(list.ReadText(kLanguage, disp.c_str()));
        m_languageNames.push_back(list.ReadText(kLanguage, name.c_str()));
        if (selected && *selected < 0 && m_languageNames.back() == chosen)
            *selected = i - 1;
    }
}

std::string CZuqClientApp::GetLanguageNameAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_languageNames.size())
        return {};
    return m_languageNames[static_cast<size_t>(index)];
}

void CZuqClientApp::SaveLanguageName(const std::string& name)
{
    CINIFile(m_langIniPath).WriteString(kLanguage, "LANG", name);
}

void CZuqClientApp::LoadLanguage(const std::string& folder)
{
    if (!m_language) {
        Language_API_Initialize(0);
        Language_API_CreateInterface(&m_language, 1);
    }
    std::string path = folder.empty() ? GetLanguageFolder() : folder;
    LangTextCache& cache = LangTexts();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.texts.clear();
    if (m_language)
        m_language->LoadLanguage(path.c_str());
}

void CZuqClientApp::ReleaseLanguage()
{
    if (!m_language)
        return;
    LangTextCache& cache = LangTexts();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.texts.clear();
    m_language->Release();
    m_language = nullptr;
    Language_API_Uninitialize();
}

std::string CZuqClientApp::GetLangText(int id) const
{
    LangTextCache& cache = LangTexts();
    std::lock_guard<std::mutex> lock(cache.lock);
    if (!m_language)
        return {};
    const auto known = cache.texts.find(id);
    if (known != cache.texts.end())
        return known->second;
    // Room for 259 wide characters of up to four UTF-8 bytes each.
    std::vector<char> buffer(kTextBufferChars * 4, 0);
    int size = static_cast<int>(buffer.size());
    m_language->GetText(id, buffer.data(), &size);
    std::string text = CutToWideChars(buffer.data(), kTextBufferChars - 1);
    if (cache.texts.size() < kMaxKeptTexts)
        cache.texts.emplace(id, text);
    return text;
}

std::string CZuqClientApp::ReadTitleText(const char* key) const
{
    const char* file = m_languageName == "chinese"   ? "ZuqTitle_Chinese.ini"
                       : m_languageName == "english" ? "ZuqTitle_English.ini"
                                                     : nullptr;
    if (!file || !key)
        return {};
    return CINIFile(m_programFolder + file).ReadText("TITLE", key);
}

// ---- Skin -------------------------------------------------------------------------------

void CZuqClientApp::GetSkinFiles(int theme, int style, std::string* folder, std::string* file)
{
    static const char* const kTheme2[] = {"NormalBlack.ini", "NormalBlue.ini", "NormalSilver.ini"};
    static const char* const kTheme3[] = {"NormalBlack.ini", "NormalSilver.ini", "NormalAqua.ini"};
    std::string f;
    std::string name;
    bool known = style >= 1 && style <= 3;
    switch (theme) {
    case 1:
        f = "Theme/1";
        name = "NormalBlue.ini";
        break;
    case 2:
        f = "Theme/2";
        name = known ? kTheme2[style - 1] : "NormalBlack2.ini";
        break;
    case 3:
        f = "Theme/3";
        name = known ? kTheme3[style - 1] : "NormalBlue.ini";
        break;
    default:
        break;
    }
    if (folder)
        *folder = f;
    if (file)
        *file = name;
}

void CZuqClientApp::ApplyStartupSkin()
{
    int theme = theUIConfig.UI_DEFAULT_THEME;
    int style = theUIConfig.UI_DEFAULT_STYLE;
    if (theUIConfig.UI_SHOWTHEMESTYLE_CHANGE != 0) {
        theme = m_dataIni.ReadInt("CONFIG", "UI_THEME", theme);
        style = m_dataIni.ReadInt("CONFIG", "UI_STYLE", style);
    }
    m_style = style;
    SetTheme(theme, style);
}

void CZuqClientApp::SetTheme(int theme, int style)
{
    m_theme = theme;
    m_dataIni.WriteInt("CONFIG", "UI_THEME", theme);
    std::string folder;
    std::string file;
    GetSkinFiles(theme, style, &folder, &file);
    if (m_skinHost)
        m_skinHost->TellMainWindow(theme);
    if (m_skinLoaded) {
        // A loaded skin is never changed in place: the session ends and the
        // program starts again with the new skin.
        m_restart = true;
        if (m_skinHost)
            m_skinHost->CloseMainWindow();
        return;
    }
    m_skinLoaded = true;
    if (!folder.empty() && m_skinHost)
        m_skinHost->LoadSkin(m_programFolder + folder, file);
}

void CZuqClientApp::SetStyle(int style, bool noApply)
{
    m_style = style;
    m_dataIni.WriteInt("CONFIG", "UI_STYLE", style);
    if (!noApply)
        SetTheme(m_theme, style);
}

bool CZuqClientApp::RestartIfRequested()
{
    if (!m_restart)
        return false;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return false;
    return QProcess::startDetached(QString::fromLocal8Bit(path, static_cast<int>(n)), {});
}

// ---- Debug log ------------------------------------------------------------------------

namespace {
int DebugLevelOf(const CINIFile& debugIni)
{
    return debugIni.ReadInt("DEBUG", "level", 0);
}
} // namespace

void CZuqClientApp::StartDebugLog()
{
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
    m_debugLog = std::move(log);
}

void CZuqClientApp::StopDebugLog()
{
    if (!m_debugLog)
        return;
    m_debugLog.reset();
    // Without a log the debugger output has no reader, as without a debugger.
    SetDebugOutputSink([](std::string_view) {});
}

void CZuqClientApp::WriteDebugLog(int level, const char* text)
{
    if (m_debugLog && text)
        m_debugLog->Print(level, text);
}

int CZuqClientApp::OnDebugLevelCB(int, void* user)
{
    auto* app = static_cast<CZuqClientApp*>(user);
    return app ? DebugLevelOf(app->m_debugIni) : 0;
}
