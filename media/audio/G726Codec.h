// The one G.726 coder of the system: 40 kbit/s, 8 kHz 16-bit linear PCM,
// 5-bit codes packed first code in the most significant bits (ITU
// packing), over spandsp. The voice blocks of the live streams and the
// voice-engine frames of the media player lay their own headers around
// its codes.
//
// Threads: one object per stream, used by one thread at a time.
#pragma once

#include <cstdint>

struct g726_state_s;

class CG726Codec {
public:
    CG726Codec();
    ~CG726Codec();
    CG726Codec(const CG726Codec&) = delete;
    CG726Codec& operator=(const CG726Codec&) = delete;

    // Starts the coder state afresh; false when spandsp gave no state.
    bool Reset();
    bool IsReady() const { return m_state != nullptr; }
    // Codes `samples` samples into `out` (5 bytes for each 8 samples);
    // returns the bytes written, 0 without a state.
    int Encode(uint8_t* out, const int16_t* pcm, int samples);
    // Decodes `bytes` bytes of codes into `pcm` (room for bytes * 8 / 5
    // samples); returns the samples written, 0 without a state.
    int Decode(int16_t* pcm, const uint8_t* codes, int bytes);

private:
    g726_state_s* m_state = nullptr;
};
