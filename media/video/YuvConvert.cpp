/*
 * Converts planar YUV 4:2:0 pictures to 24-bit, 32-bit and 16-bit 565 pixels. The 24-bit and
 * 32-bit forms share one fixed-point arithmetic, held in tables that are built at first use.
 * YUV420ToRGB32 does the same sums in vector code, sixteen or eight columns at a time, and leaves
 * the remaining columns to the tables, so all its paths must keep the same factors and rounding.
 * The 565 form has tables and factors of its own, and its colours differ slightly from the others.
 */
#include "media/video/YuvConvert.h"

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// The AVX2 row converter is built in on x86-64 even when the rest is compiled for less; HasAvx2
// decides at run time whether it is used.
#define ZUQ_HAVE_AVX2_PATH 1
#endif
#include <cstdlib>
#include <cstring>

using std::ptrdiff_t;

namespace YuvConvert {

namespace {

// Factors are scaled by 8192, which the shift by 13 takes out again: 9535 / 8192 is about 1.164.
// Luma 16 gives 0, and luma 235 gives 219 x 9535 = 2088165, which shifts down to 254. The two
// green tables hold positive factors, so their entries are subtracted in use.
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
    // Covers every sum YUV420ToRGB565 can form, so it needs no clipping per pixel: the blue
    // offsets reach furthest, from -226 to 225, which with luma 0 to 255 gives -226 to 480.
    for (int c = -256; c < 512; ++c) {
        const int k = c < 0 ? 0 : c > 255 ? 255 : c;
        // Each entry is already in its bit position, so three lookups can simply be ORed: 200 in
        // all three channels gives 51200 | 1600 | 25.
        t.r[c + 256] = static_cast<uint16_t>((k >> 3) << 11);
        t.g[c + 256] = static_cast<uint16_t>((k >> 2) << 5);
        t.b[c + 256] = static_cast<uint16_t>(k >> 3);
    }
    return t;
}

inline uint8_t Clip(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Calls put(row, x, b, g, r) for every pixel.
template <typename Put>
void Convert24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width, int height,
               Put put)
{
    const Tables24& t = Yuv24Tables();
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        // Two rows and two columns share one chroma sample. In a picture 5 wide, column 4 reads
        // sample 2, so the chroma planes must be rounded up to 3 samples.
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * uvStride;
        for (int x = 0; x < width; ++x) {
            const int32_t yy = t.y[yr[x]];
            const uint8_t uu = ur[x / 2], vv = vr[x / 2];
            // For y 81, u 90, v 240 the luma term is 65 x 9535 = 619775. Red adds 112 x 13074 and
            // shifts to 254; green comes to -4431, which shifts to -1 and clips to 0; blue comes
            // to -8403, shifts to -2 and clips to 0.
            put(row, x, Clip((yy + t.ub[uu]) >> 13), Clip((yy - t.ug[uu] - t.vg[vv]) >> 13),
                Clip((yy + t.vr[vv]) >> 13));
        }
    }
}

} // namespace

const Tables24& Yuv24Tables()
{
    // A local static is built once even when several threads make the first call together.
    static const Tables24 tables = BuildTables24();
    return tables;
}

const Tables565& Rgb565Tables()
{
    static const Tables565 tables = BuildTables565();
    return tables;
}

void YUV420ToRGB24(uint8_t* out, int outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                   int uvStride, int width, int height)
{
    // A negative height writes the rows upside down: of 4 rows, source row 0 goes to output row 3.
    // Bytes past width x 3 in an output row are left as they were, so the caller fills any
    // padding.
    const bool bottomUp = height < 0;
    const int rows = std::abs(height);
    Convert24(y, u, v, yStride, uvStride, width, rows, [&](int row, int x, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = out + static_cast<ptrdiff_t>(bottomUp ? rows - 1 - row : row) * outStride + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    });
}

