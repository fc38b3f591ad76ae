#include "LivraneMedia.h"

#include <mutex>

namespace {

// What a media context holds; the live-media sessions add to it.
struct MediaContext {
    int generation = 0;
};

std::mutex g_lock;
MediaContext* g_context = nullptr; // guarded by g_lock
int g_generation = 0;

} // namespace

void* LVR_GetMediaContext(int reserved)
{
    if (reserved != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_context) {
        g_context = new MediaContext();
        g_context->generation = ++g_generation;
    }
    return g_context;
}

int LVR_Shutdown(void)
{
    bool released = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        released = g_context != nullptr;
        delete g_context;
        g_context = nullptr;
    }
    IRP_UnInitialize();
    return released ? 0 : 1;
}

int LVR_HasMediaContext(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_context ? 1 : 0;
}
