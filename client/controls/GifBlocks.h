// The block structure of a GIF file (GIF87a/GIF89a), walked without
// decoding any picture: the logical screen, and for every image its
// position, size, delay and disposal method and the byte range of its
// blocks. Every read is bounded by the data; a truncated or malformed file
// yields the images that were complete before the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifImageBlocks {
    size_t begin = 0; // its graphic control block, or its image descriptor
    size_t end = 0;   // one past the last byte of its image data
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int delay = -1;   // hundredths of a second; -1 without a control block
    int disposal = 0; // bits 2 to 4 of the control block's packed field
};

struct GifLayout {
    int screenWidth = 0;
    int screenHeight = 0;
    size_t headerBytes = 0; // 13-byte header plus the global colour table
    std::vector<GifImageBlocks> images;
    bool complete = false; // the trailer was reached without a fault
};

// True when the data starts with "GIF".
bool IsGifData(const uint8_t* data, size_t size);
// False when the header itself is cut short (or the data is no GIF).
bool ParseGifBlocks(const uint8_t* data, size_t size, GifLayout* out);
// A one-image GIF of the image's own size: the header with the global
// colour table, the image's blocks (its position moved to 0, 0) and a
// trailer.
std::string BuildSingleImageGif(const uint8_t* data, const GifLayout& layout, const GifImageBlocks& image);
