#include "platform/ui/LiveTargets.h"

#include <map>
#include <mutex>

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::map<const void*, QObject*>& Targets()
{
    static std::map<const void*, QObject*> targets;
    return targets;
}

struct RequestTarget {
    QObject* target;
    UINT message;
};

std::map<uintptr_t, RequestTarget>& Requests()
{
    static std::map<uintptr_t, RequestTarget> requests;
    return requests;
}

uintptr_t g_lastRequest = 0; // under Lock()

} // namespace

void SetLiveTarget(const void* user, QObject* target)
{
    std::lock_guard guard(Lock());
    if (target)
        Targets()[user] = target;
    else
        Targets().erase(user);
}

bool PostToLiveTarget(const void* user, UINT message, WPARAM wParam, LPARAM lParam, std::function<void()> release)
{
    std::lock_guard guard(Lock());
    auto it = Targets().find(user);
    if (it == Targets().end())
        return false;
    return PostWindowMessage(it->second, message, wParam, lParam, std::move(release));
}

CLiveRequest& CLiveRequest::operator=(CLiveRequest&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_number = other.m_number;
        other.m_number = 0;
    }
    return *this;
}

CLiveRequest CLiveRequest::Register(QObject* target, UINT message)
{
    CLiveRequest request;
    std::lock_guard guard(Lock());
    request.m_number = ++g_lastRequest;
    Requests()[request.m_number] = {target, message};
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

bool PostToLiveRequest(const void* user, WPARAM wParam, LPARAM lParam, std::function<void()> release)
{
    std::lock_guard guard(Lock());
    auto it = Requests().find(reinterpret_cast<uintptr_t>(user));
    if (it == Requests().end())
        return false;
    return PostWindowMessage(it->second.target, it->second.message, wParam, lParam, std::move(release));
}
