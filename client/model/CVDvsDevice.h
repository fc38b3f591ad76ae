// One device of the model: the server's device record and the live state
// the server reports for it.
//
// Threads: the user-interface thread owns the live state (service record,
// status, texts, alarm list, flags); the model's lock guards only the maps
// that hold devices. The device record changes only through the manager
// (merge, device information block) so its identity-number index stays
// current.
#pragma once

#include "base/WinTypes.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/DevModelSettings.h"

#include <string>
#include <vector>

class CVDvsDevice {
public:
    CVDvsDevice();
    explicit CVDvsDevice(const _tagDeviceInfo& info);
    virtual ~CVDvsDevice() = default;

    // ---- The device record ------------------------------------------------
    const _tagDeviceInfo& GetInfo() const { return m_info; }
    int GetId() const { return rec::Get<int32_t>(&m_info, rec::kDevId); }
    int GetGroupId() const { return rec::Get<int32_t>(&m_info, rec::kDevGroupId); }
    int GetDevType() const { return rec::Get<int32_t>(&m_info, rec::kDevType); }
    // The channel count byte, never above 16.
    int GetChannelCount() const;
    // A device that reports positions only: its record names no video
    // channel. Commands that go to recorders (configuration, files,
    // firmware) skip it; an offline recorder is not one.
    bool IsPositionOnly() const { return GetChannelCount() == 0; }
    // 1 online, 0 offline, as the server or the last status batch said.
    int GetOnline() const { return rec::Get<int32_t>(&m_info, rec::kDevOnline); }
    int IsOnline() const { return GetOnline(); }
    void SetOnline(int online) { rec::Put<int32_t>(&m_info, rec::kDevOnline, online); }
    // Identity number: UTF-8, and the legacy bytes up to the terminator.
    std::string GetIdno() const { return rec::Text(&m_info, rec::kDevIdno); }
    std::string_view GetIdnoRaw() const { return rec::RawText(&m_info, rec::kDevIdno); }
    // The display name.
    std::string GetName() const { return rec::Text(&m_info, rec::kDevName); }
    // Channel name i (0-based); empty when the server sent none or i is out
    // of range.
    std::string GetChannelName(int i) const;
    // Input name i (0-7) of the eight further names.
    std::string GetInputName(int i) const;
    std::string GetDriver() const { return rec::Text(&m_info, rec::kDevDriver); }
    std::string GetPhone() const { return rec::Text(&m_info, rec::kDevPhone); }

    // ---- Service record: maintenance, damage, data flow ---------------------
    void SetServiceRecord(const _tagVehicleOnline& record);
    const _tagVehicleOnline& GetServiceRecord() const { return m_service; }
    bool IsInMaintenance() const { return rec::Get<uint8_t>(&m_service, rec::kSvcMaintenance) != 0; }
    void SetMaintenance(bool inMaintenance);
    int GetDamageState() const { return rec::Get<int32_t>(&m_service, rec::kSvcDamage); }
    void SetDamageState(int state) { rec::Put<int32_t>(&m_service, rec::kSvcDamage, state); }
    // Offline (flag 0) with damage state 2 or 3.
    bool IsOfflineDamaged() const;
    // " (%.3fG/%.3fG)" of data used and monthly limit; empty without a limit.
    std::string GetNetFlowText() const;
    bool IsNetFlowOverLimit() const;

    // ---- Status ------------------------------------------------------------
    // Stores a 132-byte status record: 1 when stored, 0 when refused (a
    // record without valid position when lastValidOnly, or, with onlyNewer,
    // one not later than the stored one). The status time moves in every
    // case.
    int ApplyStatus(const _IDNVehicleRunning& record, bool onlyNewer, bool lastValidOnly);
    void GetStatus(_IDNVehicleRunning* out) const { *out = m_status; }
    const _IDNVehicleRunning& GetStatus() const { return m_status; }
    // The stored status carries a year and a month.
    bool HasStatusTime() const;
    // Asks the processor for what a status record and an online change
    // read and write of the device (the first members, below): a batch of
    // a large fleet asks a few devices ahead, so that their memory arrives
    // while it works on the ones before.
    void PrefetchLiveState() const
    {
        const char* first = reinterpret_cast<const char*>(this);
        const char* last = reinterpret_cast<const char*>(&m_info) + rec::kDevOnline;
        for (const char* at = first; at <= last; at += 64)
            __builtin_prefetch(at, 1);
        __builtin_prefetch(last, 1);
    }
    // Asks the processor for the device record (a merge compares it whole),
    // for reading.
    void PrefetchInfo() const
    {
        const char* first = reinterpret_cast<const char*>(&m_info);
        const char* last = first + sizeof(m_info) - 1;
        for (const char* at = first; at <= last; at += 64)
            __builtin_prefetch(at, 0);
        __builtin_prefetch(last, 0);
    }
    SYSTEMTIME GetStatusTime() const { return m_statusTime; }
    // The stored status shows an alarm of a class the settings do not hide.
    bool HasShownAlarm(const CDevModelSettings& settings) const;

    // ---- Rows of unconfirmed alarms the event pane shows (not owned) -------
    void AddAlarm(_IDNAlarmInfo* row) { m_alarms.push_back(row); }
    void RemoveAlarm(_IDNAlarmInfo* row);
    bool IsAlarmListEmpty() const { return m_alarms.empty(); }
    _IDNAlarmInfo* GetLastAlarm() const { return m_alarms.empty() ? nullptr : m_alarms.back(); }

    // ---- Flags and texts ---------------------------------------------------
    void SetMapSelected(bool selected) { m_mapSelected = selected ? 1 : 0; }
    bool IsMapSelected() const { return m_mapSelected != 0; }
    void SetLastMsgText(std::string text) { m_lastMsgText = std::move(text); }
    const std::string& GetLastMsgText() const { return m_lastMsgText; }
    // The last 204 bytes (from the status block on) of the device's newest
    // text-message alarm record; empty until one came.
    void SetLastMessageBlock(const uint8_t* bytes, size_t size) { m_lastMessageBlock.assign(bytes, bytes + size); }
    const std::vector<uint8_t>& GetLastMessageBlock() const { return m_lastMessageBlock; }

private:
    friend class CVMgrDevice;
    friend class CDevListMerge;
    // Only the manager and its merge replace the record (its index follows
    // the identity number).
    void SetInfo(const _tagDeviceInfo& info) { m_info = info; }
    _tagDeviceInfo& MutableInfo() { return m_info; }

    // What a status batch reads and writes of every device lies together
    // at the start, in a few neighbouring lines of the processor's cache: the
    // status and its time, the service record (maintenance, damage), then
    // the device record, whose first bytes hold the id and the identity
    // number and whose online flag follows its texts. A batch of a large
    // fleet reads each device from memory, so the fewer lines, the faster.
    _IDNVehicleRunning m_status;
    SYSTEMTIME m_statusTime;
    _tagVehicleOnline m_service;
    // On a cache line of its own start: the fields a tree build reads of
    // each device (id and name; channel count, group and online flag) lie
    // in two lines, which a build of 100,000 vehicles reads from memory.
    alignas(64) _tagDeviceInfo m_info;
    std::string m_lastMsgText;
    std::vector<uint8_t> m_lastMessageBlock;
    std::vector<_IDNAlarmInfo*> m_alarms;
    int m_mapSelected = 0;
};
