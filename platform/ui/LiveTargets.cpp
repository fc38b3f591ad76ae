#include "platform/ui/LiveTargets.h"

#include <map>
#include <mutex>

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

std::map<const void*, Target>& Targets()
{
    static std::map<const void*, Target> targets;
    return targets;
}

std::map<uintptr_t, Target>& Requests()
{
    static std::map<uintptr_t, Target> requests;
    return requests;
}

uintptr_t g_lastRequest = 0; // under Lock()

} // namespace

CLiveRequest& CLiveRequest::operator=(CLiveRequest&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_number = other.m_number;
        other.m_number = 0;
    }
    return *this;
}

CLiveRequest CLiveRequest::Register(QObject* target, const void* classKey)
{
    CLiveRequest request;
    std::lock_guard guard(Lock());
    request.m_number = ++g_lastRequest;
    Requests()[request.m_number] = {target, classKey};
    return request;
}

void CLiveRequest::Reset()
{
    if (!m_number)
        return;
    std::lock_guard guard(Lock());
    Requests().erase(m_number);
    m_number = 0;
}

namespace livetargets {

void SetTarget(const void* user, QObject* target, const void* classKey)
{
    std::lock_guard guard(Lock());
    if (target)
        Targets()[user] = {target, classKey};
    else
        Targets().erase(user);
}

bool WithTarget(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context)
{
    std::lock_guard guard(Lock());
    auto it = Targets().find(user);
    if (it == Targets().end() || !classKey || it->second.classKey != classKey)
        return false;
    post(it->second.target, context);
    return true;
}

bool WithRequest(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context)
{
    std::lock_guard guard(Lock());
    auto it = Requests().find(reinterpret_cast<uintptr_t>(user));
    if (it == Requests().end() || !classKey || it->second.classKey != classKey)
        return false;
    post(it->second.target, context);
    return true;
}

} // namespace livetargets
