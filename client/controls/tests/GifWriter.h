// Builds small GIF files for the tests: a four-colour global table and
// images coded with a clear code before every pixel, so the LZW code size
// stays at 3 bits.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct GifTestFrame {
    int x, y, width, height;
    int colorIndex; // 0 black, 1 red, 2 green, 3 blue
    int delay = 10; // hundredths; -1 writes no graphic control block
    int disposal = 0;
};

inline QByteArray MakeTestGif(int width, int height, const std::vector<GifTestFrame>& frames)
{
    QByteArray gif("GIF89a");
    auto u16 = [&gif](int v) {
        gif.append(static_cast<char>(v & 0xFF));
        gif.append(static_cast<char>((v >> 8) & 0xFF));
    };
    u16(width);
    u16(height);
    gif.append(static_cast<char>(0x81)); // global table of 4 colours
    gif.append('\0');
    gif.append('\0');
    const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    gif.append(reinterpret_cast<const char*>(table), 12);
    for (const GifTestFrame& f : frames) {
        if (f.delay >= 0) {
            gif.append("\x21\xF9\x04", 3);
            gif.append(static_cast<char>((f.disposal & 7) << 2));
            u16(f.delay);
            gif.append('\0');
            gif.append('\0');
        }
        gif.append(static_cast<char>(0x2C));
        u16(f.x);
        u16(f.y);
        u16(f.width);
        u16(f.height);
        gif.append('\0');
        gif.append(static_cast<char>(2)); // LZW minimum code size
        std::vector<int> codes;
        for (int i = 0; i < f.width * f.height; ++i) {
            codes.push_back(4); // clear
            codes.push_back(f.colorIndex);
        }
        codes.push_back(5); // end of information
        QByteArray bits;
        uint32_t acc = 0;
        int count = 0;
        for (int code : codes) {
            acc |= static_cast<uint32_t>(code) << count;
            count += 3;
            while (count >= 8) {
                bits.append(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                count -= 8;
            }
        }
        if (count > 0)
            bits.append(static_cast<char>(acc & 0xFF));
        for (int pos = 0; pos < bits.size(); pos += 255) {
            const int n = std::min<int>(255, bits.size() - pos);
            gif.append(static_cast<char>(n));
            gif.append(bits.mid(pos, n));
        }
        gif.append('\0');
    }
    gif.append(static_cast<char>(0x3B));
    return gif;
}
