// Recordings for the decoder's tests, benchmarks and the sample the build
// makes: record container files with H.264 clip frames, G.726 frames of a
// tone and data frames (a 12-byte head whose second u16 is L, then L bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestRecordingOptions {
    int width = 352;
    int height = 288;
    int frames = 50; // video frames
    int fps = 25;
    int gop = 25;
    bool audio = true;         // a 1 kHz tone, one 104-byte frame per 20 ms
    int dataEveryMs = 1000;    // 0: no data frames
    int dataLength = 20;       // L
    uint64_t firstMs = 10000;  // container time of the first frame
    bool head = true;          // head data with start time and terminal information
    bool makerTag = false;     // video frames end with the maker's tag
    bool makerTagValid = true; // false: the tag's bytes are wrong
    bool ioNames = false;
    int startYear = 2024;
};

// Encoded clip frames are made once per size and count and kept.
bool WriteTestRecording(const std::string& path, const TestRecordingOptions& options);

// The head data the writer stores for these options.
std::vector<uint8_t> TestHeadData(const TestRecordingOptions& options);
