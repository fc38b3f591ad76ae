/*
 * Owns one spandsp G.726 state, which Encode and Decode both advance, so codes must be handled in
 * stream order.
 */
#include "media/audio/G726Codec.h"

// spandsp's headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/g726.h>
}
// clang-format on

CG726Codec::CG726Codec()
{
    Reset();
}

CG726Codec::~CG726Codec()
{
    if (m_state)
        g726_free(m_state);
}

bool CG726Codec::Reset()
{
    // Freed before the new init, so a failed one leaves m_state null and both coding calls return
    // 0.
    if (m_state)
        g726_free(m_state);
    m_state = g726_init(nullptr, 40000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    return m_state != nullptr;
}

int CG726Codec::Encode(uint8_t* out, const int16_t* pcm, int samples)
{
    return m_state ? g726_encode(m_state, out, pcm, samples) : 0;
}

int CG726Codec::Decode(int16_t* pcm, const uint8_t* codes, int bytes)
{
    return m_state ? g726_decode(m_state, pcm, codes, bytes) : 0;
}
