/*
 * Keeps one table of handle addresses with their families, which the header's templates fill and
 * query.
 */
#include "serverclient/lib/LiveHandles.h"

#include "common/CLiveHandles.h"

namespace brevant {
namespace {

CLiveHandles<std::type_index>& Handles()
{
    // Built on first use, so initialization order between source files does not matter.
    static CLiveHandles<std::type_index> handles;
    return handles;
}

} // namespace

void AddLiveHandle(const void* handle, std::type_index family)
{
    Handles().Add(handle, family);
}

bool IsLiveHandle(const void* handle, std::type_index family)
{
    return Handles().IsLive(handle, family);
}

bool TakeLiveHandle(const void* handle, std::type_index family)
{
    return Handles().Take(handle, family);
}

} // namespace brevant
