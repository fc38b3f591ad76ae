// Local file paths handed to the library (upload sources, firmware images,
// download targets): UTF-8 as this machine names its files, never
// converted to the legacy code page, which is for the wire alone.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// A path is taken whole up to this length; a longer one is refused rather
// than cut, which would name another file.
constexpr size_t kMaxLocalPathBytes = 4095;

// The path, or empty (which opens nothing) when it is null or too long.
inline std::string LocalPathArg(const char* path)
{
    if (!path)
        return std::string();
    const size_t length = strnlen(path, kMaxLocalPathBytes + 1);
    return length > kMaxLocalPathBytes ? std::string() : std::string(path, length);
}
