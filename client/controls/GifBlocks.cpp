/*
 * Walks a GIF's blocks by their length bytes to find where each image begins and ends, and cuts
 * one image out as a GIF of its own. ParseGifBlocks fills the layout, carrying a graphic control
 * block forward to the image that follows it, and BuildSingleImageGif copies the byte ranges
 * recorded there. The builder does not check those ranges, so it needs the same data that was
 * parsed, from a parse that returned true.
 */
#include "client/controls/GifBlocks.h"

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageDescriptor = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr size_t kHeaderBytes = 13;
constexpr size_t kDescriptorBytes = 10;
constexpr size_t kMaxImages = 10000;

int ReadU16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

size_t ColourTableBytes(uint8_t packed)
{
    // The low three bits give the size: 0x87 gives 3 * (2 << 7) = 768 bytes, three for each of 256
    // colours. Without the top bit there is no table.
    return (packed & 0x80) ? 3u * (2u << (packed & 0x07)) : 0;
}

// Skips length-prefixed sub-blocks from pos; returns the position after the
// zero-length terminator, or 0 when the data ends first.
size_t SkipSubBlocks(const uint8_t* data, size_t size, size_t pos)
{
    while (pos < size) {
        const size_t length = data[pos];
        ++pos;
        if (length == 0)
            return pos;
        // Compared with what is left rather than as pos + length, so no sum can wrap; pos is at
        // most size here.
        if (length > size - pos)
            return 0;
        pos += length;
    }
    return 0;
}

} // namespace

bool IsGifData(const uint8_t* data, size_t size)
{
    return data && size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
}

bool ParseGifBlocks(const uint8_t* data, size_t size, GifLayout* out)
{
    *out = GifLayout();
    if (!IsGifData(data, size) || size < kHeaderBytes)
        return false;
    out->screenWidth = ReadU16(data + 6);
    out->screenHeight = ReadU16(data + 8);
    const size_t header = kHeaderBytes + ColourTableBytes(data[10]);
    if (header > size)
        return false;
    out->headerBytes = header;

    size_t pos = header;
    bool haveControl = false;
    GifImageBlocks pending;
    // From here on the result is true whatever the blocks hold; complete tells a walk that met the
    // trailer from one that stopped at a fault, at the end of the data or at the image limit.
    while (pos < size && out->images.size() < kMaxImages) {
        const uint8_t introducer = data[pos];
        if (introducer == kTrailer) {
            out->complete = true;
            return true;
        }
        if (introducer == kExtension) {
            if (size - pos < 2)
                return true;
            const size_t blockStart = pos;
            if (data[pos + 1] == kGraphicControl && size - pos >= 8 && data[pos + 2] >= 4) {
                haveControl = true;
                // A later control block replaces one that no image has used yet.
                pending = GifImageBlocks();
                pending.begin = blockStart;
                pending.disposal = (data[pos + 3] >> 2) & 0x07;
                pending.delay = ReadU16(data + pos + 4);
            }
            const size_t next = SkipSubBlocks(data, size, pos + 2);
            if (next == 0)
                return true;
            pos = next;
            continue;
        }
        if (introducer != kImageDescriptor || size - pos < kDescriptorBytes)
            return true;
        // With a control block the range starts at that block, and so takes in any extension
        // between it and the descriptor.
        GifImageBlocks image = haveControl ? pending : GifImageBlocks();
        if (!haveControl)
            image.begin = pos;
        haveControl = false;
        image.x = ReadU16(data + pos + 1);
        image.y = ReadU16(data + pos + 3);
        image.width = ReadU16(data + pos + 5);
        image.height = ReadU16(data + pos + 7);
        const size_t table = ColourTableBytes(data[pos + 9]);
        size_t next = pos + kDescriptorBytes;
        // The local colour table and the LZW minimum code size byte.
        if (table + 1 > size - next)
            return true;
        next = SkipSubBlocks(data, size, next + table + 1);
        if (next == 0)
            return true;
        image.end = next;
        out->images.push_back(image);
        pos = next;
    }
    return true;
}

std::string BuildSingleImageGif(const uint8_t* data, const GifLayout& layout, const GifImageBlocks& image)
{
    std::string gif(reinterpret_cast<const char*>(data), layout.headerBytes);
    // The logical screen becomes the image's own size.
    gif[6] = static_cast<char>(image.width & 0xFF);
    gif[7] = static_cast<char>(image.width >> 8);
    gif[8] = static_cast<char>(image.height & 0xFF);
    gif[9] = static_cast<char>(image.height >> 8);
    std::string blocks(reinterpret_cast<const char*>(data) + image.begin, image.end - image.begin);
    // Find this image's descriptor inside its blocks and move it to 0, 0.
    size_t pos = 0;
    // The range may open with extensions, as begin can be a control block; the descriptor is
    // looked for at the first block that is not one.
    while (pos < blocks.size() && static_cast<uint8_t>(blocks[pos]) == kExtension) {
        const size_t next = SkipSubBlocks(reinterpret_cast<const uint8_t*>(blocks.data()), blocks.size(), pos + 2);
        if (next == 0)
            break;
        pos = next;
    }
    if (pos + kDescriptorBytes <= blocks.size() && static_cast<uint8_t>(blocks[pos]) == kImageDescriptor) {
        for (size_t i = 1; i <= 4; ++i)
            blocks[pos + i] = 0;
    }
    gif += blocks;
    gif += static_cast<char>(kTrailer);
    return gif;
}
