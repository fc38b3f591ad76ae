// The voice-engine codecs: 8 kHz mono speech in frames of 160 samples
// (20 ms), each frame with a 4-byte header: 0x00, 0x01, then the number of
// 16-bit words that follow (u16 little-endian).
//
//   G.726 at 40 kbit/s: 104-byte frames (50 words): 100 bytes of 5-bit
//   codes, first code in the most significant bits (ITU packing).
//   4-bit IMA ADPCM: 88-byte frames (42 words): a 4-byte state header
//   (predicted sample big-endian, step index, 0) and 80 bytes of codes,
//   first code in the high nibble (RFC 3551 DVI4 with its block header).
//
// Coded by CG726Codec and CImaAdpcmCodec, the codecs of the live voice
// blocks (VoiceCodec.h), which lay another header around the same codes.
// One thread at a time per object.
#pragma once

#include "media/audio/G726Codec.h"
#include "media/audio/ImaAdpcmCodec.h"

#include <cstdint>

constexpr int kVoiceFrameSamples = 160;
constexpr int kVoicePcmBlockBytes = 320;
constexpr int kG726FrameBytes = 104;
constexpr int kAdpcmFrameBytes = 88;

class CADEC {
public:
    virtual ~CADEC() = default;
    // Resets the coding state; true on success.
    virtual bool Reset() = 0;
    virtual int Close() { return 0; }
    // Decodes one frame of FrameBytes() bytes into at most 160 samples.
    // False for a frame whose header does not announce this codec's size.
    virtual bool Decode(const uint8_t* frame, int16_t* pcm, int* samples) = 0;
    virtual int FrameBytes() const = 0;
};

class CADECG726 : public CADEC {
public:
    bool Reset() override;
    bool Decode(const uint8_t* frame, int16_t* pcm, int* samples) override;
    int FrameBytes() const override { return kG726FrameBytes; }

private:
    CG726Codec m_codec;
};

class CADECAdpcm : public CADEC {
public:
    bool Reset() override;
    bool Decode(const uint8_t* frame, int16_t* pcm, int* samples) override;
    int FrameBytes() const override { return kAdpcmFrameBytes; }

private:
    CImaAdpcmCodec m_codec;
};

class CAENC {
public:
    virtual ~CAENC() = default;
    virtual bool Reset() = 0;
    // Encodes 320 bytes (160 samples) of PCM into one frame at out, which
    // holds `capacity` bytes. False (nothing written) for another PCM size
    // or too small a capacity; else *frameBytes = the frame's size.
    virtual bool Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes) = 0;
    virtual int FrameBytes() const = 0;
};

class CAENCG726 : public CAENC {
public:
    bool Reset() override;
    bool Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes) override;
    int FrameBytes() const override { return kG726FrameBytes; }

private:
    CG726Codec m_codec;
};

class CAENCAdpcm : public CAENC {
public:
    bool Reset() override;
    bool Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes) override;
    int FrameBytes() const override { return kAdpcmFrameBytes; }

private:
    CImaAdpcmCodec m_codec;
};

// The frame header of a frame of `bytes` bytes.
void WriteVoiceHeader(uint8_t* out, int bytes);
// True when the header announces a frame of exactly `bytes` bytes.
bool CheckVoiceHeader(const uint8_t* frame, int bytes);
