/*
 * Opens a shared library at most once, whichever of Load and Symbol comes first, and keeps the
 * handle for later look-ups.
 */
#include "base/ondemand/OnDemandLibrary.h"

#include <dlfcn.h>

#include <cstdio>

bool COnDemandLibrary::Load()
{
    std::call_once(m_once, [this] {
        // RTLD_NOW makes unresolved symbols fail here, where they are reported, instead of at a
        // later call.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = dlerror();
            std::fprintf(stderr, "cannot load %s (%s): %s\n", m_soname, reason ? reason : "not found", m_what);
        }
    });
    return m_handle != nullptr;
}

void* COnDemandLibrary::Symbol(const char* name)
{
    // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the
    // whole program.
    if (!Load())
        return nullptr;
    void* address = dlsym(m_handle, name);
    if (!address)
        std::fprintf(stderr, "%s has no %s: %s\n", m_soname, name, m_what);
    return address;
}
