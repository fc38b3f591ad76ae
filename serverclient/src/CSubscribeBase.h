// The subscriptions of the library: thin wrappers over our subscription
// library, which owns the connection and the thread on which the records
// arrive.
//
// CIVAVehiAlarm hands on alarm records: a 204- or 188-byte server row is
// widened to 236 bytes, a shorter row is zero-filled to 236 bytes, and any
// longer row (a type-128 record with its 1132-byte block) is handed on as
// received with its true length, so the caller reads the block only when
// the length says it is there. CIVRVehiRun hands on 132-byte running
// records (shorter ones zero-filled) and keeps its device set as a map
// from device id to id-no. CIVRVehiTransparent hands on the payload and
// its length.
//
// Threads: callbacks run on the subscription library's thread without a
// lock of this library; the callback pairs and the device map are guarded
// by m_lock.
#pragma once

#include "common/CMutexLock.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <vector>

class CSubscribeBase {
public:
    explicit CSubscribeBase(int kind);
    // Stops the subscription and frees it.
    virtual ~CSubscribeBase();
    CSubscribeBase(const CSubscribeBase&) = delete;
    CSubscribeBase& operator=(const CSubscribeBase&) = delete;

    virtual void OnSubscribeData(uintptr_t value1, uintptr_t value2, uintptr_t value3) = 0;

    // id-nos of 32 bytes each; an empty set for count 0 or less.
    void SetDevices(const char* idNos, int count);
    int Start();
    int Stop();

protected:
    // Hands entries of 36 bytes to the subscription library.
    void HandOver(const std::vector<uint8_t>& entries, int count);
    // Inserts the entry of idNo at entry index (index == count: appends).
    static void InsertEntry(std::vector<uint8_t>* entries, size_t index, const char* idNo);

    CMutexLock m_lock;
    void* m_handle = nullptr; // the subscription library's handle
};

class CIVAVehiAlarm : public CSubscribeBase {
public:
    CIVAVehiAlarm() : CSubscribeBase(3) {}
    // Stopped here, so no record reaches a half-destroyed object.
    ~CIVAVehiAlarm() override { Stop(); }
    void SetCallback(void* user, AlarmInfoCallback function);
    void OnSubscribeData(uintptr_t row, uintptr_t length, uintptr_t) override;

private:
    void* m_user = nullptr;
    AlarmInfoCallback m_function = nullptr;
};

class CIVRVehiRun : public CSubscribeBase {
public:
    CIVRVehiRun() : CSubscribeBase(2) {}
    // Stopped here, so no record reaches a half-destroyed object.
    ~CIVRVehiRun() override { Stop(); }
    void SetCallback(void* user, RunningCallback function);
    void OnSubscribeData(uintptr_t record, uintptr_t length, uintptr_t) override;
    // 0 when added (the whole set handed over), 1 when already there.
    int AddDevice(int deviceId, const char* idNo);
    // 0 when removed (the set handed over), 1 when unknown.
    int DelDevice(int deviceId);

private:
    void* m_user = nullptr;
    RunningCallback m_function = nullptr;
    std::vector<int> m_ids;         // the devices, ascending
    std::vector<uint8_t> m_entries; // their entries as handed over, in the same order
};

class CIVRVehiTransparent : public CSubscribeBase {
public:
    CIVRVehiTransparent() : CSubscribeBase(4) {}
    // Stopped here, so no record reaches a half-destroyed object.
    ~CIVRVehiTransparent() override { Stop(); }
    void SetCallback(void* user, TransparentCallback function);
    void OnSubscribeData(uintptr_t data, uintptr_t length, uintptr_t) override;

private:
    void* m_user = nullptr;
    TransparentCallback m_function = nullptr;
};
