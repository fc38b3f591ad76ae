// The voice frames of the live streams and recordings: one or more voice
// blocks {0x00, 0x01, s, codec} followed by s × 2 bytes of data, one block
// being s × 2 + 4 bytes (platform/livrane/PROTOCOL.md). Codec 0 is G.726 at
// 40 kbit/s, codec 1 IMA ADPCM (DVI4: a 4-byte state header, then 4-bit
// samples); both 8 kHz mono, coded by CG726Codec and CImaAdpcmCodec.
//
// Threads: one object per stream, used by one thread at a time.
#pragma once

#include "media/audio/G726Codec.h"
#include "media/audio/ImaAdpcmCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class VoiceCodec : uint8_t { G726_40 = 0, ImaAdpcm = 1 };

constexpr int kVoiceSampleRate = 8000;
constexpr size_t kVoiceBlockHeadBytes = 4;

class CVoiceDecoder {
public:
    CVoiceDecoder() = default;

    // Appends the samples of every whole block of the frame to pcm. A
    // block with a wrong head, a size of 0 or more than 127 words, an
    // unknown codec, data past the frame's end, or an IMA ADPCM block
    // without a whole state header or with a step index past 88 ends the
    // frame (its rest is dropped). Returns the number of samples appended.
    size_t DecodeFrame(const uint8_t* data, size_t length, std::vector<int16_t>* pcm);
    // Forgets the coder state (after a gap).
    void Reset();

private:
    CG726Codec m_g726;
    CImaAdpcmCodec m_ima;
};

class CVoiceEncoder {
public:
    explicit CVoiceEncoder(VoiceCodec codec) : m_codec(codec) {}

    // Appends one voice block of the samples to out. G.726 takes a multiple
    // of 8 samples, at most 408; IMA ADPCM an even count, at most 496.
    // False (nothing appended) otherwise.
    bool EncodeBlock(const int16_t* pcm, size_t samples, std::vector<uint8_t>* out);

private:
    VoiceCodec m_codec;
    CG726Codec m_g726;
    CImaAdpcmCodec m_ima;
};
