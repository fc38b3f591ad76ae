/*
 * Turns planar 4:2:0 pictures into 24-bit, 32-bit or 16-bit 5-6-5 pixels, using lookup tables in
 * place of multiplications per pixel. The tables are built on first use and then only read, so all
 * calls share them. The 24-bit and 32-bit forms run the same loop and differ in how they store a
 * pixel. The 5-6-5 form has its own tables and its own luma scale, so the same input can give
 * another colour there.
 */
#include "YuvConvert.h"

#include <cstddef>
#include <cstdlib>

using std::ptrdiff_t;

namespace YuvConvert {

namespace {

// Entries are scaled by 8192, hence the shift by 13 where they are used. Luma 16 maps to 0, and
// 235 to 9535 * 219 = 2088165, which is 254 after the shift.
Tables24 BuildTables24()
{
    Tables24 t{};
    for (int s = 0; s < 256; ++s) {
        t.y[s] = 9535 * (s - 16);
        t.ub[s] = 16531 * (s - 128);
        t.ug[s] = 3203 * (s - 128);
        t.vg[s] = 6660 * (s - 128);
        t.vr[s] = 13074 * (s - 128);
    }
    return t;
}

// Luma gets no offset or gain here: with neutral chroma, luma 16 stays level 16 and gives the
// pixel 0x1082, where the 24-bit path gives black.
Tables565 BuildTables565()
{
    Tables565 t{};
    for (int s = 0; s < 256; ++s) {
        const int i = s - 128;
        // Truncation toward zero, as the integer conversion of a double does.
        t.vr[s] = static_cast<int32_t>(i * 1.4013377926421404);
        t.vg[s] = static_cast<int32_t>(i * -0.7136038186157518);
        t.ug[s] = static_cast<int32_t>(i * -0.34441087613293053);
        t.ub[s] = static_cast<int32_t>(i * 1.7734138972809665);
    }
    // The 256 extra entries on either side do the clipping. Luma plus chroma runs from 0 - 226 to
    // 255 + 225, so the shifted index stays within 30 to 736 of the 768 entries.
    for (int c = -256; c < 512; ++c) {
        const int k = c < 0 ? 0 : c > 255 ? 255 : c;
        t.r[c + 256] = static_cast<uint16_t>((k >> 3) << 11);
        t.g[c + 256] = static_cast<uint16_t>((k >> 2) << 5);
        t.b[c + 256] = static_cast<uint16_t>(k >> 3);
    }
    return t;
}

// Luma outside 16 to 235 can leave the byte range: 255 with neutral chroma comes to 278.
inline uint8_t Clip(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Calls put(row, x, b, g, r) for every pixel.
template <typename Put>
void Convert24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
               int height, Put put)
{
    const Tables24& t = Yuv24Tables();
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * uvStride;
        for (int x = 0; x < width; ++x) {
            const int32_t yy = t.y[yr[x]];
            const uint8_t uu = ur[x / 2], vv = vr[x / 2];
            put(row, x, Clip((yy + t.ub[uu]) >> 13), Clip((yy - t.ug[uu] - t.vg[vv]) >> 13),
                Clip((yy + t.vr[vv]) >> 13));
        }
    }
}

} // namespace

const Tables24& Yuv24Tables()
{
    static const Tables24 tables = BuildTables24();
    return tables;
}

const Tables565& Rgb565Tables()
{
    static const Tables565 tables = BuildTables565();
    return tables;
}

void YUV420ToRGB24(uint8_t* out, int outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   int yStride, int uvStride, int width, int height)
{
    const bool bottomUp = height < 0;
    const int rows = std::abs(height);
    Convert24(y, u, v, yStride, uvStride, width, rows, [&](int row, int x, uint8_t b, uint8_t g, uint8_t r) {
        // A negative height asks for bottom-up rows: with -4, source row 0 lands in output row 3.
        // This stride counts bytes, while the other two forms count pixels.
        uint8_t* p = out + static_cast<ptrdiff_t>(bottomUp ? rows - 1 - row : row) * outStride + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    });
}

void YUV420ToRGB32(uint32_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   int yStride, int uvStride, int width, int height)
{
    Convert24(y, u, v, yStride, uvStride, width, height, [&](int row, int x, uint8_t b, uint8_t g, uint8_t r) {
        out[static_cast<ptrdiff_t>(row) * outStridePixels + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    });
}

void YUV420ToRGB565(uint16_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                    int yStride, int uvStride, int width, int height)
{
    const Tables565& t = Rgb565Tables();
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * uvStride;
        uint16_t* o = out + static_cast<ptrdiff_t>(row) * outStridePixels;
        for (int x = 0; x < width; ++x) {
            const int yy = yr[x] + 256;
            const uint8_t uu = ur[x / 2], vv = vr[x / 2];
            o[x] = t.r[yy + t.vr[vv]] | t.g[yy + t.ug[uu] + t.vg[vv]] | t.b[yy + t.ub[uu]];
        }
    }
}

void Pixel24(uint8_t y, uint8_t u, uint8_t v, uint8_t bgr[3])
{
    // A picture of one pixel stays in row 0 and column 0, so the strides have no effect.
    YUV420ToRGB24(bgr, 3, &y, &u, &v, 1, 1, 1, 1);
}

uint16_t Pixel565(uint8_t y, uint8_t u, uint8_t v)
{
    uint16_t out = 0;
    YUV420ToRGB565(&out, 1, &y, &u, &v, 1, 1, 1, 1);
    return out;
}

} // namespace YuvConvert
