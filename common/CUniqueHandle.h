// Sole owner of one handle of a C interface, closed by Close when the owner
// goes: a small move-only class for the open/close pairs of our libraries
// (the server client's sessions, the recorder's search handles, live and
// snapshot sessions), so no destructor or early return closes by hand.
//
//   using CVehiRunHandle = CUniqueHandle<VADERID_HANDLE, VADERID_VRCloseVehiRun>;
//   CVehiRunHandle run;
//   VADERID_VROpenVehiRun(run.Receive());
//
// Close is a function (or a function object type's constant) taking the
// handle; its result is ignored. A null handle (Handle{}) is never closed.
// Handles that need more than one call to end (stop, then close) name a small
// function of their own doing both.
//
// Threads: none of its own; an owner is used like the handle it holds.
#pragma once

#include <utility>

template <class Handle, auto Close>
class CUniqueHandle {
public:
    CUniqueHandle() = default;
    explicit CUniqueHandle(Handle handle) : m_handle(handle) {}
    ~CUniqueHandle() { Reset(); }

    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;

    // The source is left empty; it closes nothing.
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_handle(other.Detach()) {}
    // Closes what this one held, then takes the other's handle.
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Handle{}; }

    // Closes the handle held (if any) and holds handle instead.
    void Reset(Handle handle = Handle{})
    {
        const Handle old = std::exchange(m_handle, handle);
        if (old != Handle{})
            Close(old);
    }

    // Gives the handle up without closing it; the caller owns it now.
    Handle Detach() { return std::exchange(m_handle, Handle{}); }

    // Closes the handle held and returns where an opening call writes the
    // new one (the C interfaces' "Handle* out" parameter).
    Handle* Receive()
    {
        Reset();
        return &m_handle;
    }

private:
    Handle m_handle{};
};

// Sole owner of one handle that an object's calls opened and close (an
// interface a test can replace with a fake): Close is a member function of
// Calls taking the handle, called on the object the owner was given. A
// null object or a null handle closes nothing. Not moved: it is a member of
// the object that uses the handle, beside the calls it came from.
//
//   CUniqueCallsHandle<IPlaybackBackend, void*, &IPlaybackBackend::CloseSession> m_session{m_backend};
//   *m_session.Receive() = m_backend->OpenSession(...);
template <class Calls, class Handle, auto Close>
class CUniqueCallsHandle {
public:
    explicit CUniqueCallsHandle(Calls* calls) : m_calls(calls) {}
    ~CUniqueCallsHandle() { Reset(); }
    CUniqueCallsHandle(const CUniqueCallsHandle&) = delete;
    CUniqueCallsHandle& operator=(const CUniqueCallsHandle&) = delete;

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Handle{}; }

    // Closes the handle held (if any) and holds handle instead.
    void Reset(Handle handle = Handle{})
    {
        const Handle old = std::exchange(m_handle, handle);
        if (old != Handle{} && m_calls)
            (m_calls->*Close)(old);
    }

    // Closes the handle held and returns where an opening call writes the
    // new one.
    Handle* Receive()
    {
        Reset();
        return &m_handle;
    }

private:
    Calls* m_calls;
    Handle m_handle{};
};
