/*
 * Keeps a user name and password for each device id in memory, backed by a file of fixed-size
 * records in a per-login folder. Load sets the path and replaces the records, so it must run
 * before Set can save. Set rewrites the whole file, while Get reads memory only.
 */
#include "client/model/CDevUserInfo.h"

#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "common/CSingletonSlot.h"
#include "common/CommonHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

CSingletonSlot<CDevUserInfo> g_instance;

// A stored field as UTF-8, cut to maxBytes legacy bytes on a character
// boundary.
std::string ReadField(const char (&field)[8], size_t maxBytes)
{
    // The limit counts legacy bytes, so the text goes back to that encoding for the cut.
    return AnsiToUtf8(Utf8ToAnsi(AnsiFieldToUtf8(field, sizeof field), maxBytes));
}

} // namespace

CDevUserInfo* CDevUserInfo::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CDevUserInfo(); });
}

void CDevUserInfo::ReleaseInstance()
{
    g_instance.Release();
}

void CDevUserInfo::Load(const std::string& perLoginFolder)
{
    // Cleared before the file is opened, so a missing file leaves no records from an earlier
    // folder.
    m_records.clear();
    m_path = perLoginFolder;
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
    m_path += "DevUserInfo/DevUserInfo";
    FILE* file = fopen(m_path.c_str(), "rb");
    if (!file)
        return;
    Record record;
    // An incomplete record at the end of the file stops the loop and is dropped.
    while (fread(&record, 1, sizeof record, file) == sizeof record) {
        // The fields are fixed width; terminate them in memory whatever the
        // file held.
        record.user[7] = 0;
        record.password[7] = 0;
        // For a repeated id, emplace keeps the first record.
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
    // The new record stays in memory even when saving fails.
    return Save();
}

bool CDevUserInfo::Save() const
{
    if (m_path.empty())
        return false;
    CreatePathFolders(m_path.c_str());
    std::string bytes;
    bytes.reserve(m_records.size() * sizeof(Record));
    for (auto& [id, record] : m_records)
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    // The file holds device passwords: only its owner reads it.
    AtomicWriteOptions options;
    options.newFileMode = 0600;
    options.keepExistingMode = false;
    return WriteFileAtomically(m_path, bytes, options);
}
