// What FFmpeg's libavformat reads back from a media file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AvStreamProbe {
    std::string type;  // "video", "audio"
    std::string codec; // FFmpeg codec name
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    int packets = 0;
    int keyPackets = 0;
    int64_t bytes = 0;
    double fps = 0;
};

struct AvProbe {
    bool opened = false;
    double durationSeconds = 0;
    std::vector<AvStreamProbe> streams;
    std::vector<bool> videoKeys; // key flag of each video packet
};

AvProbe ProbeMedia(const std::string& path);
// Decodes the video stream; the number of pictures and the last one's
// planes (Y, U, V) with their size.
struct AvPicture {
    int pictures = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
AvPicture DecodeLastPicture(const std::string& path);
