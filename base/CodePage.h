// The legacy code page ("ANSI", the Windows system code page).
//
// One process-wide 8-bit encoding, GBK unless set otherwise, used for every
// narrow text that crosses the wire, sits in a binary record or an ini file.
// In memory the system keeps UTF-8. Conversions go through iconv; bytes that
// do not decode become '?' so a bad text from a server never stops a
// conversion. Every cut to a byte limit ends on a character boundary.
// All functions are thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Sets the legacy code page by its iconv name ("GBK", "CP1252", ...).
// Returns false, leaving the setting as it was, when iconv does not know it.
bool SetLegacyCodePage(const std::string& name);
std::string GetLegacyCodePage();

// Legacy bytes to UTF-8, at most maxBytes bytes of output.
std::string AnsiToUtf8(std::string_view ansi, size_t maxBytes = std::string::npos);

// A fixed-width legacy text field of a record: read up to its first zero
// byte or its width, whichever comes first, and convert to UTF-8.
std::string AnsiFieldToUtf8(const char* field, size_t fieldBytes);

// UTF-8 to legacy bytes, at most maxBytes bytes of output.
std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes = std::string::npos);

// Writes UTF-8 text into a fixed-width legacy field: at most fieldBytes - 1
// encoded bytes, never a split character, the rest of the field zeroed.
// Returns the encoded bytes written (without the terminator).
size_t Utf8ToAnsiField(std::string_view utf8, char* field, size_t fieldBytes);

template <size_t N>
size_t SetAnsiField(char (&field)[N], std::string_view utf8)
{
    return Utf8ToAnsiField(utf8, field, N);
}

template <size_t N>
std::string GetAnsiField(const char (&field)[N])
{
    return AnsiFieldToUtf8(field, N);
}

// The number of legacy-code-page bytes the UTF-8 text encodes to.
size_t AnsiLength(std::string_view utf8);

// Longest prefix of a UTF-8 text that fits maxBytes bytes without splitting
// a character (invalid bytes count as one character each).
size_t Utf8PrefixBytes(std::string_view utf8, size_t maxBytes);
