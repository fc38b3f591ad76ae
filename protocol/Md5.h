// MD5 message digest (RFC 1321). Passwords travel as the 32 lower-case
// hexadecimal digits of their digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMd5 {
public:
    CMd5();
    void Update(const void* data, size_t length);
    // Finishes the digest; the object must be reset before reuse.
    std::array<uint8_t, 16> Final();
    void Reset();

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_bitCount = 0;
    uint8_t m_block[64];
    size_t m_blockUsed = 0;
};

std::array<uint8_t, 16> Md5Digest(const void* data, size_t length);
// 32 lower-case hexadecimal digits ("0123456789abcdef").
std::string Md5HexText(std::string_view bytes);
