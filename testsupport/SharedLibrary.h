// A shared library opened as a caller would (dlopen, then each function by
// name), for the tests of our exported C interfaces.
#pragma once

#include <dlfcn.h>

class CSharedLibrary {
public:
    explicit CSharedLibrary(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~CSharedLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    void* Find(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    // The function of that name typed as the declaration passed in.
    template <typename F>
    F* Get(F*, const char* name) const
    {
        return reinterpret_cast<F*>(Find(name));
    }

private:
    void* m_handle;
};

// The library's function of the name declared in its header.
#define ZUQ_LIBRARY_FN(lib, name) (lib).Get(&name, #name)
