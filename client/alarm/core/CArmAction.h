// The alarm linkage rules of the logged-in operator: one 4624-byte record
// per device (which reactions each alarm kind starts, and the daily time
// window), and the operator's default record for devices without one.
//
// Files, in the per-login "AlarmAction" folder: "action" holds any number
// of records back to back in ascending device-id order (a short tail is
// ignored; of two records with one id the first read wins); "default" holds
// one record. Both are rewritten whole, through a temporary file and a
// rename, so a failed write leaves the old file as it was.
//
// The client's start owns one and hands it to the alarm windows and the
// services. User-interface thread only.
#pragma once

#include "client/services/IArmActionStore.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CArmAction : public IArmActionStore {
public:
    // userFolder: the logged-in user's data folder (ending in '/', empty
    // when none), asked at each Load since another user may log in; the
    // start hands the settings store's. Without it Load finds no files.
    explicit CArmAction(std::function<std::string()> userFolder = {}) : m_userFolder(std::move(userFolder)) {}
    // Empties the store and reads both files of the logged-in user's
    // "AlarmAction" folder (the per-login data folder). Missing or short
    // files give an empty map and the built-in default.
    void Load() override;
    // The same from a folder (ending in '/').
    void LoadFrom(const std::string& folder);
    // The device's record, else the default record.
    void GetAction(int deviceId, _tagArmAction* out) override;
    // The loaded default, or the built-in one when none was loaded.
    void GetDefault(_tagArmAction* out) const;
    // Stores a copy of the record under each id (its device id field set to
    // the id) and rewrites "action". False when the file could not be
    // written; the store keeps the new records either way.
    bool SaveActions(const int* deviceIds, int count, const _tagArmAction& record);
    // Keeps the record as the default and rewrites "default"; false when
    // the file could not be written.
    bool SetDefault(const _tagArmAction& record);

    // All bytes 0; items 0 to 34 get play count 3 and record seconds 30;
    // schedule on, from second 0 to second 86399.
    static void MakeBuiltInDefault(_tagArmAction* out);
    // The bytes of "action" for the stored records, in ascending id order.
    std::string ActionFileBytes() const;
    size_t Count() const { return m_index.size(); }

private:
    std::function<std::string()> m_userFolder;
    // Device id -> index of its record; the records lie together in the
    // order they came, so a look-up touches one small node and one record.
    std::map<int, size_t> m_index;
    std::vector<_tagArmAction> m_records;
    std::string m_actionPath;
    std::string m_defaultPath;
    _tagArmAction m_default{};
    bool m_defaultLoaded = false;
};
