/*
 * Keeps a user name and password per device id, in a map and in a file below the per-login folder.
 * Load clears the map, sets the path and reads the file; it has to run before Set can succeed,
 * because Save returns false while the path is empty. Set changes the map first and then rewrites
 * the whole file, so a failed save still leaves the new login in memory for Get.
 */
#include "CDevUserInfo.h"

#include "CodePage.h"
#include "CommonHelpers.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <new>
#include <unistd.h>

namespace {

CDevUserInfo* g_instance = nullptr;

// A stored field as UTF-8, cut to maxBytes legacy bytes on a character
// boundary.
std::string ReadField(const char (&field)[8], size_t maxBytes)
{
    return AnsiToUtf8(Utf8ToAnsi(AnsiFieldToUtf8(field, sizeof field), maxBytes));
}

} // namespace

CDevUserInfo* CDevUserInfo::GetInstance()
{
    if (!g_instance)
        g_instance = new (std::nothrow) CDevUserInfo();
    return g_instance;
}

void CDevUserInfo::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void CDevUserInfo::Load(const std::string& perLoginFolder)
{
    m_records.clear();
    m_path = perLoginFolder;
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
    m_path += "DevUserInfo/DevUserInfo";
    FILE* file = fopen(m_path.c_str(), "rb");
    if (!file)
        return;
    Record record;
    while (fread(&record, 1, sizeof record, file) == sizeof record) {
        // The fields are fixed width; terminate them in memory whatever the
        // file held.
        record.user[7] = 0;
        record.password[7] = 0;
        // emplace keeps the first record when the file holds a device id twice.
        m_records.emplace(record.deviceId, record);
    }
    fclose(file);
}

int CDevUserInfo::Get(int deviceId, std::string* user, std::string* password) const
{
    auto it = m_records.find(deviceId);
    if (it == m_records.end())
        return 0;
    *user = ReadField(it->second.user, 6);
    *password = ReadField(it->second.password, 6);
    return 1;
}

bool CDevUserInfo::Set(int deviceId, const std::string& user, const std::string& password)
{
    Record record{};
    record.deviceId = deviceId;
    SetAnsiField(record.user, user);
    SetAnsiField(record.password, password);
    m_records[deviceId] = record;
    return Save();
}

bool CDevUserInfo::Save() const
{
    if (m_path.empty())
        return false;
    CreatePathFolders(m_path.c_str());
    std::string temp = m_path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode passed to open counts only for a newly created file, so a leftover temporary file
    // gets its mode here.
    bool ok = fchmod(fd, 0600) == 0;
    for (auto& [id, record] : m_records) {
        if (!ok)
            break;
        ok = write(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record);
    }
    // fsync and close stand before "&& ok" so that both run after a failed write too; the rename
    // happens only when every step succeeded.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), m_path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
