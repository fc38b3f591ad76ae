// The user's map marks: the server's 4520-byte map-mark records by name.
// Filled at login by the loader, replaced by the map-mark pane; read and
// replaced on the user-interface thread.
#pragma once

#include "client/core/records/DeviceRecords.h"
#include "client/model/MyMapInfoRecord.h"

#include <map>
#include <string>

class CVMgrMyMapInfomation {
public:
    // UTF-8 mark name → record.
    using MarkMap = std::map<std::string, _tagMyMapInfo>;

    virtual ~CVMgrMyMapInfomation() = default;
    static CVMgrMyMapInfomation* GetInstance();
    static void ReleaseInstance();

    void SetMapTabList(MarkMap marks) { m_marks = std::move(marks); }
    // Adds a record under its own name (a later record of a name replaces
    // the earlier one).
    void AddMark(const _tagMyMapInfo& mark);
    const MarkMap& GetMapTabList() const { return m_marks; }
    // The first record in name order with that mark id; null when none.
    const _tagMyMapInfo* FindMark(int markId) const;
    // The mark's name, or "(ID:%d)" when no mark has the id or its name is
    // empty.
    std::string GetMarkText(int markId) const;
    void GetMarkText(std::string* out, int markId) const { *out = GetMarkText(markId); }

    static constexpr size_t kNameOffset = 4;
    static constexpr size_t kNameBytes = 100; // the name's own field, never into the address
    static constexpr size_t kIdOffset = 264;

private:
    MarkMap m_marks;
};
