/*
 * Paints into 32-bit QImages, either through QPainter or by writing QRgb values straight into scan
 * lines after Clip has cut the target to the image. FillEffect sends plain gradients through
 * DrawGradient to FillRect, while for textures ComposeEffect fills the shared m_dib with palette
 * indices and CCeXDib::Draw turns them into colours. Pictures run from DrawImageListFrame to
 * DrawBitmapImage, which has CreateImageEffect recolour them, lays the shadow down first and then
 * puts the picture on top. The m_alpha flag set during recolouring picks the final blend, so it
 * has to be cleared before and read after that step.
 */
#include "client/controls/CPPDrawManager.h"

#include "client/controls/ColorRef.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// COLORREF keeps red in its low byte, whereas QRgb keeps blue there, so colours must be taken
// apart with R, G and B before they are rebuilt as pixels. For 0x00204080 they give 0x80, 0x40 and
// 0x20.
int R(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
int G(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int B(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

QRgb Opaque(int r, int g, int b)
{
    return qRgb(r, g, b);
}

// The part of (x, y, width, height) inside the image.
QRect Clip(const QImage* dc, int x, int y, int width, int height)
{
    // The default QRect returned here has its bottom one less than its top, so callers that loop
    // from top() to bottom() do nothing and need no check of their own. A null dc is caught here
    // too, before any caller asks for a scan line.
    if (!dc || dc->isNull() || width <= 0 || height <= 0)
        return {};
    return QRect(x, y, width, height).intersected(dc->rect());
}

// Cubic curve that maps about -128 ... 128 onto itself but stays flat around 0: 127 gives 125, 64
// gives 16 and 20 gives 0. Dividing in two steps truncates toward zero, so negative input mirrors
// positive input.
int Cube(int v)
{
    return (v * v * v / 128) / 128;
}

} // namespace

// ---- CCeXDib ------------------------------------------------------------------------

bool CCeXDib::Create(int width, int height, int bitsPerPixel)
{
    // Freeing first means that a refused size or depth leaves an empty bitmap of depth 0, which
    // Draw and the pixel methods ignore, rather than the previous picture.
    Free();
    if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8))
        return false;
    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    // Rows are padded to whole 32-bit words as in a DIB: 5 pixels of 8 bits are 40 bits, rounded
    // up to 2 words or 8 bytes. Code that walks the bits must therefore step by RowBytes(), not by
    // the width.
    m_rowBytes = ((width * bitsPerPixel + 31) / 32) * 4;
    m_palette.assign(bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : 256, qRgb(0, 0, 0));
    m_bits.assign(static_cast<size_t>(m_rowBytes) * height, 0);
    return true;
}

void CCeXDib::Free()
{
    m_width = m_height = m_bpp = m_rowBytes = 0;
    m_palette.clear();
    m_bits.clear();
}

void CCeXDib::Clear(uint8_t value)
{
    std::fill(m_bits.begin(), m_bits.end(), value);
}

void CCeXDib::SetPaletteIndex(int index, uint8_t red, uint8_t green, uint8_t blue)
{
    if (index >= 0 && index < static_cast<int>(m_palette.size()))
        m_palette[index] = qRgb(red, green, blue);
}

