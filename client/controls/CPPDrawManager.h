// The painter behind the HTML tooltips: solid fills, 64-band gradients and
// texture effects composed in an 8-bit palette bitmap (CCeXDib), 3D frames
// and lines with pen styles, constant-opacity and per-pixel alpha blends,
// a (blurred) shadow under a mask, and pictures with colour effects,
// transparency masks and drop shadows.
//
// A "device context" is a QImage (Format_RGB32 or Format_ARGB32[_Premultiplied]);
// colours at the interface are COLORREF (0x00BBGGRR). Every operation
// clips to the image; empty or degenerate sizes draw nothing.
//
// User-interface thread only; one manager serves one paint at a time (the
// effect bitmap and the random source are members).
#pragma once

#include "base/WinTypes.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

// A small palette bitmap: rows are stored bottom row first, as a DIB.
class CCeXDib {
public:
    virtual ~CCeXDib() = default;
    // Frees the old bitmap; false for an empty size or a depth other than
    // 1, 4 or 8 bits per pixel (only 8 is drawn).
    bool Create(int width, int height, int bitsPerPixel);
    void Free();
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int RowBytes() const { return m_rowBytes; }
    uint8_t* GetBits() { return m_bits.empty() ? nullptr : m_bits.data(); }
    void Clear(uint8_t value);
    void SetPaletteIndex(int index, uint8_t red, uint8_t green, uint8_t blue);
    // y counted from the top; outside the bitmap nothing happens.
    void SetPixelIndex(int x, int y, uint8_t index);
    uint8_t GetPixelIndex(int x, int y) const;
    // Each entry becomes (colour * p + entry * (100 - p)) / 100, p at most 100.
    void BlendPalette(COLORREF colour, int percent);
    // Copies the bitmap into dc at (x, y).
    void Draw(QImage* dc, int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    int m_rowBytes = 0;
    std::vector<QRgb> m_palette;
    std::vector<uint8_t> m_bits; // bottom row first
};

class CPPDrawManager {
public:
    // Effect flags of pictures.
    static constexpr DWORD IMAGE_EFFECT_GRAYEN = 0x0001;
    static constexpr DWORD IMAGE_EFFECT_DARKEN = 0x0002;
    static constexpr DWORD IMAGE_EFFECT_LIGHTEN = 0x0004;
    static constexpr DWORD IMAGE_EFFECT_MONOCHROME = 0x0008;
    static constexpr DWORD IMAGE_EFFECT_SHADOW = 0x0100;
    static constexpr DWORD IMAGE_EFFECT_SOFTSHADOW = 0x0200;
    static constexpr DWORD IMAGE_EFFECT_INVERT = 0x8000;
    // Pen styles of frames and lines.
    static constexpr int PEN_NULL = 0, PEN_SOLID = 1, PEN_DASH = 2, PEN_DOT = 3, PEN_DASHDOT = 4, PEN_DASHDOTDOT = 5,
                         PEN_DOUBLE = 6;

    CPPDrawManager();
    virtual ~CPPDrawManager() = default;

    // The random source of the texture effects (0 ... 32767); tests fix it.
    void SetRandomSource(std::function<int()> source) { m_rand = std::move(source); }

    void FillEffect(QImage* dc, int effect, const QRect& rect, COLORREF begin, COLORREF middle, COLORREF end,
                    BYTE granularity = 5, BYTE blendPercent = 0);
    void DrawGradient(QImage* dc, const QRect& rect, COLORREF start, COLORREF end, bool horizontal);
    void FillRect(QImage* dc, const QRect& rect, COLORREF colour);
    // Fills (x, y, width, height) with the source tile, column by column;
    // a tile of no size draws nothing.
    void TileCopy(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx, int sy, int tileWidth,
                  int tileHeight);
    void DrawRectangle(QImage* dc, int left, int top, int right, int bottom, COLORREF leftTop, COLORREF rightBottom,
                       int penStyle = PEN_SOLID, int width = 1);
    void DrawLine(QImage* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle = PEN_SOLID, int width = 1);
    // Each channel becomes trunc(source * p + destination * (1 - p)) with
    // p = opacity / 100 (a real fraction); 100 or more copies the source.
    void BlendBitmap(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                     int opacityPercent);
    // p = the source pixel's alpha / 255 (straight alpha).
    void AlphaBlendBitmap(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx, int sy);
    // The picture scaled to width x height as 32-bit pixels with the effects
    // applied (see the flags); sets the alpha flag when a pixel has alpha.
    QImage CreateImageEffect(const QImage& picture, int width, int height, DWORD effects, bool useMask, COLORREF mask,
                             COLORREF fill);
    // Darkens dc under the mask (white = no shadow): with the gradient flag
    // the mask is blurred over odd depths (running sums; the cost does not
    // grow with the depth).
    void DrawShadow(QImage* dc, int x, int y, int width, int height, const QImage& mask, bool gradient, int depthX,
                    int depthY);
    void DrawBitmapImage(QImage* dc, int x, int y, int width, int height, const QImage& picture, bool useMask,
                         COLORREF mask, DWORD effects, bool shadow, int shadowX, int shadowY, int depthX, int depthY,
                         COLORREF shadowColour);
    // One frame of a strip (frames row by row); nothing for an index
    // outside the strip or a frame of no size.
    void DrawImageListFrame(QImage* dc, int x, int y, int width, int height, const QImage& strip, int index,
                            int frameWidth, int frameHeight, bool useMask, COLORREF mask, DWORD effects, bool shadow,
                            int shadowX, int shadowY, int depthX, int depthY, COLORREF shadowColour);
    bool HasAlpha() const { return m_alpha; }

private:
    int Rand();
    void ComposeEffect(int effect, int width, int height, COLORREF begin, COLORREF middle, COLORREF end,
                       BYTE granularity, BYTE blend);

    CCeXDib m_dib;
    bool m_alpha = false;
    uint32_t m_seed = 1;
    std::function<int()> m_rand;
};
