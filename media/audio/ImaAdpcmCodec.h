// The one IMA ADPCM coder of the system: 4-bit codes of 8 kHz 16-bit PCM
// in DVI4 blocks (RFC 3551 with its block header): a 4-byte state header
// (predicted sample big-endian, step index, 0), then two codes a byte,
// the first in the high nibble; over spandsp. Each block restores the
// coder state from its header, so blocks stand alone.
//
// Threads: one object per stream, used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ima_adpcm_state_s;

class CImaAdpcmCodec {
public:
    // Bytes of the state header that opens each block.
    static constexpr size_t kStateBytes = 4;
    // The last index into the coder's 89 step sizes; spandsp takes the
    // header's index unchecked, so Decode refuses a larger one.
    static constexpr uint8_t kMaxStepIndex = 88;

    CImaAdpcmCodec();
    ~CImaAdpcmCodec();
    CImaAdpcmCodec(const CImaAdpcmCodec&) = delete;
    CImaAdpcmCodec& operator=(const CImaAdpcmCodec&) = delete;

    // Starts the coder state afresh; false when spandsp gave no state.
    bool Reset();
    bool IsReady() const { return m_state != nullptr; }
    // Codes an even number of samples into one block at `out` (the state
    // header and samples / 2 bytes); returns the bytes written, 0 without
    // a state.
    int Encode(uint8_t* out, const int16_t* pcm, int samples);
    // Decodes one block of `bytes` bytes into `pcm` (room for (bytes - 4)
    // * 2 samples); returns the samples written. -1 for a block too short
    // for its state header or with a step index past the table (nothing
    // decoded); 0 without a state.
    int Decode(int16_t* pcm, const uint8_t* block, int bytes);

private:
    ima_adpcm_state_s* m_state = nullptr;
};