void CCeXDib::SetPixelIndex(int x, int y, uint8_t index)
{
    if (m_bpp != 8 || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // Row 0 of the caller is the last row in memory, so y is mirrored: in a bitmap 10 high, y = 0
    // lands in stored row 9. GetPixelIndex mirrors the same way, and the two must stay in step.
    m_bits[static_cast<size_t>(m_height - 1 - y) * m_rowBytes + x] = index;
}

uint8_t CCeXDib::GetPixelIndex(int x, int y) const
{
    if (m_bpp != 8 || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_bits[static_cast<size_t>(m_height - 1 - y) * m_rowBytes + x];
}

void CCeXDib::BlendPalette(COLORREF colour, int percent)
{
    // The clamp keeps both weights within 0 ... 100, so a channel cannot leave 0 ... 255.
    // FillEffect passes a BYTE on to here, which may be as high as 255 and then counts as 100.
    const int p = std::clamp(percent, 0, 100);
    for (QRgb& entry : m_palette) {
        entry = qRgb((R(colour) * p + qRed(entry) * (100 - p)) / 100, (G(colour) * p + qGreen(entry) * (100 - p)) / 100,
                     (B(colour) * p + qBlue(entry) * (100 - p)) / 100);
    }
}

void CCeXDib::Draw(QImage* dc, int x, int y) const
{
    if (m_bpp != 8)
        return;
    // When x or y is negative the clipped area starts inside the bitmap; subtracting x and y again
    // in the loop finds the matching source pixel. The OR sets the alpha byte so that the result
    // is opaque.
    const QRect area = Clip(dc, x, y, m_width, m_height);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(dc->scanLine(row));
        for (int col = area.left(); col <= area.right(); ++col)
            line[col] = m_palette[GetPixelIndex(col - x, row - y)] | 0xFF000000u;
    }
}

// ---- CPPDrawManager -----------------------------------------------------------------

CPPDrawManager::CPPDrawManager()
{
    // The C library's generator: any source of 0 ... 32767 serves.
    m_rand = [this] {
        // The unsigned product wraps modulo 2^32, which the generator relies on. Bits 16 to 30
        // form the result; from the initial seed 1 the first value is 16838. The lambda works on
        // the m_seed of the object it was created in.
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<int>((m_seed >> 16) & 0x7FFF);
    };
}

int CPPDrawManager::Rand()
{
    // SetRandomSource accepts any function, so its answer is forced into the range on which the
    // divisions in ComposeEffect are based.
    return std::clamp(m_rand(), 0, 32767);
}

void CPPDrawManager::FillRect(QImage* dc, const QRect& rect, COLORREF colour)
{
    const QRect area = Clip(dc, rect.x(), rect.y(), rect.width(), rect.height());
    const QRgb pixel = Opaque(R(colour), G(colour), B(colour));
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(dc->scanLine(row));
        // right() is the last column inside the rectangle, while std::fill wants the position
        // after it, hence the + 1.
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

void CPPDrawManager::DrawGradient(QImage* dc, const QRect& rect, COLORREF start, COLORREF end, bool horizontal)
{
    const int size = horizontal ? rect.width() : rect.height();
    const int origin = horizontal ? rect.left() : rect.top();
    for (int i = 0; i < 64; ++i) {
        // Each band ends where the next begins, so rounding leaves neither gaps nor overlaps. With
        // fewer than 64 pixels some bands are empty and skipped: for size 10, bands 0 to 5 vanish
        // and band 6 paints the first pixel (60/64 = 0, 70/64 = 1).
        const int from = origin + (i * size) / 64;
        const int to = origin + ((i + 1) * size) / 64;
        if (to <= from)
            continue;
        // Band 0 has exactly the start colour, but band 63 is still 1/64 short of the end colour:
        // a channel running from 0 to 255 stops at 63 * 255 / 64 = 251.
        const COLORREF colour = static_cast<COLORREF>((R(start) * (64 - i) + R(end) * i) / 64) |
                                static_cast<COLORREF>((G(start) * (64 - i) + G(end) * i) / 64) << 8 |
                                static_cast<COLORREF>((B(start) * (64 - i) + B(end) * i) / 64) << 16;
        FillRect(dc,
                 horizontal ? QRect(from, rect.top(), to - from, rect.height())
                            : QRect(rect.left(), from, rect.width(), to - from),
                 colour);
    }
}

void CPPDrawManager::FillEffect(QImage* dc, int effect, const QRect& rect, COLORREF begin, COLORREF middle,
                                COLORREF end, BYTE granularity, BYTE blend)
{
    if (!dc || rect.width() <= 0 || rect.height() <= 0)
        return;
    const int w = rect.width();
    const int h = rect.height();
    switch (effect) {
    case 1:
    case 2:
        DrawGradient(dc, rect, begin, end, effect == 1);
        return;
    // Effects 3 and 4 run begin, end, begin; 5 and 6 run begin, middle, end. The second half takes
    // w - w / 2 so that an odd size is covered completely: 7 pixels split into 3 and 4. At size 1
    // the first half is empty and DrawGradient skips all its bands.
    case 3:
        DrawGradient(dc, QRect(rect.left(), rect.top(), w / 2, h), begin, end, true);
        DrawGradient(dc, QRect(rect.left() + w / 2, rect.top(), w - w / 2, h), end, begin, true);
        return;
    case 4:
        DrawGradient(dc, QRect(rect.left(), rect.top(), w, h / 2), begin, end, false);
        DrawGradient(dc, QRect(rect.left(), rect.top() + h / 2, w, h - h / 2), end, begin, false);
        return;
    case 5:
        DrawGradient(dc, QRect(rect.left(), rect.top(), w / 2, h), begin, middle, true);
        DrawGradient(dc, QRect(rect.left() + w / 2, rect.top(), w - w / 2, h), middle, end, true);
        return;
    case 6:
        DrawGradient(dc, QRect(rect.left(), rect.top(), w, h / 2), begin, middle, false);
        DrawGradient(dc, QRect(rect.left(), rect.top() + h / 2, w, h - h / 2), middle, end, false);
        return;
    default:
        break;
    }
    // The texture is composed at the full size of the rectangle, even where that lies outside the
    // image; clipping happens only when m_dib is drawn.
    if (effect >= 7 && effect <= 15) {
        ComposeEffect(effect, w, h, begin, middle, end, granularity, blend);
        m_dib.Draw(dc, rect.left(), rect.top());
        return;
    }
    // An effect number outside 1 ... 15 falls back to a solid fill with the begin colour.
    FillRect(dc, rect, begin);
}

void CPPDrawManager::ComposeEffect(int effect, int w, int h, COLORREF begin, COLORREF middle, COLORREF end,
                                   BYTE granularity, BYTE blend)
{
    if (!m_dib.Create(w, h, 8))
        return;
    // The palette is a colour ramp: index 0 is the end colour, the region around 128 the middle
    // colour and 255 the begin colour. The effects below therefore only compute a position on this
    // ramp. The second loop starts at index 128 and overwrites the last entry of this one with a
    // value 1/128 of the way to begin.
    for (int i = 0; i <= 128; ++i) {
        m_dib.SetPaletteIndex(i, static_cast<uint8_t>((R(end) * (128 - i) + R(middle) * i) / 128),
                              static_cast<uint8_t>((G(end) * (128 - i) + G(middle) * i) / 128),
                              static_cast<uint8_t>((B(end) * (128 - i) + B(middle) * i) / 128));
    }
    for (int j = 1; j <= 128; ++j) {
        m_dib.SetPaletteIndex(127 + j, static_cast<uint8_t>((R(begin) * j + R(middle) * (128 - j)) / 128),
                              static_cast<uint8_t>((G(begin) * j + G(middle) * (128 - j)) / 128),
                              static_cast<uint8_t>((B(begin) * j + B(middle) * (128 - j)) / 128));
    }
    // Must follow both ramp loops, since it changes the finished entries. At 100 percent every
    // entry equals the begin colour and the texture disappears.
    m_dib.BlendPalette(begin, blend);

    // A is the noise amplitude and C the divisor that brings a random number down to about 0 ... 2
    // * A. With A = 5, C is 3276 and noise() yields -5 ... 5. S is the index span left after
    // reserving A at each end, here 245, so that noise added to a ramp does not wrap the byte. The
    // max avoids a division by zero when A is 0.
    const int A = granularity;
    const int C = 32767 / std::max(2 * A, 1);
    const int S = 255 - 2 * A;
    auto noise = [&] { return Rand() / C - A; };
    uint8_t* bits = m_dib.GetBits();
    const int stride = m_dib.RowBytes();
    // This y counts stored rows, so y = 0 is the bottom row on screen, unlike in SetPixelIndex. A
    // value rising with y thus moves toward the begin colour at the top.
    auto at = [&](int k, int y) -> uint8_t& { return bits[static_cast<size_t>(y) * stride + k]; };
    auto put = [&](int k, int y, int value) { at(k, y) = static_cast<uint8_t>(value + noise()); };

    switch (effect) {
    case 7:
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, 128);
        break;
    case 8:
        // Two half-span ramps are added, giving a diagonal from the end colour at the bottom right
        // to the begin colour at the top left. With A = 5 each ramp adds at most 122, so the sum
        // stays below 255 even with noise.
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, A + (y * (S / 2)) / h + ((w - k) * (S / 2)) / w);
        break;
    case 9:
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, A + (y * S) / h);
        break;
    case 10:
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, A + ((w - k) * S) / w);
        break;
    case 11:
        // Cube keeps a broad band of the middle colour and turns quickly toward the outer colours
        // at the edges. With A = 5 the bottom row gets 128 - 125 * 123 / 128 = 8 and the centre
        // row 128 before noise.
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, 128 + (Cube((y * 255) / h - 127) * (128 - A)) / 128);
        break;
    case 12:
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, 128 + (Cube(((w - k) * 255) / w - 127) * (128 - A)) / 128);
        break;
    case 13:
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k) {
                // The sum of two cubes can go well past the ramp, unlike the single cube of
                // effects 11 and 12, so it is limited before noise is added; otherwise the cast to
                // a byte would wrap and put opposite colours side by side. The bounds are ordered
                // with min and max because A may exceed 127 and std::clamp needs the lower one
                // first.
                const int v = 128 + ((Cube((y * 255) / h - 127) + Cube(((w - k) * 255) / w - 127)) * (128 - A)) / 128;
                put(k, y, std::clamp(v, std::min(A, 255 - A), std::max(A, 255 - A)));
            }
        break;
    case 14: {
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                put(k, y, 128 + (Cube((y * 255) / h - 127) * (64 - A) * 2) / 128);
        // The bevel is at most 16 pixels wide and never more than a sixth of the width.
        const int m = std::min(w / 6, 16);
        const int quarter = (h * h) / 4;
        // Tiny rectangles have no bevel (m or the quarter would be 0).
        if (m <= 0 || quarter <= 0)
            break;
        int g = -(h / 2);
        for (int y = 0; y < h; ++y, ++g) {
            const int I = (m * g * g) / quarter;
            for (int k = 0; k < w; ++k) {
                int value = at(k, y);
                if (k < m - I)
                    value = 255 - A - (128 * k) / m;
                else if (k - (w / 2) > I + (w / 2) - m)
                    value = A + (128 * (w - k)) / m;
                // Every pixel is written again, bevelled or not, so the noise is applied a second
                // time on top of the one from the first pass.
                put(k, y, value);
            }
        }
        break;
    }
    case 15: {
        m_dib.Clear(0);
        const int stepX = std::max(32767 / w, 1);
        const int stepY = std::max(32767 / h, 1);
        const int stepL = std::max(32767 / std::min(w, h), 1);
        // Draws 200 random pairs of diagonal strokes, one running down to the left and one up to
        // the right from a mirrored column. L is at most about half the shorter side, and the
        // stroke index c lies in 0 ... 40 because 32767 / 819 is 40. SetPixelIndex drops whatever
        // falls outside the bitmap.
        for (int n = 0; n < 200; ++n) {
            const int X = Rand() / stepX;
            const int Y = Rand() / stepY;
            const int L = (Rand() / stepL) / 2;
            const auto c = static_cast<uint8_t>(Rand() / 819);
            for (int k = 0; k < L; ++k) {
                if (X - k > 0 && Y + k < h)
                    m_dib.SetPixelIndex(X - k, Y + k, c);
                if (X + k < w && Y - k > 0)
                    m_dib.SetPixelIndex(w - X + k, Y - k, c);
            }
        }
        // The two ramps share what the strokes leave free: the 40 is the highest stroke index.
        // With A = 5, T is 102, and strokes, ramps and noise add up to at most 40 + 101 + 102 + 10
        // = 253, which still fits a byte. The noise is not shifted by -A here, since the strokes
        // start at index 0.
        const int T = (S - 40) / 2;
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w; ++k)
                at(k, y) = static_cast<uint8_t>(at(k, y) + (y * T) / h + ((w - k) * T) / w + Rand() / C);
        break;
    }
    default:
        break;
    }
}

