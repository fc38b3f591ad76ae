#include "client/core/CClientLanguage.h"

#include "base/AppFolders.h"
#include "client/core/CINIFile.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangTexts.h"
#include "platform/verbane/Verbane.h"

#include <algorithm>
#include <mutex>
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
// it through its language's destructor at exit, when this file's globals may
// be gone.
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

CClientLanguage::CClientLanguage(const std::string& programFolder, const std::string& langIniPath)
    : m_programFolder(programFolder), m_langIniPath(langIniPath)
{
}

CClientLanguage::~CClientLanguage()
{
    ForgetLangTexts(this);
    Release();
}

std::string CClientLanguage::ReadLanguageName() const
{
    // The name becomes a folder name: keep it one path component.
    return CleanPathComponent(CINIFile(m_langIniPath).ReadText(kLanguage, "LANG", "chinese"));
}

std::string CClientLanguage::GetLanguageFolder()
{
    m_languageName = ReadLanguageName();
    return m_programFolder + "Language/" + m_languageName;
}

void CClientLanguage::FillLanguageList(std::vector<std::string>* displayNames, int* selected)
{
    if (displayNames)
        displayNames->clear();
    if (selected)
        *selected = -1;
    m_languageNames.clear();
    std::string chosen = CINIFile(m_langIniPath).ReadText(kLanguage, "LANG", "english");
    CINIFile list(m_programFolder + "Lang.ini");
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

std::string CClientLanguage::GetLanguageNameAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_languageNames.size())
        return {};
    return m_languageNames[static_cast<size_t>(index)];
}

void CClientLanguage::SaveLanguageName(const std::string& name)
{
    CINIFile(m_langIniPath).WriteString(kLanguage, "LANG", name);
}

void CClientLanguage::Load(const std::string& folder)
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

void CClientLanguage::Release()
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

std::string CClientLanguage::GetText(int id) const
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

std::string CClientLanguage::ReadTitleText(const char* key) const
{
    const char* file = m_languageName == "chinese"   ? "ZuqTitle_Chinese.ini"
                       : m_languageName == "english" ? "ZuqTitle_English.ini"
                                                     : nullptr;
    if (!file || !key)
        return {};
    return CINIFile(m_programFolder + file).ReadText("TITLE", key);
}
