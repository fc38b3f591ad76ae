#include "BmpFile.h"

#include <cstdio>
#include <cstring>

namespace {
void Put16(uint8_t* p, uint16_t v)
{
    memcpy(p, &v, 2);
}
void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}
} // namespace

std::vector<uint8_t> EncodeBmp24(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(picture.width());
    const uint32_t height = static_cast<uint32_t>(picture.height());
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = stride * height;
    std::vector<uint8_t> out(54 + size_t{imageBytes}, 0);
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, 54 + imageBytes); // file size
    Put32(h + 10, 54);             // offset of the pixels
    Put32(h + 14, 40);             // information head size
    Put32(h + 18, width);
    Put32(h + 22, height); // positive: bottom-up rows
    Put16(h + 26, 1);      // planes
    Put16(h + 28, 24);     // bits per pixel
    Put32(h + 34, imageBytes);
    Put32(h + 38, 2835); // 72 dpi
    Put32(h + 42, 2835);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(static_cast<int>(height - 1 - y)));
        uint8_t* row = out.data() + 54 + size_t{y} * stride;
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
    const std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (fclose(file) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}