void CPPDrawManager::TileCopy(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                              int tileWidth, int tileHeight)
{
    if (!dc || source.isNull() || tileWidth <= 0 || tileHeight <= 0 || width <= 0 || height <= 0)
        return;
    QPainter painter(dc);
    painter.setClipRect(QRect(x, y, width, height));
    // The last column and row of tiles are cut to what remains: width 50 with tiles of 20 places
    // them at 0, 20 and 40, the last only 10 wide.
    for (int col = 0; col < width; col += tileWidth)
        for (int row = 0; row < height; row += tileHeight)
            painter.drawImage(QPoint(x + col, y + row), source,
                              QRect(sx, sy, std::min(tileWidth, width - col), std::min(tileHeight, height - row)));
}

namespace {

Qt::PenStyle QtPenStyle(int style)
{
    switch (style) {
    case CPPDrawManager::PEN_DASH:
        return Qt::DashLine;
    case CPPDrawManager::PEN_DOT:
        return Qt::DotLine;
    case CPPDrawManager::PEN_DASHDOT:
        return Qt::DashDotLine;
    case CPPDrawManager::PEN_DASHDOTDOT:
        return Qt::DashDotDotLine;
    // PEN_DOUBLE also arrives here and becomes solid, because its callers produce the second line
    // themselves. PEN_NULL does not get this far: they return before asking for a pen.
    default:
        return Qt::SolidLine;
    }
}

// A line from p to q without its end point, as GDI draws it.
void LineTo(QPainter& painter, QPoint p, QPoint q)
{
    // Without this check the step would be 0 and drawLine would still mark a point, although a
    // line without its end point is empty here.
    if (p == q)
        return;
    // The step is -1, 0 or 1 per axis, so q is pulled back by one pixel in the direction of
    // travel: from (0,0) to (10,0) the line handed to Qt ends at (9,0).
    const QPoint step((q.x() > p.x()) - (q.x() < p.x()), (q.y() > p.y()) - (q.y() < p.y()));
    painter.drawLine(p, q - step);
}

} // namespace

