/*
 * Keeps the device records and one default in memory, backed by two files of raw fixed-size
 * structs. A load replaces everything and sets both paths; a save changes memory first and then
 * rewrites its whole file. Look-ups go from the device's record to the loaded default and then to
 * the built-in one. The index stores positions in the record vector, so records are appended or
 * overwritten in place, and are dropped only all together by a load.
 */
#include "client/alarm/core/CArmAction.h"

#include "base/AtomicFile.h"

#include <cstring>
#include <fstream>

namespace {

// The files hold the struct's memory as it is, so a change to its layout changes the file format.
constexpr size_t kRecordBytes = sizeof(_tagArmAction);
constexpr int kItemsWithDefaults = 35; // items 0 to 34 serve alarm kinds

} // namespace

void CArmAction::MakeBuiltInDefault(_tagArmAction* out)
{
    std::memset(out, 0, sizeof(*out));
    out->enabled = 1;
    out->activeFrom = 0;
    out->activeTo = 86399;
    for (int i = 0; i < kItemsWithDefaults; ++i) {
        out->item[i].soundRepeat = 3;
        out->item[i].recordSeconds = 30;
    }
}

void CArmAction::Load()
{
    const std::string user = m_userFolder ? m_userFolder() : std::string();
    LoadFrom(user.empty() ? std::string() : user + "AlarmAction/");
}

void CArmAction::LoadFrom(const std::string& folder)
{
    m_index.clear();
    m_records.clear();
    m_defaultLoaded = false;
    std::memset(&m_default, 0, sizeof(m_default));
    if (folder.empty()) {
        // Without a folder the store still works in memory, but saves return false.
        m_actionPath.clear();
        m_defaultPath.clear();
        return;
    }
    m_actionPath = folder + "action";
    m_defaultPath = folder + "default";

    // Opened at the end so that tellg gives the size, used to reserve space: 10,000 bytes reserve
    // two records of 4624, and the read loop drops the last 752 bytes.
    std::ifstream actions(m_actionPath, std::ios::binary | std::ios::ate);
    const std::streamoff size = actions ? static_cast<std::streamoff>(actions.tellg()) : 0;
    _tagArmAction record;
    if (size > 0) {
        actions.seekg(0);
        m_records.reserve(static_cast<size_t>(size) / kRecordBytes);
    }
    while (actions && actions.read(reinterpret_cast<char*>(&record), kRecordBytes)) {
        // The first record of an id wins.
        if (m_index.emplace(static_cast<int>(record.deviceKey), m_records.size()).second)
            m_records.push_back(record);
    }

    std::ifstream defaults(m_defaultPath, std::ios::binary);
    if (defaults && defaults.read(reinterpret_cast<char*>(&record), kRecordBytes)) {
        m_default = record;
        m_defaultLoaded = true;
    }
}

void CArmAction::GetDefault(_tagArmAction* out) const
{
    if (!out)
        return;
    if (m_defaultLoaded)
        *out = m_default;
    else
        MakeBuiltInDefault(out);
}

void CArmAction::GetAction(int deviceId, _tagArmAction* out)
{
    if (!out)
        return;
    auto it = m_index.find(deviceId);
    if (it != m_index.end())
        *out = m_records[it->second];
    else
        GetDefault(out);
}

std::string CArmAction::ActionFileBytes() const
{
    std::string bytes;
    bytes.resize(m_index.size() * kRecordBytes);
    size_t offset = 0;
    for (const auto& [id, index] : m_index) {
        std::memcpy(bytes.data() + offset, &m_records[index], kRecordBytes);
        offset += kRecordBytes;
    }
    return bytes;
}

bool CArmAction::SaveActions(const int* deviceIds, int count, const _tagArmAction& record)
{
    for (int i = 0; deviceIds && i < count; ++i) {
        _tagArmAction copy = record;
        copy.deviceKey = static_cast<uint32_t>(deviceIds[i]);
        // The size before the append is the new record's position. An id already present, or
        // repeated in deviceIds, yields its old position and is overwritten there.
        auto [it, added] = m_index.emplace(deviceIds[i], m_records.size());
        if (added)
            m_records.push_back(copy);
        else
            m_records[it->second] = copy;
    }
    if (m_actionPath.empty())
        return false;
    return WriteFileAtomically(m_actionPath, ActionFileBytes());
}

bool CArmAction::SetDefault(const _tagArmAction& record)
{
    m_default = record;
    m_defaultLoaded = true;
    if (m_defaultPath.empty())
        return false;
    return WriteFileAtomically(m_defaultPath,
                               std::string_view(reinterpret_cast<const char*>(&m_default), kRecordBytes));
}
