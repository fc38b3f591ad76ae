// Collects values that arrive on library threads and lets a test wait for
// them.
#pragma once

#include "testsupport/WaitUntil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

template <typename T>
class CRecorder {
public:
    void Add(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_values.push_back(std::move(value));
        }
        m_cv.notify_all();
    }
    // True once at least count values arrived within ms.
    bool WaitFor(size_t count, int ms = 60000)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_values.size() >= count; });
    }
    std::vector<T> Values()
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    T At(size_t i)
    {
        std::lock_guard lock(m_mutex);
        return i < m_values.size() ? m_values[i] : T{};
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<T> m_values;
};

using CStatusRecorder = CRecorder<int>;
using CTextRecorder = CRecorder<std::string>;

inline void RecordStatus(int status, void* user)
{
    static_cast<CStatusRecorder*>(user)->Add(status);
}

inline void RecordText(const char* line, void* user)
{
    static_cast<CTextRecorder*>(user)->Add(line);
}