void CPPDrawManager::DrawRectangle(QImage* dc, int left, int top, int right, int bottom, COLORREF leftTop,
                                   COLORREF rightBottom, int penStyle, int width)
{
    if (!dc || penStyle == PEN_NULL || width <= 0)
        return;
    QPainter painter(dc);
    const int frames = penStyle == PEN_DOUBLE ? 2 : 1;
    for (int f = 0; f < frames; ++f) {
        // A pen is centred on its path, so half its width is taken off to keep the stroke within
        // the rectangle. The inner frame of PEN_DOUBLE sits two pen widths further in, leaving a
        // gap one pen wide: for width 3 the insets are 1 and 7.
        const int inset = width / 2 + f * 2 * width;
        const int x1 = left + inset, y1 = top + inset, x2 = right - inset, y2 = bottom - inset;
        QPen pen(ColorFromRef(leftTop), width, QtPenStyle(penStyle), Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        // The four sides form one closed path, each starting at the corner where the previous one
        // stopped. As LineTo leaves out the end point, a corner belongs to the side that starts
        // there, so the bottom left takes the leftTop colour and the top right the rightBottom
        // colour. Changing a direction changes these corners.
        LineTo(painter, {x1, y2}, {x1, y1});
        LineTo(painter, {x1, y1}, {x2, y1});
        pen.setColor(ColorFromRef(rightBottom));
        painter.setPen(pen);
        LineTo(painter, {x2, y1}, {x2, y2});
        LineTo(painter, {x2, y2}, {x1, y2});
    }
}

void CPPDrawManager::DrawLine(QImage* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle, int width)
{
    if (!dc || penStyle == PEN_NULL || width <= 0)
        return;
    QPainter painter(dc);
    painter.setPen(QPen(ColorFromRef(colour), width, QtPenStyle(penStyle), Qt::FlatCap));
    LineTo(painter, {x1, y1}, {x2, y2});
    if (penStyle == PEN_DOUBLE) {
        // The second line is shifted by two pen widths: downward for a horizontal line, to the
        // right for a vertical one, and both ways for a slanted one.
        const int dy = x1 != x2 ? 2 * width : 0;
        const int ny1 = y1 + dy, ny2 = y2 + dy;
        const int dx = ny1 == ny2 ? 0 : 2 * width;
        LineTo(painter, {x1 + dx, ny1}, {x2 + dx, ny2});
    }
}

void CPPDrawManager::BlendBitmap(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                                 int opacity)
{
    const QRect area = Clip(dc, x, y, width, height);
    if (area.isEmpty() || source.isNull())
        return;
    // Conversion gives straight 32-bit pixels, so the channels can be read directly whatever
    // format the source has.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const double p = std::clamp(opacity, 0, 100) / 100.0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        // Source rows and columns outside the bitmap are skipped, so a source smaller than the
        // target leaves the rest of dc as it was.
        const int srow = sy + row - y;
        if (srow < 0 || srow >= src.height())
            continue;
        auto* out = reinterpret_cast<QRgb*>(dc->scanLine(row));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(srow));
        for (int col = area.left(); col <= area.right(); ++col) {
            const int scol = sx + col - x;
            if (scol < 0 || scol >= src.width())
                continue;
            const QRgb s = in[scol];
            const QRgb d = out[col];
            // The source's own alpha plays no part in either branch; only opacity counts, and the
            // pixel written is opaque. At 25 percent, source 200 over destination 100 gives 50 +
            // 75 = 125.
            if (opacity >= 100) {
                out[col] = s | 0xFF000000u;
                continue;
            }
            auto mix = [p](int a, int b) { return static_cast<int>(a * p + b * (1.0 - p)); };
            out[col] = qRgb(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)));
        }
    }
}

