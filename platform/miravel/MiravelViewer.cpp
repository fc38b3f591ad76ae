/*
 * Keeps the viewer's started flag, language and option block in one process-wide record behind a
 * mutex. The setters refuse to store anything until the viewer is started, and the getters hand
 * out copies, so no caller holds a reference into the guarded record.
 */
#include "platform/miravel/MiravelViewer.h"

#include <cstring>
#include <mutex>

namespace {

struct ViewerState {
    bool started = false;
    std::string language;
    std::string options; // the 312 bytes, empty until set
};

std::mutex g_lock;
ViewerState g_viewer; // guarded by g_lock

} // namespace

int MAP_StartViewer()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_viewer.started)
        return 1;
    g_viewer.started = true;
    return 0;
}

int MAP_StopViewer()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_viewer.started)
        return 1;
    // Replacing the whole record also clears the settings, so the next start begins with none.
    g_viewer = ViewerState();
    return 0;
}

int MAP_SetViewerLanguage(const char* name)
{
    if (!name || !*name)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_viewer.started)
        return 1;
    g_viewer.language = name;
    return 0;
}

int MAP_SetViewerOptions(const void* block)
{
    if (!block)
        return 1;
    uint32_t size = 0;
    // Copied out rather than read through a cast pointer, since the block may be unaligned. The
    // caller must provide at least these four bytes, and all 312 when the size matches.
    std::memcpy(&size, block, sizeof(size));
    if (size != kMapViewerOptionBytes)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_viewer.started)
        return 1;
    g_viewer.options.assign(static_cast<const char*>(block), kMapViewerOptionBytes);
    return 0;
}

int MAP_IsViewerStarted()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_viewer.started ? 1 : 0;
}

std::string MiravelViewerLanguage()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_viewer.language;
}

std::string MiravelViewerOptions()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_viewer.options;
}
