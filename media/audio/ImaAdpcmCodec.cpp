/*
 * Owns one spandsp IMA ADPCM state and screens each block's header before spandsp decodes it.
 */
#include "media/audio/ImaAdpcmCodec.h"

// spandsp's headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/ima_adpcm.h>
}
// clang-format on

CImaAdpcmCodec::CImaAdpcmCodec()
{
    Reset();
}

CImaAdpcmCodec::~CImaAdpcmCodec()
{
    if (m_state)
        ima_adpcm_free(m_state);
}

bool CImaAdpcmCodec::Reset()
{
    if (m_state)
        ima_adpcm_free(m_state);
    m_state = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    return m_state != nullptr;
}

int CImaAdpcmCodec::Encode(uint8_t* out, const int16_t* pcm, int samples)
{
    return m_state ? ima_adpcm_encode(m_state, out, pcm, samples) : 0;
}

int CImaAdpcmCodec::Decode(int16_t* pcm, const uint8_t* block, int bytes)
{
    // The length test comes first, so block[2] is read only when present. The cast keeps the
    // comparison signed: a negative count is refused too.
    if (bytes < static_cast<int>(kStateBytes) || block[2] > kMaxStepIndex)
        return -1;
    return m_state ? ima_adpcm_decode(m_state, pcm, block, bytes) : 0;
}