void CPPDrawManager::AlphaBlendBitmap(QImage* dc, int x, int y, int width, int height, const QImage& source, int sx,
                                      int sy)
{
    const QRect area = Clip(dc, x, y, width, height);
    if (area.isEmpty() || source.isNull())
        return;
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const int srow = sy + row - y;
        if (srow < 0 || srow >= src.height())
            continue;
        auto* out = reinterpret_cast<QRgb*>(dc->scanLine(row));
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(srow));
        for (int col = area.left(); col <= area.right(); ++col) {
            const int scol = sx + col - x;
            if (scol < 0 || scol >= src.width())
                continue;
            const QRgb s = in[scol];
            const QRgb d = out[col];
            // The weight is taken anew for each pixel. With alpha 128, source 200 over destination
            // 100 becomes 150; alpha 0 keeps the destination colour. The result is written as
            // opaque.
            const double p = qAlpha(s) / 255.0;
            auto mix = [p](int a, int b) { return static_cast<int>(a * p + b * (1.0 - p)); };
            out[col] = qRgb(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)));
        }
    }
}

QImage CPPDrawManager::CreateImageEffect(const QImage& picture, int width, int height, DWORD effects, bool useMask,
                                         COLORREF mask, COLORREF fill)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // scaled() stretches without smoothing by default, so it repeats or drops pixels instead of
    // mixing them. That keeps the mask colour exact for the comparison below.
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, height);
    // The mask colour in pixel order with alpha 0.
    const QRgb maskPixel = qRgba(R(mask), G(mask), B(mask), 0);
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < width; ++col) {
            QRgb c = line[col];
            // Only partial alpha counts, and the flag is only ever set here, never cleared;
            // DrawBitmapImage resets it before each picture.
            if (qAlpha(c) != 0 && qAlpha(c) != 255)
                m_alpha = true;
            // A picture without an alpha channel gets alpha 255 from the conversion, which has to
            // be removed before comparing with maskPixel. In a picture that has one, alpha is
            // compared too, so only pixels that are already fully transparent can match.
            const QRgb asMask = picture.hasAlphaChannel() ? c : (c & 0x00FFFFFFu);
            if (useMask && asMask == maskPixel) {
                c = 0;
            } else {
                int r = qRed(c), g = qGreen(c), b = qBlue(c);
                // Effects combine in this fixed order, each working on the previous result: darken
                // and lighten together turn 200 into 150 and then 187. Monochrome comes last in
                // this group and replaces whatever the others produced, while alpha is kept.
                if (effects & IMAGE_EFFECT_GRAYEN)
                    r = g = b = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
                if (effects & IMAGE_EFFECT_DARKEN) {
                    r = static_cast<int>(r * 0.75);
                    g = static_cast<int>(g * 0.75);
                    b = static_cast<int>(b * 0.75);
                }
                if (effects & IMAGE_EFFECT_LIGHTEN) {
                    r = std::min(static_cast<int>(r * 1.25), 255);
                    g = std::min(static_cast<int>(g * 1.25), 255);
                    b = std::min(static_cast<int>(b * 1.25), 255);
                }
                if (effects & IMAGE_EFFECT_MONOCHROME) {
                    r = R(fill);
                    g = G(fill);
                    b = B(fill);
                }
                c = qRgba(r, g, b, qAlpha(c));
            }
            // Runs for masked pixels as well; they become white but keep alpha 0 and so stay
            // invisible.
            if (effects & IMAGE_EFFECT_INVERT)
                c = qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
            line[col] = c;
        }
    }
    return image;
}

