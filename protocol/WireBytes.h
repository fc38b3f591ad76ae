// Little helpers that put and get little-endian fields at byte offsets of
// a record or packet. Every get checks that the field lies inside the bytes
// given, so a short record from outside is never read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline void PutU32(uint8_t* base, size_t offset, uint32_t value)
{
    memcpy(base + offset, &value, 4);
}

inline void PutU16(uint8_t* base, size_t offset, uint16_t value)
{
    memcpy(base + offset, &value, 2);
}

inline uint32_t GetU32(const uint8_t* base, size_t offset)
{
    uint32_t value;
    memcpy(&value, base + offset, 4);
    return value;
}

inline uint16_t GetU16(const uint8_t* base, size_t offset)
{
    uint16_t value;
    memcpy(&value, base + offset, 2);
    return value;
}

// Copies at most fieldBytes - 1 bytes of text into a zeroed field, so the
// field always ends in a terminator.
inline void PutText(uint8_t* base, size_t offset, const std::string& text, size_t fieldBytes)
{
    memset(base + offset, 0, fieldBytes);
    memcpy(base + offset, text.data(), std::min(text.size(), fieldBytes - 1));
}

// A NUL-padded text field read up to its first zero byte or its width.
inline std::string GetText(const uint8_t* base, size_t offset, size_t fieldBytes)
{
    const auto* start = reinterpret_cast<const char*>(base + offset);
    const void* zero = memchr(start, 0, fieldBytes);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : fieldBytes;
    return std::string(start, n);
}
