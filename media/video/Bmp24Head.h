// The head of a 24-bit BMP file: the 14-byte file head and the 40-byte
// information head, for pixel rows stored bottom-up (a positive height),
// each B, G, R per pixel and padded with zeros to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kBmp24HeadBytes = 54;

// The bytes of one stored row of `width` pixels, padding included.
constexpr uint32_t Bmp24RowBytes(uint32_t width)
{
    return (width * 3 + 3) & ~3u;
}

// Writes the 54 bytes at `head`. pixelsPerMetre goes into both resolution
// fields (0: not stated); the fields not named stay as they are (zero in a
// zeroed buffer).
void PutBmp24Head(uint8_t* head, uint32_t width, uint32_t height, uint32_t pixelsPerMetre);
