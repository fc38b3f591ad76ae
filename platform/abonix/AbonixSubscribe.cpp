/*
 * Puts plain functions with an opaque handle in front of CAbonixSubscription. As merely casts, so
 * a handle must come from ABX_CreateSubscribe and must not be used after ABX_DestroySubscribe. A
 * null handle gives 1; otherwise Start and Stop pass on the object's own result, while the setters
 * return 0.
 */
#include "platform/abonix/AbonixSubscribe.h"

#include "platform/abonix/CAbonixSubscription.h"

#include <new>

namespace {
CAbonixSubscription* As(void* handle)
{
    return static_cast<CAbonixSubscription*>(handle);
}
} // namespace

int ABX_CreateSubscribe(void** handle, int kind)
{
    if (!handle)
        return 1;
    *handle = nullptr;
    // The caller's handle is already null here, and stays so for an unknown kind or when the
    // nothrow allocation fails.
    if (kind != kAbonixRunning && kind != kAbonixAlarm && kind != kAbonixTransparent)
        return 1;
    *handle = new (std::nothrow) CAbonixSubscription(static_cast<uint32_t>(kind));
    return *handle ? 0 : 1;
}

int ABX_DestroySubscribe(void* handle)
{
    if (!handle)
        return 1;
    delete As(handle);
    return 0;
}

int ABX_SetServer(void* handle, const char* address, int port)
{
    if (!handle)
        return 1;
    As(handle)->SetServer(address, port);
    return 0;
}

int ABX_SetDevices(void* handle, const void* entries, int count)
{
    if (!handle)
        return 1;
    As(handle)->SetDevices(entries, count);
    return 0;
}

int ABX_SetDataFunction(void* handle, void* object, AbonixDataFunction function)
{
    if (!handle)
        return 1;
    As(handle)->SetDataFunction(object, function);
    return 0;
}

int ABX_StartSubscribe(void* handle)
{
    return handle ? As(handle)->Start() : 1;
}

int ABX_StopSubscribe(void* handle)
{
    return handle ? As(handle)->Stop() : 1;
}
