// Test and benchmark media: H.264 access units in Annex B form, made with
// FFmpeg's libx264 encoder from a moving test picture, and PCM tones.
#pragma once

#include <cstdint>
#include <vector>

struct H264TestFrame {
    std::vector<uint8_t> data; // one access unit, starting with 00 00 00 01
    bool key = false;
};

enum class TestPicture {
    Gradient, // smooth moving gradient: small frames, cheap to decode
    Textured, // fine moving texture, as a camera's detail and noise give
};

// `count` frames of width x height (even sizes), a key frame every `gop`
// frames, each key frame carrying its SPS and PPS. Empty when the encoder
// is missing.
std::vector<H264TestFrame> MakeH264Frames(int width, int height, int count, int gop = 25,
                                          TestPicture picture = TestPicture::Gradient);

// A sine tone of 16-bit samples at 8 kHz.
std::vector<int16_t> MakeTone(double hz, int samples, double amplitude = 8000);
