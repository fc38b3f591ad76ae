// A shared library opened the first time one of its functions is asked
// for, so that a program does not load it (and the libraries it needs)
// at its start when it may never call it. A library that cannot be opened
// is reported once on standard error; its functions are then null, and
// the callers' wrappers answer as the library would on failure.
//
// Threads: any; the first use opens the library once.
#pragma once

#include <mutex>

class COnDemandLibrary {
public:
    // soname: the file name the dynamic loader finds the library by
    // (e.g. "libavcodec.so.59"); what: what goes without it, for the report.
    constexpr COnDemandLibrary(const char* soname, const char* what) : m_soname(soname), m_what(what) {}
    COnDemandLibrary(const COnDemandLibrary&) = delete;
    COnDemandLibrary& operator=(const COnDemandLibrary&) = delete;

    // The function's address, null when the library or the name is missing.
    void* Symbol(const char* name);
    // Opens the library now; false when it cannot be opened.
    bool Load();

private:
    const char* m_soname;
    const char* m_what;
    std::once_flag m_once;
    void* m_handle = nullptr;
};

// The address of name in library as the function pointer type F.
template <class F>
F OnDemandSymbol(COnDemandLibrary& library, const char* name)
{
    return reinterpret_cast<F>(library.Symbol(name));
}