void CPPDrawManager::DrawShadow(QImage* dc, int x, int y, int width, int height, const QImage& mask, bool gradient,
                                int depthX, int depthY)
{
    const QRect area = Clip(dc, x, y, width, height);
    if (area.isEmpty() || mask.isNull())
        return;
    depthX = std::max(depthX, 0);
    depthY = std::max(depthY, 0);
    // A: the mask's blue bytes over a white field.
    std::vector<int> a(static_cast<size_t>(width) * height, 255);
    QImage scaled;
    int ox = 0, oy = 0;
    if (gradient) {
        // Even depths are raised by one, 4 to 5 and 0 to 1, so that the blur window has a centre
        // pixel and spans exactly depth pixels.
        depthX += depthX % 2 == 0;
        depthY += depthY % 2 == 0;
        ox = depthX / 2;
        oy = depthY / 2;
        // The mask is shrunk by the depth and centred, leaving a white margin for the blur to
        // spread into. If nothing would remain, scaled stays null, the copy loop does not run and
        // the field remains white, so no shadow appears.
        if (width - depthX > 0 && height - depthY > 0)
            scaled = mask.scaled(width - depthX, height - depthY).convertToFormat(QImage::Format_RGB32);
    } else {
        scaled = mask.convertToFormat(QImage::Format_RGB32);
    }
    for (int row = 0; row < scaled.height() && row + oy < height; ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(scaled.constScanLine(row));
        for (int col = 0; col < scaled.width() && col + ox < width; ++col)
            a[static_cast<size_t>(row + oy) * width + col + ox] = qBlue(in[col]);
    }
    std::vector<double> factor(a.size());
    if (!gradient) {
        for (size_t i = 0; i < a.size(); ++i)
            factor[i] = a[i] / 255.0;
    } else {
        // Box blur with running sums: rows, then columns; outside counts 255.
        const int hx = depthX / 2, hy = depthY / 2;
        std::vector<double> rows(a.size());
        for (int row = 0; row < height; ++row) {
            const int* line = &a[static_cast<size_t>(row) * width];
            auto value = [&](int col) { return col < 0 || col >= width ? 255.0 : static_cast<double>(line[col]); };
            double sum = 0;
            // The first sum covers the window around column 0; each step then adds the column
            // entering on the right and subtracts the one leaving on the left. The subtraction
            // must use col - hx, the oldest member of the current window.
            for (int col = -hx; col <= hx; ++col)
                sum += value(col);
            for (int col = 0; col < width; ++col) {
                rows[static_cast<size_t>(row) * width + col] = sum;
                sum += value(col + hx + 1) - value(col - hx);
            }
        }
        // The column pass adds up row sums, so a row outside counts as 255 * depthX and the
        // divisor is the sum of an entirely white window. At depth 5 x 5 a window with 10 black
        // and 15 white cells gives 3825 / 6375 = 0.6.
        const double divisor = static_cast<double>(depthX) * depthY * 255.0;
        for (int col = 0; col < width; ++col) {
            auto value = [&](int row) {
                return row < 0 || row >= height ? 255.0 * depthX : rows[static_cast<size_t>(row) * width + col];
            };
            double sum = 0;
            for (int row = -hy; row <= hy; ++row)
                sum += value(row);
            for (int row = 0; row < height; ++row) {
                factor[static_cast<size_t>(row) * width + col] = sum / divisor;
                sum += value(row + hy + 1) - value(row - hy);
            }
        }
    }
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(dc->scanLine(row));
        for (int col = area.left(); col <= area.right(); ++col) {
            // The factors cover the unclipped rectangle, so the index is counted from x and y
            // rather than from the clipped area. Each colour channel is scaled by the factor and
            // the destination's alpha is kept.
            const double f = std::min(factor[static_cast<size_t>(row - y) * width + (col - x)], 1.0);
            const QRgb d = out[col];
            out[col] = qRgba(static_cast<int>(qRed(d) * f), static_cast<int>(qGreen(d) * f),
                             static_cast<int>(qBlue(d) * f), qAlpha(d));
        }
    }
}

