/*
 * Keeps the path of one language file and a cache of its texts by id: Load switches the path,
 * GetText fills the cache one id at a time. Creating and deleting the single object has its own
 * lock, apart from the one that guards path and cache.
 */
#include "maplib/src/CMapLanguage.h"

#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"

#include <cstdio>

namespace {

std::mutex g_instanceLock;
CMapLanguage* g_instance = nullptr;

} // namespace

CMapLanguage* CMapLanguage::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CMapLanguage;
    return g_instance;
}

void CMapLanguage::Release()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

int CMapLanguage::Load(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (path == m_path)
        return 0;
    // Opened only to see that it can be read; nothing is parsed here.
    FILE* file = fopen(path.c_str(), "r");
    if (!file)
        return 0;
    fclose(file);
    m_path = path;
    // These texts come from the previous file; left in place, GetText would go on returning them.
    m_cache.clear();
    return 1;
}

std::string CMapLanguage::GetText(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = m_cache.find(id);
    if (found != m_cache.end())
        return found->second;
    if (m_path.empty())
        return {};
    char text[259] = {};
    GetPrivateProfileStringA("STRING", std::to_string(id).c_str(), "", text, sizeof text, m_path.c_str());
    if (!text[0])
        return {};
    m_cache[id] = text;
    return text;
}

std::string CMapLanguage::CurrentPath()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_path;
}

std::string GetHostFolder()
{
    return GetProgramFolder();
}
