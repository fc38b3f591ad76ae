// Scoped holder of a CMutexLock. A null lock pointer locks nothing.
// Used by one thread only, as a local object.
#pragma once

#include "common/CMutexLock.h"

class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    virtual ~CAutoLock() { Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Leaves the lock early; the destructor then does nothing more.
    void Unlock()
    {
        if (m_lock) {
            m_lock->Unlock();
            m_lock = nullptr;
        }
    }

private:
    CMutexLock* m_lock;
};
