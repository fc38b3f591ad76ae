#include "media/video/Bmp24Head.h"

namespace {
void PutLe(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

void PutBmp24Head(uint8_t* h, uint32_t width, uint32_t height, uint32_t pixelsPerMetre)
{
    const uint32_t imageBytes = Bmp24RowBytes(width) * height;
    h[0] = 'B';
    h[1] = 'M';
    PutLe(h + 2, uint32_t(kBmp24HeadBytes) + imageBytes, 4); // file size
    PutLe(h + 10, uint32_t(kBmp24HeadBytes), 4);             // offset of the pixels
    PutLe(h + 14, 40, 4);                                    // information head size
    PutLe(h + 18, width, 4);
    PutLe(h + 22, height, 4); // positive: bottom-up rows
    PutLe(h + 26, 1, 2);      // planes
    PutLe(h + 28, 24, 2);     // bits per pixel
    PutLe(h + 34, imageBytes, 4);
    if (pixelsPerMetre) {
        PutLe(h + 38, pixelsPerMetre, 4);
        PutLe(h + 42, pixelsPerMetre, 4);
    }
}
