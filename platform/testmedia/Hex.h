// Bytes as lower-case hex text, two digits a byte, for comparing coded
// frames and heads with golden strings (a mismatch prints readably).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
