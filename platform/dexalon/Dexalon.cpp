#include "Dexalon.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::map<void*, std::pair<int, int>> g_modes; // guarded by g_lock

} // namespace

int DXL_SetDisplayMode(void* context, int rgb16, int d3d9)
{
    if (!context)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    g_modes[context] = {rgb16 ? 1 : 0, d3d9 ? 1 : 0};
    return 0;
}

int DXL_GetDisplayMode(void* context, int* rgb16, int* d3d9)
{
    if (!rgb16 || !d3d9)
        return 1;
    *rgb16 = 0;
    *d3d9 = 0;
    if (!context)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_modes.find(context);
    if (it == g_modes.end())
        return 1;
    *rgb16 = it->second.first;
    *d3d9 = it->second.second;
    return 0;
}