#if defined(__SSE2__)
namespace {

// Eight pixels of one row with the same integer arithmetic as the tables:
// the table entries are factor x (sample - offset), so pairs of 16-bit
// samples times pairs of factors (pmaddwd) give each sum exactly, the
// arithmetic shift by 13 rounds like the scalar >>, and the saturating packs
// clip to 0..255 as the scalar path does.
inline void Convert8(uint32_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ys = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero),
                                     _mm_set1_epi16(16));
    // Copies exactly the four chroma samples that eight pixels use, at any alignment, without
    // reading beyond them.
    int32_t u4, v4;
    std::memcpy(&u4, u, 4);
    std::memcpy(&v4, v, 4);
    __m128i us = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero);
    __m128i vs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero);
    us = _mm_sub_epi16(_mm_unpacklo_epi16(us, us), _mm_set1_epi16(128)); // u0 u0 u1 u1 ...
    vs = _mm_sub_epi16(_mm_unpacklo_epi16(vs, vs), _mm_set1_epi16(128));

    const __m128i kB = _mm_set1_epi32(16531 << 16 | 9535);                                 // (y, u) x (9535, 16531)
    const __m128i kR = _mm_set1_epi32(13074 << 16 | 9535);                                 // (y, v) x (9535, 13074)
    const __m128i kG = _mm_set1_epi32(static_cast<int32_t>(uint32_t(-3203) << 16 | 9535)); // (y, u)
    // Green needs three products but pmaddwd sums two, so v is paired with zero and added
    // separately. The green chroma factors are negative here, where the scalar code subtracts.
    const __m128i kGv = _mm_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-6660))));   // (v, 0)

    // Sums of the low and high four pixels, shifted.
    const __m128i yuLo = _mm_unpacklo_epi16(ys, us), yuHi = _mm_unpackhi_epi16(ys, us);
    const __m128i yvLo = _mm_unpacklo_epi16(ys, vs), yvHi = _mm_unpackhi_epi16(ys, vs);
    const __m128i v0Lo = _mm_unpacklo_epi16(vs, zero), v0Hi = _mm_unpackhi_epi16(vs, zero);
    const __m128i bLo = _mm_srai_epi32(_mm_madd_epi16(yuLo, kB), 13);
    const __m128i bHi = _mm_srai_epi32(_mm_madd_epi16(yuHi, kB), 13);
    const __m128i rLo = _mm_srai_epi32(_mm_madd_epi16(yvLo, kR), 13);
    const __m128i rHi = _mm_srai_epi32(_mm_madd_epi16(yvHi, kR), 13);
    const __m128i gLo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yuLo, kG), _mm_madd_epi16(v0Lo, kGv)), 13);
    const __m128i gHi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yuHi, kG), _mm_madd_epi16(v0Hi, kGv)), 13);

    // After the shift the sums lie between -277 and 534, so the pack to 16 bits changes nothing
    // and the clipping happens in the pack to bytes.
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(bLo, bHi), zero);
    const __m128i g = _mm_packus_epi16(_mm_packs_epi32(gLo, gHi), zero);
    const __m128i r = _mm_packus_epi16(_mm_packs_epi32(rLo, rHi), zero);
    const __m128i bg = _mm_unpacklo_epi8(b, g);
    // Interleaved with bg this gives the bytes B, G, R, 0xFF, the same 0xFFRRGGBB word the table
    // path builds.
    const __m128i ra = _mm_unpacklo_epi8(r, _mm_set1_epi8(static_cast<char>(0xFF)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, ra));
}

#if defined(ZUQ_HAVE_AVX2_PATH)
// Sixteen pixels, as Convert8 with 256-bit registers, where the processor
// has AVX2. The unpacks work within each 128-bit half, so the two halves'
// results are put back in pixel order before they are stored.
__attribute__((target("avx2"))) void ConvertRowAvx2(uint32_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                    int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kB = _mm256_set1_epi32(16531 << 16 | 9535);
    const __m256i kR = _mm256_set1_epi32(13074 << 16 | 9535);
    const __m256i kG = _mm256_set1_epi32(static_cast<int32_t>(uint32_t(-3203) << 16 | 9535));
    const __m256i kGv = _mm256_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(-6660))));
    const __m256i y16 = _mm256_set1_epi16(16), c128 = _mm256_set1_epi16(128);
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    // Count must be a multiple of 16: each step reads and writes sixteen whole pixels, so a count
    // of 20 would run on to pixel 31.
    for (int x = 0; x < count; x += 16) {
        const __m256i ys =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), y16);
        const __m128i u8 = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)));
        const __m128i v8 = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        const __m256i us =
            _mm256_sub_epi16(_mm256_set_m128i(_mm_unpackhi_epi16(u8, u8), _mm_unpacklo_epi16(u8, u8)), c128);
        const __m256i vs =
            _mm256_sub_epi16(_mm256_set_m128i(_mm_unpackhi_epi16(v8, v8), _mm_unpacklo_epi16(v8, v8)), c128);
        // The low unpack holds pixels 0-3 and 8-11, the high one 4-7 and 12-15. The packs below
        // also work within halves and so bring each channel back to 0-7 and 8-15.
        const __m256i yuLo = _mm256_unpacklo_epi16(ys, us), yuHi = _mm256_unpackhi_epi16(ys, us);
        const __m256i yvLo = _mm256_unpacklo_epi16(ys, vs), yvHi = _mm256_unpackhi_epi16(ys, vs);
        const __m256i v0Lo = _mm256_unpacklo_epi16(vs, zero), v0Hi = _mm256_unpackhi_epi16(vs, zero);
        const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yuLo, kB), 13),
                                                                 _mm256_srai_epi32(_mm256_madd_epi16(yuHi, kB), 13)),
                                              zero);
        const __m256i r = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yvLo, kR), 13),
                                                                 _mm256_srai_epi32(_mm256_madd_epi16(yvHi, kR), 13)),
                                              zero);
        const __m256i g = _mm256_packus_epi16(
            _mm256_packs_epi32(
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yuLo, kG), _mm256_madd_epi16(v0Lo, kGv)), 13),
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yuHi, kG), _mm256_madd_epi16(v0Hi, kGv)), 13)),
            zero);
        const __m256i bg = _mm256_unpacklo_epi8(b, g), ra = _mm256_unpacklo_epi8(r, alpha);
        const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
        // lo holds pixels 0-3 and 8-11, hi 4-7 and 12-15; 0x20 joins the two lower halves into
        // 0-7, 0x31 the two upper ones into 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

