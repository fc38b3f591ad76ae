// Colour conversion of planar YUV 4:2:0 pictures through lookup tables
// built once: the 24-bit path (BT.601 limited range in 13-bit fixed point,
// used for painting and BMP capture) and the RGB 5-6-5 path (full-range
// luma, used when the host asks for 16-bit drawing).
//
// Pictures of odd width or height take the chroma sample of (x / 2, y / 2),
// so the chroma planes hold (width + 1) / 2 by (height + 1) / 2 samples.
#pragma once

#include <cstdint>

namespace YuvConvert {

// The tables, exposed for tests: index 0..255.
struct Tables24 {
    int32_t y[256], ub[256], ug[256], vg[256], vr[256];
};
const Tables24& Yuv24Tables();

struct Tables565 {
    int32_t vr[256], vg[256], ug[256], ub[256];
    uint16_t r[768], g[768], b[768]; // component c at [c + 256], c = -256..511
};
const Tables565& Rgb565Tables();

// 24-bit pixels in the byte order blue, green, red; rows of outStride bytes.
// A negative height writes the rows bottom-up.
void YUV420ToRGB24(uint8_t* out, int outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                   int uvStride, int width, int height);
// The same colours as 32-bit pixels 0xFFRRGGBB (QImage::Format_RGB32),
// eight pixels at a time with the tables' exact integer arithmetic.
void YUV420ToRGB32(uint32_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   int yStride, int uvStride, int width, int height);
// The same through the tables pixel by pixel (the reference of tests).
void YUV420ToRGB32Tables(uint32_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                         int yStride, int uvStride, int width, int height);
// 16-bit pixels RRRRRGGGGGGBBBBB.
void YUV420ToRGB565(uint16_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                    int yStride, int uvStride, int width, int height);

// One pixel of each path, for tests.
void Pixel24(uint8_t y, uint8_t u, uint8_t v, uint8_t bgr[3]);
uint16_t Pixel565(uint8_t y, uint8_t u, uint8_t v);

} // namespace YuvConvert
