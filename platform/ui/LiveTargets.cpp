#include "platform/ui/LiveTargets.h"

#include <QObject>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

struct Target {
    QObject* target;
    const void* classKey;
};

// The registered targets by number (under Lock()).
std::map<uintptr_t, Target>& Targets()
{
    static std::map<uintptr_t, Target> targets;
    return targets;
}

uintptr_t g_lastNumber = 0; // under Lock()

// The handles' half of the registry: posts read it together, a handle made
// or a receiver destroyed writes it. Never destroyed: a receiver may go
// during the program's exit.
std::shared_mutex& HandleLock()
{
    static auto* lock = new std::shared_mutex;
    return *lock;
}
struct Handles {
    std::map<uint64_t, QObject*> byNumber;
    std::map<const QObject*, uint64_t> byObject;
    uint64_t last = 0;
};
Handles& TheHandles()
{
    static auto* handles = new Handles;
    return *handles;
}

void ForgetHandle(uint64_t number)
{
    std::unique_lock guard(HandleLock());
    Handles& handles = TheHandles();
    auto it = handles.byNumber.find(number);
    if (it == handles.byNumber.end())
        return;
    handles.byObject.erase(it->second);
    handles.byNumber.erase(it);
}

} // namespace

CLiveTarget& CLiveTarget::operator=(CLiveTarget&& other) noexcept
{
    if (this != &other) {
        Release();
        m_number = other.m_number;
        other.m_number = 0;
    }
    return *this;
}

void CLiveTarget::Release()
{
    if (m_number)
        livetargets::Unregister(m_number);
    m_number = 0;
}

namespace livetargets {

uintptr_t Register(QObject* target, const void* classKey)
{
    std::lock_guard guard(Lock());
    const uintptr_t number = ++g_lastNumber;
    Targets()[number] = {target, classKey};
    return number;
}

void Unregister(uintptr_t number)
{
    std::lock_guard guard(Lock());
    Targets().erase(number);
}

bool WithTarget(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context)
{
    std::lock_guard guard(Lock());
    auto it = Targets().find(reinterpret_cast<uintptr_t>(user));
    if (it == Targets().end() || !classKey || it->second.classKey != classKey)
        return false;
    post(it->second.target, context);
    return true;
}

uint64_t HandleOf(QObject* target)
{
    if (!target)
        return 0;
    {
        std::shared_lock guard(HandleLock());
        auto it = TheHandles().byObject.find(target);
        if (it != TheHandles().byObject.end())
            return it->second;
    }
    std::unique_lock guard(HandleLock());
    Handles& handles = TheHandles();
    auto it = handles.byObject.find(target);
    if (it != handles.byObject.end())
        return it->second;
    const uint64_t number = ++handles.last;
    handles.byObject[target] = number;
    handles.byNumber[number] = target;
    // A direct call on the destroying thread when the object emits
    // destroyed(): no post reaches it after, and the events posted before
    // are removed (their payloads freed) as its destruction ends.
    QObject::connect(target, &QObject::destroyed, [number] { ForgetHandle(number); });
    return number;
}

bool WithHandle(uint64_t handle, void (*post)(QObject*, void*), void* context)
{
    if (!handle)
        return false;
    std::shared_lock guard(HandleLock());
    auto it = TheHandles().byNumber.find(handle);
    if (it == TheHandles().byNumber.end())
        return false;
    post(it->second, context);
    return true;
}

} // namespace livetargets
