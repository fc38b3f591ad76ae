/*
 * Keeps one shared host pointer that starts at a static do-nothing object; setting null restores
 * that object, so GetPreviewHost never returns null.
 */
#include "client/services/IPreviewHost.h"

#include <cstdio>

namespace {
IPreviewHost g_defaultHost;
IPreviewHost* g_host = &g_defaultHost;
} // namespace

void IPreviewHost::ShowSnapshot(const std::string& file, int deviceId, int channel)
{
    (void)deviceId, (void)channel;
    std::remove(file.c_str()); // no dialog takes it
}

IPreviewHost* GetPreviewHost()
{
    return g_host;
}

void SetPreviewHost(IPreviewHost* host)
{
    g_host = host ? host : &g_defaultHost;
}
