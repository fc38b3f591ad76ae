#include "CArmAction.h"

#include "AtomicFile.h"
#include "CSingletonSlot.h"
#include "CZuqClientApp.h"

#include <cstring>
#include <fstream>
#include <new>

namespace {

CSingletonSlot<CArmAction> g_instance;

constexpr size_t kRecordBytes = sizeof(_tagArmAction);
constexpr int kItemsWithDefaults = 35; // items 0 to 34 serve alarm kinds

} // namespace

CArmAction* CArmAction::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CArmAction(); });
}

void CArmAction::ReleaseInstance()
{
    g_instance.Release();
}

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
    const std::string user = theApp.GetUserDataPath();
    LoadFrom(user.empty() ? std::string() : user + "AlarmAction/");
}

void CArmAction::LoadFrom(const std::string& folder)
{
    m_actions.clear();
    m_defaultLoaded = false;
    std::memset(&m_default, 0, sizeof(m_default));
    if (folder.empty()) {
        m_actionPath.clear();
        m_defaultPath.clear();
        return;
    }
    m_actionPath = folder + "action";
    m_defaultPath = folder + "default";

    std::ifstream actions(m_actionPath, std::ios::binary);
    _tagArmAction record;
    while (actions && actions.read(reinterpret_cast<char*>(&record), kRecordBytes))
        m_actions.emplace(static_cast<int>(record.deviceKey), record); // the first of an id wins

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
    auto it = m_actions.find(deviceId);
    if (it != m_actions.end())
        *out = it->second;
    else
        GetDefault(out);
}

std::string CArmAction::ActionFileBytes() const
{
    std::string bytes;
    bytes.resize(m_actions.size() * kRecordBytes);
    size_t offset = 0;
    for (const auto& [id, record] : m_actions) {
        std::memcpy(bytes.data() + offset, &record, kRecordBytes);
        offset += kRecordBytes;
    }
    return bytes;
}

bool CArmAction::SaveActions(const int* deviceIds, int count, const _tagArmAction& record)
{
    for (int i = 0; deviceIds && i < count; ++i) {
        _tagArmAction copy = record;
        copy.deviceKey = static_cast<uint32_t>(deviceIds[i]);
        m_actions[deviceIds[i]] = copy;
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
