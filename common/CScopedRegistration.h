// A registration in a process-wide slot (a hook, a target, a factory, an
// instance to release) that is undone when the object goes. Declared one
// after another, registrations are undone in the reverse order, so the
// order of a shut-down is the order of the declarations, and a return or
// an exception on the way undoes what was registered so far.
//
// Not thread-safe; an object belongs to the scope that declares it.
#pragma once

#include <functional>
#include <utility>

class CScopedRegistration {
public:
    // Nothing registered yet (Register later, or only an undo to run).
    CScopedRegistration() = default;
    // Runs set now and undo when the object goes.
    CScopedRegistration(const std::function<void()>& set, std::function<void()> undo)
    {
        Register(set, std::move(undo));
    }
    // Only undo, when the object goes: for a slot filled on first use.
    explicit CScopedRegistration(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~CScopedRegistration() { Undo(); }
    CScopedRegistration(const CScopedRegistration&) = delete;
    CScopedRegistration& operator=(const CScopedRegistration&) = delete;

    // Undoes a registration held, then runs set and keeps undo.
    void Register(const std::function<void()>& set, std::function<void()> undo)
    {
        Undo();
        if (set)
            set();
        m_undo = std::move(undo);
    }
    // Undoes the registration now (once).
    void Undo()
    {
        std::function<void()> undo = std::move(m_undo);
        m_undo = nullptr;
        if (undo)
            undo();
    }
    bool IsRegistered() const { return static_cast<bool>(m_undo); }

private:
    std::function<void()> m_undo;
};
