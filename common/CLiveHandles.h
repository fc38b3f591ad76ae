// The handles a library has handed out through its C interface and not yet
// taken back, each with its kind. Every export that takes a handle looks it
// up first, so a closed (a second close included), foreign, other-kind or
// null handle is answered with the export's error code and never touched.
//
// Kind is what tells the handle families apart: an enum of the library's
// own, or std::type_index of the class the handle points to.
//
// Threads: every call is safe from any thread. A close while another
// thread's call on the same handle runs stays the host's error; the check
// is against stale and foreign handles.
#pragma once

#include <mutex>
#include <unordered_map>

template <class Kind>
class CLiveHandles {
public:
    CLiveHandles() = default;
    CLiveHandles(const CLiveHandles&) = delete;
    CLiveHandles& operator=(const CLiveHandles&) = delete;

    // Registers a handle of that kind (a null one is ignored); a handle
    // registered again takes the new kind.
    void Add(const void* handle, Kind kind)
    {
        if (!handle)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_handles.insert_or_assign(handle, kind);
    }

    bool IsLive(const void* handle, Kind kind) const
    {
        if (!handle)
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        const auto found = m_handles.find(handle);
        return found != m_handles.end() && found->second == kind;
    }

    // Removes a live handle of that kind; false when it was none, in which
    // case nothing changes.
    bool Take(const void* handle, Kind kind)
    {
        if (!handle)
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        const auto found = m_handles.find(handle);
        if (found == m_handles.end() || !(found->second == kind))
            return false;
        m_handles.erase(found);
        return true;
    }

    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_handles.size();
    }

private:
    mutable std::mutex m_lock;
    std::unordered_map<const void*, Kind> m_handles;
};
