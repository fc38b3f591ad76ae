#include "serverclient/lib/LiveHandles.h"

#include <mutex>
#include <unordered_map>

namespace brevant {
namespace {

std::mutex g_lock;
std::unordered_map<const void*, std::type_index>& Handles()
{
    static std::unordered_map<const void*, std::type_index> handles;
    return handles;
}

} // namespace

void AddLiveHandle(const void* handle, std::type_index family)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Handles().insert_or_assign(handle, family);
}

bool IsLiveHandle(const void* handle, std::type_index family)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const auto found = Handles().find(handle);
    return handle && found != Handles().end() && found->second == family;
}

bool TakeLiveHandle(const void* handle, std::type_index family)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const auto found = Handles().find(handle);
    if (!handle || found == Handles().end() || found->second != family)
        return false;
    Handles().erase(found);
    return true;
}

} // namespace brevant