bool HasAvx2()
{
    // Asked once and kept. ConvertRowAvx2 must not run where this is false, as the processor would
    // fault on its instructions.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

} // namespace
#endif

void YUV420ToRGB32(uint32_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   int yStride, int uvStride, int width, int height)
{
    int done = 0; // columns converted eight at a time
#if defined(__SSE2__)
    done = width & ~7;
#if defined(ZUQ_HAVE_AVX2_PATH)
    // With AVX2 a width of 94 splits into 80 columns by sixteens, 8 by Convert8 and 6 through the
    // tables; without it, Convert8 does the first 88.
    const int wide = HasAvx2() ? width & ~15 : 0;
#else
    const int wide = 0;
#endif
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * uvStride;
        uint32_t* o = out + static_cast<ptrdiff_t>(row) * outStridePixels;
#if defined(ZUQ_HAVE_AVX2_PATH)
        if (wide)
            ConvertRowAvx2(o, yr, ur, vr, wide);
#endif
        for (int x = wide; x < done; x += 8)
            Convert8(o + x, yr + x, ur + x / 2, vr + x / 2);
    }
#endif
    // Without SSE2 done is still 0, and the whole picture goes through the loop below.
    if (done == width)
        return;
    // The columns left over go through the tables.
    const Tables24& t = Yuv24Tables();
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * uvStride;
        uint32_t* o = out + static_cast<ptrdiff_t>(row) * outStridePixels;
        for (int x = done; x < width; ++x) {
            const int32_t yy = t.y[yr[x]];
            const uint8_t uu = ur[x / 2], vv = vr[x / 2];
            o[x] = 0xFF000000u | uint32_t(Clip((yy + t.vr[vv]) >> 13)) << 16 |
                   uint32_t(Clip((yy - t.ug[uu] - t.vg[vv]) >> 13)) << 8 | Clip((yy + t.ub[uu]) >> 13);
        }
    }
}

void YUV420ToRGB32Tables(uint32_t* out, int outStridePixels, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                         int yStride, int uvStride, int width, int height)
{
    // Gives the same pixels as YUV420ToRGB32, with every column taken from the tables whatever the
    // processor.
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
            // Luma is used as it is, without the offset of 16; the 256 moves negative sums into
            // the tables. For y 81, u 90, v 240 the sums are red 81 + 156 = 237, green 81 + 13 -
            // 79 = 15 and blue 81 - 67 = 14, giving 0xE861.
            const int yy = yr[x] + 256;
            const uint8_t uu = ur[x / 2], vv = vr[x / 2];
            o[x] = t.r[yy + t.vr[vv]] | t.g[yy + t.ug[uu] + t.vg[vv]] | t.b[yy + t.ub[uu]];
        }
    }
}

void Pixel24(uint8_t y, uint8_t u, uint8_t v, uint8_t bgr[3])
{
    // A picture of one pixel, so a single colour is computed exactly as in a whole picture; three
    // bytes are written.
    YUV420ToRGB24(bgr, 3, &y, &u, &v, 1, 1, 1, 1);
}

uint16_t Pixel565(uint8_t y, uint8_t u, uint8_t v)
{
    uint16_t out = 0;
    YUV420ToRGB565(&out, 1, &y, &u, &v, 1, 1, 1, 1);
    return out;
}

} // namespace YuvConvert
