// Standard base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding), the
// text form of the stored passwords.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character's index in the alphabet, -1 when it is not in it.
int Base64CharIndex(char c);
// Four characters for every started group of three bytes, the last group
// padded with one or two "=".
std::string Base64Encode(const uint8_t* bytes, size_t count);
// Decodes groups of four characters from the start into out; stops at the
// end of the text or at a group whose first character is neither in the
// alphabet nor "=". A group with one "=" gives two bytes, with two "=" one.
// Returns the bytes written, or -1 when a group has fewer than four
// characters, a character outside the alphabet after its first, a character
// other than "=" after an "=", three or more "=", or when the bytes would
// not fit outCapacity (nothing beyond outCapacity is ever written).
int Base64Decode(std::string_view text, uint8_t* out, size_t outCapacity);
