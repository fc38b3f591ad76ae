#include "VoiceCodec.h"

// spandsp's headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/g726.h>
#include <spandsp/ima_adpcm.h>
}
// clang-format on

namespace {
constexpr uint8_t kMaxBlockWords = 127;
// An IMA ADPCM block opens with its coder state: the predicted sample (2
// bytes), the step index into the codec's 89 step sizes, and a zero byte.
constexpr size_t kImaStateBytes = 4;
constexpr uint8_t kImaMaxStepIndex = 88;
} // namespace

CVoiceDecoder::CVoiceDecoder()
{
    Reset();
}

CVoiceDecoder::~CVoiceDecoder()
{
    g726_free(m_g726);
    ima_adpcm_free(m_ima);
}

void CVoiceDecoder::Reset()
{
    g726_free(m_g726);
    ima_adpcm_free(m_ima);
    m_g726 = g726_init(nullptr, 40000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    m_ima = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
}

size_t CVoiceDecoder::DecodeFrame(const uint8_t* data, size_t length, std::vector<int16_t>* pcm)
{
    size_t appended = 0;
    size_t offset = 0;
    while (data && length - offset >= kVoiceBlockHeadBytes) {
        const uint8_t* block = data + offset;
        const uint8_t words = block[2];
        if (block[0] != 0x00 || block[1] != 0x01 || words == 0 || words > kMaxBlockWords)
            break;
        const size_t bytes = size_t{words} * 2;
        if (length - offset - kVoiceBlockHeadBytes < bytes)
            break;
        const uint8_t* payload = block + kVoiceBlockHeadBytes;
        const size_t before = pcm->size();
        // G.726 gives 1.6 samples a byte, IMA ADPCM 2: room for both.
        pcm->resize(before + bytes * 2);
        int got = 0;
        if (block[3] == static_cast<uint8_t>(VoiceCodec::G726_40) && m_g726)
            got = g726_decode(m_g726, pcm->data() + before, payload, static_cast<int>(bytes));
        else if (block[3] == static_cast<uint8_t>(VoiceCodec::ImaAdpcm) && m_ima) {
            // The codec takes the state header as given: a block too short
            // to hold it, or with a step index past the table, is damaged.
            if (bytes < kImaStateBytes || payload[2] > kImaMaxStepIndex) {
                pcm->resize(before);
                break;
            }
            got = ima_adpcm_decode(m_ima, pcm->data() + before, payload, static_cast<int>(bytes));
        } else {
            pcm->resize(before);
            break;
        }
        pcm->resize(before + static_cast<size_t>(got > 0 ? got : 0));
        appended += pcm->size() - before;
        offset += kVoiceBlockHeadBytes + bytes;
    }
    return appended;
}

CVoiceEncoder::CVoiceEncoder(VoiceCodec codec) : m_codec(codec)
{
    if (codec == VoiceCodec::G726_40)
        m_g726 = g726_init(nullptr, 40000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    else
        m_ima = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
}

CVoiceEncoder::~CVoiceEncoder()
{
    g726_free(m_g726);
    ima_adpcm_free(m_ima);
}

bool CVoiceEncoder::EncodeBlock(const int16_t* pcm, size_t samples, std::vector<uint8_t>* out)
{
    // G.726 at 40 kbit/s: 5 bits a sample, 8 samples make 5 bytes.
    const size_t bytes = m_codec == VoiceCodec::G726_40 ? samples * 5 / 8 : samples / 2 + 4;
    const bool fits = m_codec == VoiceCodec::G726_40 ? samples % 8 == 0 : samples % 2 == 0;
    if (!pcm || samples == 0 || !fits || bytes % 2 != 0 || bytes / 2 > kMaxBlockWords)
        return false;
    const size_t start = out->size();
    out->resize(start + kVoiceBlockHeadBytes + bytes + 8);
    uint8_t* block = out->data() + start;
    block[0] = 0x00;
    block[1] = 0x01;
    block[2] = static_cast<uint8_t>(bytes / 2);
    block[3] = static_cast<uint8_t>(m_codec);
    const int made = m_codec == VoiceCodec::G726_40
                         ? g726_encode(m_g726, block + 4, pcm, static_cast<int>(samples))
                         : ima_adpcm_encode(m_ima, block + 4, pcm, static_cast<int>(samples));
    if (made != static_cast<int>(bytes)) {
        out->resize(start);
        return false;
    }
    out->resize(start + kVoiceBlockHeadBytes + bytes);
    return true;
}
