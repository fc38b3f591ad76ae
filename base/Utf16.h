// UTF-16LE texts of binary records ("wide" texts of the original system;
// never Linux wchar_t). Fields are fixed-width arrays of 16-bit units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to UTF-16 code units (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view utf16);

// Writes a text into a fixed field of `units` UTF-16LE code units at
// `field` (byte-addressed, any alignment): at most units - 1 code units,
// never half a surrogate pair, the rest zero. Returns the units written.
size_t WriteUtf16LEField(std::string_view utf8, uint8_t* field, size_t units);
// Reads a fixed UTF-16LE field up to its first zero unit or its width.
std::string ReadUtf16LEField(const uint8_t* field, size_t units);
