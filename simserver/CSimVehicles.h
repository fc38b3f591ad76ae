// The moving fleet of the simulator: every device's current position,
// speed, mileage, online state and the alarms it raises, advanced by a
// clock the owner drives (Advance), so tests move time at will and the
// program moves it in real time.
//
// Vehicles drive the route of the fleet file (or of their line) back and
// forth at a bus's pace, stopping at its stations (SimRoutePlan.h); the
// fleet clock starts at the wall clock's time when the fleet is made, and
// the devices report the local time of the fleet clock. A device with "offlineEveryS" goes offline and online
// again at that period; one with "alarmEveryS" raises an alarm of its
// "alarmType" at that period, and with "alarmForS" the alarm lasts that
// long and ends with the end alarm (type + 50); such a vehicle is in its
// alarm from the start. The records are built from the same byte layouts
// the client reads.
//
// Status word 1 of a sound vehicle reports its position valid (when it has
// a route), the mobile network link, bit 7 set, SD card 1 present and
// sound (bits 8-9 = 1) and hard disk 1 present and sound (bits 30-31 = 1):
// the words a client reads as "online, no alarm". While a hard-disk alarm
// (type 10) lasts, hard disk 1 reports an error (bits 30-31 = 2).
//
// Threads: every member may be called from any thread (one mutex).
#pragma once

#include "serverclient/include/VaderId.h"
#include "simserver/CSimFleet.h"
#include "simserver/SimRoutePlan.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSimVehicles {
public:
    // Alarms (236 bytes, or 236 + 1132 for type 128) and running records
    // (132 bytes) as they arise, on the thread that advanced the clock.
    using PushFunction = std::function<void(uint32_t kind, const std::string& idNo, const std::vector<uint8_t>&)>;

    explicit CSimVehicles(const CSimFleet& fleet);
    void SetPushFunction(PushFunction push);

    // Moves the fleet clock on by ms.
    void Advance(uint64_t ms);
    // Milliseconds the fleet clock has moved.
    uint64_t NowMs() const;
    // The fleet clock as wall-clock ms since 1970 (UTC).
    int64_t WallMs() const;

    // Records of the configuration downloads of the device list.
    std::vector<uint8_t> GroupRecords(uint32_t* count) const;
    // Appends the device records to out; count: how many.
    void AppendDeviceRecords(std::vector<uint8_t>* out, uint32_t* count) const;
    std::vector<uint8_t> DeviceRecords(uint32_t* count) const
    {
        std::vector<uint8_t> records;
        AppendDeviceRecords(&records, count);
        return records;
    }
    // How many device records the list holds.
    size_t DeviceRecordCount() const;
    // The device records from first on, at most count of them, written to
    // out (room for count records): a device list sent in pieces. Returns
    // how many were written.
    size_t CopyDeviceRecords(size_t first, size_t count, uint8_t* out) const;
    // The vehicle information of a device as the operator changed it; the
    // device list shows it from then on (its id, id-no, type, channels and
    // group stay the fleet's).
    void SetDeviceInfo(int deviceId, const _tagDeviceInfo& info);

    // One 84-byte status row and its online flag; false for an unknown id-no
    // (the row is then zero but for the id-no).
    bool StatusRow(const std::string& idNo, uint8_t* row, uint8_t* flag) const;
    // The rows of these devices one after the other, and their flags, under
    // one hold of the lock.
    void StatusRows(const std::vector<std::string>& idNos, uint8_t* rows, uint8_t* flags) const;
    // One 68-byte service record.
    void OnlineRecord(const std::string& idNo, uint8_t* record) const;
    // The records of these devices one after the other.
    void OnlineRecords(const std::vector<std::string>& idNos, uint8_t* records) const;
    // The 348-byte last-status record of a device (the id-no at byte 4,
    // position, speed, times, address, texts, network 0-6 and link 0-4
    // varying by device); an unknown device gets its id-no only.
    void LastStatusRecord(const std::string& idNo, uint8_t* record) const;
    // One 132-byte running record.
    std::vector<uint8_t> RunningRecord(const std::string& idNo) const;
    // A 236-byte alarm record of this type (and its 1132-byte block for
    // type 128).
    std::vector<uint8_t> AlarmRecord(const std::string& idNo, uint16_t type) const;
    // The message fields of an alarm record (type 112 and others).
    struct AlarmFields {
        uint16_t subValue = 0;
        int32_t param1 = 0, param2 = 0, value3 = 0, value4 = 0, stateKind = 0;
        std::string text1, text2; // at most 31 bytes each
    };
    std::vector<uint8_t> AlarmRecord(const std::string& idNo, uint16_t type, const AlarmFields& fields) const;

    // The result byte of a command about this device; -1 when unknown.
    int CommandResult(const std::string& idNo) const;
    void SetOnline(const std::string& idNo, bool online);
    bool IsKnown(const std::string& idNo) const;
    // The place on a route ([lon, lat] degrees, driven as SimRoutePlan.h
    // tells) at ms of the route's clock: degrees, metres a second and the
    // heading in degrees; all 0 without a route.
    static void RoutePosition(const std::vector<std::pair<double, double>>& route, uint64_t ms, double* longitude,
                              double* latitude, double* metresPerSecond, double* heading);
    // The device's channel count and online state; false when unknown.
    bool LiveState(const std::string& idNo, int* channels, bool* online) const;
    // Takes devices (by device id) out of service or back; unknown ids
    // change nothing. The service records report it.
    void SetMaintenance(const std::vector<uint32_t>& deviceIds, bool inMaintenance);
    bool IsInMaintenance(const std::string& idNo) const;

