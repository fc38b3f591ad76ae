/*
 * Frames voice coding in a 4-byte header: the encoders code 320 bytes of PCM behind it, and the
 * decoders check it before touching the codes. Each object keeps its own codec state, and every
 * Decode or Encode returns false until that codec is ready.
 */
#include "media/audio/AudioCodec.h"

void WriteVoiceHeader(uint8_t* out, int bytes)
{
    // The count covers the payload alone: for a 104-byte frame (104 - 4) / 2 = 50, stored as 0x32,
    // 0x00.
    const int words = (bytes - 4) / 2;
    out[0] = 0x00;
    out[1] = 0x01;
    out[2] = static_cast<uint8_t>(words);
    out[3] = static_cast<uint8_t>(words >> 8);
}

bool CheckVoiceHeader(const uint8_t* frame, int bytes)
{
    // Reads four bytes unchecked, so the caller must hold at least a header. 42 words give 42 * 2
    // + 4 = 88, which passes for ADPCM and fails for G.726.
    return frame[0] == 0x00 && frame[1] == 0x01 && (frame[2] | frame[3] << 8) * 2 + 4 == bytes;
}

// ---- G.726

bool CADECG726::Reset()
{
    return m_codec.Reset();
}

bool CADECG726::Decode(const uint8_t* frame, int16_t* pcm, int* samples)
{
    if (!m_codec.IsReady() || !CheckVoiceHeader(frame, kG726FrameBytes))
        return false;
    *samples = m_codec.Decode(pcm, frame + 4, kG726FrameBytes - 4);
    return *samples == kVoiceFrameSamples;
}

bool CAENCG726::Reset()
{
    return m_codec.Reset();
}

bool CAENCG726::Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes)
{
    if (!m_codec.IsReady() || bytes != kVoicePcmBlockBytes || capacity < kG726FrameBytes)
        return false;
    const int coded = m_codec.Encode(out + 4, pcm, kVoiceFrameSamples);
    // Any other code length would contradict the fixed word count, so the header is written only
    // after this check.
    if (coded != kG726FrameBytes - 4)
        return false;
    WriteVoiceHeader(out, kG726FrameBytes);
    *frameBytes = kG726FrameBytes;
    return true;
}

// ---- IMA ADPCM

bool CADECAdpcm::Reset()
{
    return m_codec.Reset();
}

bool CADECAdpcm::Decode(const uint8_t* frame, int16_t* pcm, int* samples)
{
    if (!m_codec.IsReady() || !CheckVoiceHeader(frame, kAdpcmFrameBytes))
        return false;
    // The block header restores the state, so each frame stands alone; a
    // step index past the table refuses the frame.
    const int decoded = m_codec.Decode(pcm, frame + 4, kAdpcmFrameBytes - 4);
    if (decoded < 0)
        return false;
    *samples = decoded;
    // *samples is already set here, so use it only when the result is true.
    return decoded > 0 && decoded <= kVoiceFrameSamples;
}

bool CAENCAdpcm::Reset()
{
    return m_codec.Reset();
}

bool CAENCAdpcm::Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes)
{
    if (!m_codec.IsReady() || bytes != kVoicePcmBlockBytes || capacity < kAdpcmFrameBytes)
        return false;
    const int coded = m_codec.Encode(out + 4, pcm, kVoiceFrameSamples);
    if (coded != kAdpcmFrameBytes - 4)
        return false;
    WriteVoiceHeader(out, kAdpcmFrameBytes);
    *frameBytes = kAdpcmFrameBytes;
    return true;
}
