// The slot of a process-wide instance that is created on first use and
// released on demand (the GetInstance/ReleaseInstance pairs of the
// managers).
//
// Threads: Get, Has and Release are safe from any thread. Two first calls of
// Get create one instance. A pointer that Get returned stays valid until
// Release; callers release only once no other thread uses the instance.
// The slot is constant-initialised, so a global slot is ready before any
// constructor runs.
#pragma once

#include <atomic>
#include <mutex>

template <class T>
class CSingletonSlot {
public:
    constexpr CSingletonSlot() = default;
    CSingletonSlot(const CSingletonSlot&) = delete;
    CSingletonSlot& operator=(const CSingletonSlot&) = delete;

    // The instance, made by make() (which may return null) on first use.
    template <class Make>
    T* Get(Make make)
    {
        T* instance = m_instance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        std::lock_guard<std::mutex> lock(m_mutex);
        instance = m_instance.load(std::memory_order_relaxed);
        if (!instance) {
            instance = make();
            m_instance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    bool Has() const { return m_instance.load(std::memory_order_acquire) != nullptr; }

    // Empties the slot and deletes the instance (outside the slot's lock,
    // so its destructor may use other slots).
    void Release()
    {
        T* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            instance = m_instance.exchange(nullptr, std::memory_order_acq_rel);
        }
        delete instance;
    }

private:
    std::mutex m_mutex;
    std::atomic<T*> m_instance{nullptr};
};
