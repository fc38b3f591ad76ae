/*
 * Reads the converter's settings and serves its texts in the chosen language. InitInstance comes
 * first: it sets the paths the other CConvertApp methods build on and names the language file.
 * Texts are then read from that file one at a time, when first asked for, and cached until another
 * file is loaded.
 */
#include "converter/CConvertApp.h"

#include "base/CPrivateProfile.h"
#include "base/CodePage.h"
#include "base/LocalPath.h"
#include "common/CAutoLock.h"
#include "decoder/src/QuillanUtil.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {
CLanguageText* g_texts = nullptr;
// Guards the pointer g_texts only; the object has its own m_lock for path and cache. Release must
// therefore follow the last use of a pointer from GetInstance.
std::mutex g_textsLock;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

CLanguageText* CLanguageText::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_textsLock);
    if (!g_texts)
        g_texts = new CLanguageText;
    return g_texts;
}

void CLanguageText::Release()
{
    std::lock_guard<std::mutex> guard(g_textsLock);
    delete g_texts;
    g_texts = nullptr;
}

bool CLanguageText::Load(const std::string& path)
{
    CAutoLock lock(&m_lock);
    // Loading the same file again keeps the cache. A file that cannot be opened also returns false
    // and leaves the earlier path and texts in use.
    if (path == m_path)
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    m_path = path;
    m_texts.clear();
    return true;
}

QString CLanguageText::GetText(int id)
{
    CAutoLock lock(&m_lock);
    auto it = m_texts.find(id);
    if (it != m_texts.end())
        return it->second;
    if (m_path.empty())
        return QString();
    char key[16];
    std::snprintf(key, sizeof key, "%d", id);
    char value[260] = {};
    GetPrivateProfileStringA("STRING", key, "", value, sizeof value, m_path.c_str());
    const QString text = QString::fromStdString(AnsiToUtf8(value));
    // An empty result is not cached, so a missing id is looked up in the file at each call.
    if (!text.isEmpty())
        m_texts[id] = text;
    return text;
}

void CConvertApp::InitInstance(const std::string& programFolder)
{
    m_programFolder = programFolder;
    m_settingsPath = programFolder + "Dorvik.ini";
    // The output folder is read whole, however long a path the file system
    // holds (4,095 bytes): a cut one would be another folder.
    std::vector<char> value(kMaxLocalPathBytes + 2, '\0');
    GetPrivateProfileStringA("CONFIG", "PATH", "", value.data(), static_cast<DWORD>(value.size()),
                             m_settingsPath.c_str());
    m_outputFolder = value.data();
    // The buffer has room for one byte more than the limit, so an overlong value shows itself here
    // by its length and is dropped instead of being used cut.
    if (m_outputFolder.size() > kMaxLocalPathBytes)
        m_outputFolder.clear();
    // An empty, deleted or non-folder setting falls back to "Output/" beside the program; the
    // stored setting is left as it is.
    if (!IsFolder(m_outputFolder)) {
        m_outputFolder = programFolder + "Output/";
        CreatePath(m_outputFolder.c_str());
    }
    // Without a LANG entry n is 1 and the key below is "FILE1".
    const int n = int(GetPrivateProfileIntA("LANGUAGE", "LANG", 1, m_settingsPath.c_str()));
    char key[32];
    std::snprintf(key, sizeof key, "FILE%d", n);
    char name[260] = {};
    GetPrivateProfileStringA("LANGUAGE", key, "chinese", name, sizeof name, m_settingsPath.c_str());
    m_languageName = name;
    CLanguageText::GetInstance()->Load(programFolder + "Language/Dorvik/" + name);
}

void CConvertApp::SetOutputFolder(const std::string& folder)
{
    // The folder is stored as given: it must already end in "/", since file names are appended to
    // it directly.
    m_outputFolder = folder;
    WritePrivateProfileStringA("CONFIG", "PATH", folder.c_str(), m_settingsPath.c_str());
}

QString CConvertApp::StyleSheet() const
{
    QFile file(QString::fromStdString(m_programFolder + "Styles/Dorvik.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
