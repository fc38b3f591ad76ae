// Pools of small records that travel in great numbers from library threads
// and window handlers to the event pane: a holder takes a record, fills it,
// hands the pointer on (typically in a posted window message), and the
// receiver gives it back. Records are made grow-step at a time, never freed
// before the pool is, and the record given back last is handed out first.
//
// Thread-safe: GetObj and PutObj take the pool's own lock. A record belongs
// to exactly one holder between GetObj and PutObj and is not locked itself;
// its content is whatever its last holder left.
#pragma once

#include "base/WinTypes.h"
#include "common/CAutoLock.h"
#include "common/CMutexLock.h"

#include <cstdint>
#include <list>
#include <string>

template <typename T>
class CObjPool {
public:
    // Makes the first growStep records. growable: the pool may make more when
    // none is free; limited: it may not hold more than maximum records.
    CObjPool(int growStep, bool growable, bool limited, int maximum)
        : m_growable(growable), m_growStep(growStep), m_limited(limited), m_maximum(maximum)
    {
        Grow(m_growStep);
    }
    virtual ~CObjPool() { FreeAll(); }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // Makes n more records and appends them to both lists.
    void Grow(int n)
    {
        CAutoLock lock(&m_lock);
        for (int i = 0; i < n; ++i) {
            T* object = new T();
            m_all.push_back(object);
            m_free.push_back(object);
        }
    }

    // The first free record, growing by the grow step when none is free and
    // the pool may grow; null when it may not (not growable, or limited and
    // already at its maximum).
    T* GetObj()
    {
        CAutoLock lock(&m_lock);
        if (m_free.empty()) {
            if (!m_growable || (m_limited && static_cast<int>(m_all.size()) >= m_maximum))
                return nullptr;
            Grow(m_growStep);
        }
        T* object = m_free.front();
        m_free.pop_front();
        return object;
    }

    // Gives a record back; it is the next one handed out.
    void PutObj(T* object)
    {
        if (!object)
            return;
        CAutoLock lock(&m_lock);
        m_free.push_front(object);
    }

    // Deletes every record the pool made, free or handed out.
    void FreeAll()
    {
        CAutoLock lock(&m_lock);
        for (T* object : m_all)
            delete object;
        m_all.clear();
        m_free.clear();
    }

    // Records made so far, and records free now.
    int TotalCount()
    {
        CAutoLock lock(&m_lock);
        return static_cast<int>(m_all.size());
    }
    int FreeCount()
    {
        CAutoLock lock(&m_lock);
        return static_cast<int>(m_free.size());
    }

private:
    CMutexLock m_lock; // guards everything below
    std::list<T*> m_all;
    std::list<T*> m_free;
    bool m_growable;
    int m_growStep;
    bool m_limited;
    int m_maximum;
};

// One line of the event pane. kind: 101 offline, 102 online, 103 device
// change, 104 command or recording, 105 device event.
struct _tagEventInfo {
    SYSTEMTIME time{};
    int32_t kind = 0;
    std::string text; // UTF-8
    int32_t warning = 0;
};

// The server client library's 132-byte vehicle running record. The pool
// hands out raw storage of that size; the library's header defines the
// record itself.
struct _IDNVehicleRunning;
constexpr size_t kVehicleRunningBytes = 132;
struct VehicleRunningStorage {
    alignas(8) uint8_t bytes[kVehicleRunningBytes];
};

// The two process-wide pools: 1024 records at first, growing 1024 at a time
// without a limit.
CObjPool<_tagEventInfo>& EventInfoPool();
CObjPool<VehicleRunningStorage>& VehicleRunningPool();
// An event line from the pool, stamped with the local time now; nullptr
// when the pool has none. Whoever takes it hands it to the event pane (which
// gives it back) or puts it back itself.
_tagEventInfo* NewEventLine(int kind, std::string text, bool warning);
// The running-record pool typed for its users.
_IDNVehicleRunning* GetVehicleRunningObj();
void PutVehicleRunningObj(_IDNVehicleRunning* record);
