// One group of the device tree: the server's 112-byte group record.
#pragma once

#include "client/core/records/DeviceRecords.h"

#include <string>

class CVDevGroup {
public:
    CVDevGroup() : m_info{} {}
    explicit CVDevGroup(const _tagDeviceGroup& info) : m_info(info) {}
    virtual ~CVDevGroup() = default;

    const _tagDeviceGroup& GetInfo() const { return m_info; }
    void SetInfo(const _tagDeviceGroup& info) { m_info = info; }

    int GetId() const { return rec::Get<int32_t>(&m_info, rec::kGroupId); }
    // -1 for a top-level group.
    int GetParentId() const { return rec::Get<int32_t>(&m_info, rec::kGroupParent); }
    // The name in UTF-8; GetNameRaw the legacy bytes up to the terminator.
    std::string GetName() const { return rec::Text(&m_info, rec::kGroupName); }
    std::string_view GetNameRaw() const { return rec::RawText(&m_info, rec::kGroupName); }

private:
    _tagDeviceGroup m_info;
};