void CPPDrawManager::DrawBitmapImage(QImage* dc, int x, int y, int width, int height, const QImage& picture,
                                     bool useMask, COLORREF mask, DWORD effects, bool shadow, int shadowX, int shadowY,
                                     int depthX, int depthY, COLORREF shadowColour)
{
    if (!dc || picture.isNull() || width <= 0 || height <= 0)
        return;
    // Clears what an earlier picture left behind; otherwise the choice of blend at the end would
    // depend on the previous call.
    m_alpha = false;
    const QImage image = CreateImageEffect(picture, width, height, effects, useMask, mask, shadowColour);
    if (shadow) {
        if (effects & (IMAGE_EFFECT_SHADOW | IMAGE_EFFECT_SOFTSHADOW)) {
            // The shadow colour where the picture is opaque, white elsewhere.
            const QImage shape =
                CreateImageEffect(picture, width, height, IMAGE_EFFECT_MONOCHROME, useMask, mask, shadowColour);
            QImage shadowMask(width, height, QImage::Format_RGB32);
            shadowMask.fill(Qt::white);
            {
                // The inner block ends the painter before DrawShadow reads the mask. Partly
                // transparent pixels mix with the white ground and so cast a weaker shadow.
                QPainter painter(&shadowMask);
                painter.drawImage(0, 0, shape);
            }
            DrawShadow(dc, x + shadowX, y + shadowY, width, height, shadowMask,
                       (effects & IMAGE_EFFECT_SOFTSHADOW) != 0, depthX, depthY);
        } else {
            // Without a shadow flag the recoloured picture itself is drawn at the offset. The
            // temporary painter ends with this statement, before dc is written again below.
            QPainter(dc).drawImage(x + shadowX, y + shadowY, image);
        }
    }
    if (m_alpha) {
        AlphaBlendBitmap(dc, x, y, width, height, image, 0, 0);
    } else {
        QPainter painter(dc);
        painter.drawImage(x, y, image); // masked pixels are fully transparent
    }
}

void CPPDrawManager::DrawImageListFrame(QImage* dc, int x, int y, int width, int height, const QImage& strip, int index,
                                        int frameWidth, int frameHeight, bool useMask, COLORREF mask, DWORD effects,
                                        bool shadow, int shadowX, int shadowY, int depthX, int depthY,
                                        COLORREF shadowColour)
{
    if (strip.isNull() || frameWidth <= 0 || frameHeight <= 0)
        return;
    // Whole frames only: integer division ignores a partial frame at the right or bottom edge. In
    // a 64 x 32 strip of 16 x 16 frames perRow is 4 and rows is 2, so index 5 is copied from (16,
    // 16).
    const int perRow = strip.width() / frameWidth;
    const int rows = strip.height() / frameHeight;
    if (index < 0 || perRow <= 0 || index >= perRow * rows)
        return;
    const QImage frame =
        strip.copy((index % perRow) * frameWidth, (index / perRow) * frameHeight, frameWidth, frameHeight);
    DrawBitmapImage(dc, x, y, width, height, frame, useMask, mask, effects, shadow, shadowX, shadowY, depthX, depthY,
                    shadowColour);
}
