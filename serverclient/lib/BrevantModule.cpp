// Load and unload of libBrevant.so. Loading starts the socket layer;
// unloading ends it and asks a login thread that still runs to stop, but
// waits for no thread: joining there can deadlock the loader, so callers
// uninitialise the library before they unload it.
#include "net/NetSocket.h"
#include "serverclient/src/CIDirLogin.h"

namespace {

__attribute__((constructor)) void OnProcessAttach()
{
    NetStartup();
}

__attribute__((destructor)) void OnProcessDetach()
{
    CIDirLogin::SignalStopForUnload();
    NetCleanup();
}

} // namespace
