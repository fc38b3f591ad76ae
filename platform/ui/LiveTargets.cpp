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