private:
    struct Vehicle {
        const SimDevice* device = nullptr;
        std::shared_ptr<const CSimRoutePlan> plan;
        int groupId = -1;
        bool online = true;
        int32_t longitude = 0, latitude = 0;
        uint32_t speed = 0;   // 0.1 km/h
        uint32_t mileage = 0; // metres
        uint32_t heading = 0;
        uint32_t parkedS = 0; // standing at an end of the route so long
        uint32_t stoodS = 0;  // standing (at any stop) so long
        // Of the last parking-too-long alarm: how long the vehicle had
        // stood when it started, and how long it stood in all once it ended.
        uint32_t parkingStoodS = 0, parkingForS = 0;
        uint64_t parkingFromMs = 0;
        int64_t placedAtMs = 0; // wall-clock ms of the place
        uint64_t nextOfflineMs = 0, nextAlarmMs = 0;
        uint64_t alarmEndMs = 0; // while alarmActive: when the alarm ends
        bool alarmActive = false;
        int maintenance = -1; // -1: as the service states vary (see OnlineRecord)
    };
    using PushList = std::vector<std::pair<uint32_t, std::pair<std::string, uint16_t>>>;
    using VehicleMap = std::map<std::string, Vehicle>;
    // The vehicle of an id-no through the hashed index (m_mutex held).
    // With next (a place in the fleet's order; null for none), the vehicle
    // there is tried first and next moves behind the one found: a poll asks
    // for the devices in the order of the device list.
    VehicleMap::iterator FindLocked(const std::string& idNo);
    VehicleMap::const_iterator FindLocked(const std::string& idNo, size_t* next = nullptr) const;
    bool StatusRowLocked(const std::string& idNo, uint8_t* row, uint8_t* flag, size_t* next) const;
    void CopyDeviceRecordsLocked(size_t first, size_t count, uint8_t* out) const;
    void OnlineRecordLocked(const std::string& idNo, uint8_t* record, bool keepsAscii, size_t* next) const;
    // A maintenance command's or the fleet's state, else the last digit's.
    static bool InMaintenance(const std::string& idNo, const Vehicle& v);
    void RaiseAlarms(const std::string& idNo, Vehicle* v, PushList* pushes) const;
    void Place(Vehicle* v) const;
    void FillStatus(const Vehicle& v, uint8_t* status52) const;
    uint32_t PackedTime() const;
    // Encodes the fleet's device records into m_fleetRecords unless they
    // are already in the current code page.
    void EncodeFleetRecordsLocked() const;

    const CSimFleet& m_fleet;
    mutable std::mutex m_mutex; // guards everything below
    std::map<int, _tagDeviceInfo> m_changedInfo;
    VehicleMap m_vehicles; // by id-no
    // The vehicles in the fleet's order (a device's twice when two devices
    // share an id-no), and their places there hashed by id-no: a poll of
    // 10,000 looks up each.
    std::vector<VehicleMap::iterator> m_order;
    std::unordered_map<std::string_view, size_t> m_index;
    uint64_t m_nowMs = 0;
    // The last packed local time and the clock reading it is of (under
    // m_mutex, as every caller of PackedTime holds it).
    mutable bool m_packedValid = false;
    mutable int64_t m_packedAtMs = 0;
    mutable uint32_t m_packedTime = 0;
    // The device records as the fleet states them, with the texts encoded
    // in m_fleetRecordsPage (encoding 10,000 devices' texts takes
    // milliseconds; a download copies them and sets what varies), each
    // with its vehicle (null for none) and id-no.
    mutable std::vector<_tagDeviceInfo> m_fleetRecords;
    mutable std::vector<const Vehicle*> m_fleetRecordVehicles;
    mutable std::vector<const std::string*> m_fleetRecordIdNos;
    mutable std::string m_fleetRecordsPage;
    mutable bool m_fleetRecordsValid = false;
    int64_t m_originMs = 0; // wall-clock ms when the fleet clock was 0
    PushFunction m_push;
};
