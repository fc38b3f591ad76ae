// Byte comparison with a hexdump of both sides on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexDump(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // Room for the longest piece: a newline, the 16 hex digits of a 64-bit offset, a colon and the
    // terminator make 19.
    char line[24];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            snprintf(line, sizeof(line), "\n%04zx:", i);
            text += line;
        }
        snprintf(line, sizeof(line), " %02x", bytes[i]);
        text += line;
    }
    return text;
}

inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t first = 0;
    // When one side is the beginning of the other, the loop stops at the shorter size: 4 bytes
    // against the same 4 and one more give offset 4.
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        ++first;
    return ::testing::AssertionFailure() << "first difference at offset " << first << "\nexpected (" << expected.size()
                                         << " bytes):" << HexDump(expected) << "\nactual (" << actual.size()
                                         << " bytes):" << HexDump(actual);
}

inline std::vector<uint8_t> Bytes(const void* data, size_t length)
{
    // Copies the raw bytes, so for a struct any padding is compared as well; length must not go
    // beyond the object.
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + length);
}
