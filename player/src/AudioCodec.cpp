/*
 * Wraps the spandsp G.726 and IMA ADPCM coders in encoder and decoder classes that turn one PCM
 * block into one fixed-size frame and back. A frame is a 4-byte voice header followed by the coded
 * bytes; encoders write the header once coding succeeded, decoders check it before they touch the
 * codec state. Each object owns one spandsp state, which Reset replaces, and refuses to work while
 * that state is null.
 */
#include "AudioCodec.h"

#include <spandsp.h>

namespace {

// At 40000 bit/s a sample takes 5 bits, so 160 samples code to 100 bytes, or 104 with the voice
// header.
g726_state_t* NewG726()
{
    return g726_init(nullptr, 40000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
}
// DVI4 puts its own 4-byte state header before the 4-bit samples: 4 + 160 / 2 = 84 bytes, or 88
// with the voice header.
ima_adpcm_state_t* NewAdpcm()
{
    return ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
}

} // namespace

void WriteVoiceHeader(uint8_t* out, int bytes)
{
    // The length is counted in 16-bit words without the header, low byte first: 104 bytes give 50,
    // 88 bytes give 42.
    const int words = (bytes - 4) / 2;
    out[0] = 0x00;
    out[1] = 0x01;
    out[2] = static_cast<uint8_t>(words);
    out[3] = static_cast<uint8_t>(words >> 8);
}

// Reads four bytes before anything is known about the frame, so the caller must supply at least
// those. An ADPCM header (42 * 2 + 4 = 88) fails in the G.726 decoder, which expects 104.
bool CheckVoiceHeader(const uint8_t* frame, int bytes)
{
    return frame[0] == 0x00 && frame[1] == 0x01 && (frame[2] | frame[3] << 8) * 2 + 4 == bytes;
}

// ---- G.726

CADECG726::CADECG726() : m_state(NewG726()) {}
CADECG726::~CADECG726()
{
    if (m_state)
        g726_free(m_state);
}
bool CADECG726::Reset()
{
    if (m_state)
        g726_free(m_state);
    // A failed allocation leaves null here, never the freed pointer, so the destructor and Decode
    // stay correct.
    m_state = NewG726();
    return m_state != nullptr;
}
bool CADECG726::Decode(const uint8_t* frame, int16_t* pcm, int* samples)
{
    if (!m_state || !CheckVoiceHeader(frame, kG726FrameBytes))
        return false;
    *samples = g726_decode(m_state, pcm, frame + 4, kG726FrameBytes - 4);
    return *samples == kVoiceFrameSamples;
}

CAENCG726::CAENCG726() : m_state(NewG726()) {}
CAENCG726::~CAENCG726()
{
    if (m_state)
        g726_free(m_state);
}
bool CAENCG726::Reset()
{
    if (m_state)
        g726_free(m_state);
    m_state = NewG726();
    return m_state != nullptr;
}
bool CAENCG726::Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes)
{
    // The capacity is tested first because g726_encode is given no limit for its output.
    if (!m_state || bytes != kVoicePcmBlockBytes || capacity < kG726FrameBytes)
        return false;
    const int coded = g726_encode(m_state, out + 4, pcm, kVoiceFrameSamples);
    if (coded != kG726FrameBytes - 4)
        return false;
    WriteVoiceHeader(out, kG726FrameBytes);
    *frameBytes = kG726FrameBytes;
    return true;
}

// ---- IMA ADPCM

CADECAdpcm::CADECAdpcm() : m_state(NewAdpcm()) {}
CADECAdpcm::~CADECAdpcm()
{
    if (m_state)
        ima_adpcm_free(m_state);
}
bool CADECAdpcm::Reset()
{
    if (m_state)
        ima_adpcm_free(m_state);
    m_state = NewAdpcm();
    return m_state != nullptr;
}
bool CADECAdpcm::Decode(const uint8_t* frame, int16_t* pcm, int* samples)
{
    // The step index (header byte 2) indexes the codec's 89 step sizes,
    // which it does not check.
    if (!m_state || !CheckVoiceHeader(frame, kAdpcmFrameBytes) || frame[4 + 2] > 88)
        return false;
    // The block header restores the state, so each frame stands alone.
    *samples = ima_adpcm_decode(m_state, pcm, frame + 4, kAdpcmFrameBytes - 4);
    return *samples > 0 && *samples <= kVoiceFrameSamples;
}

CAENCAdpcm::CAENCAdpcm() : m_state(NewAdpcm()) {}
CAENCAdpcm::~CAENCAdpcm()
{
    if (m_state)
        ima_adpcm_free(m_state);
}
bool CAENCAdpcm::Reset()
{
    if (m_state)
        ima_adpcm_free(m_state);
    m_state = NewAdpcm();
    return m_state != nullptr;
}
bool CAENCAdpcm::Encode(const int16_t* pcm, int bytes, uint8_t* out, int capacity, int* frameBytes)
{
    if (!m_state || bytes != kVoicePcmBlockBytes || capacity < kAdpcmFrameBytes)
        return false;
    const int coded = ima_adpcm_encode(m_state, out + 4, pcm, kVoiceFrameSamples);
    // On this failure the output may already hold coded bytes, but frameBytes is left unset.
    if (coded != kAdpcmFrameBytes - 4)
        return false;
    WriteVoiceHeader(out, kAdpcmFrameBytes);
    *frameBytes = kAdpcmFrameBytes;
    return true;
}
