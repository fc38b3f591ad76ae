/*
 * Turns a picture into BMP bytes in memory, then writes them to disk in one step; an empty vector
 * from the encoder makes the writer return false.
 */
#include "platform/dexalon/BmpFile.h"

#include "base/AtomicFile.h"
#include "media/video/Bmp24Head.h"

#include <string_view>

std::vector<uint8_t> EncodeBmp24(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(picture.width());
    const uint32_t height = static_cast<uint32_t>(picture.height());
    const uint32_t stride = Bmp24RowBytes(width);
    // The zero fill supplies the row padding, as the loop writes only width * 3 bytes: at width 3,
    // 9 of 12.
    std::vector<uint8_t> out(kBmp24HeadBytes + size_t{stride} * height, 0);
    PutBmp24Head(out.data(), width, height, 2835); // 72 dpi
    for (uint32_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(static_cast<int>(height - 1 - y)));
        uint8_t* row = out.data() + kBmp24HeadBytes + size_t{y} * stride;
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(qBlue(line[x]));
            row[x * 3 + 1] = static_cast<uint8_t>(qGreen(line[x]));
            row[x * 3 + 2] = static_cast<uint8_t>(qRed(line[x]));
        }
    }
    return out;
}

bool WriteBmp24(const QImage& picture, const std::string& path)
{
    const std::vector<uint8_t> bytes = EncodeBmp24(picture);
    if (bytes.empty() || path.empty())
        return false;
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
