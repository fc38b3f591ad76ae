// The export table of the server client library: every VADERID_ function
// with the ordinal callers bind to and, for the 35 that the original
// exported under a decorated name, that name. On ELF every function is
// exported under its plain name; the table keeps the rest as data.
#pragma once

#include <cstddef>

struct VaderIdExport {
    int ordinal;
    const char* name;          // the plain exported name
    const char* decoratedName; // "_name@bytes", or null
};

constexpr size_t kVaderIdExportCount = 183;
extern const VaderIdExport kVaderIdExports[kVaderIdExportCount];
