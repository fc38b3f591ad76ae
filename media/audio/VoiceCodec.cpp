/*
 * Splits a voice frame into blocks and joins their samples, and builds single blocks from PCM,
 * leaving the coding to the G.726 and IMA ADPCM coders. Both directions write straight into the
 * caller's vector, grown first, then cut to what the coder made or back to its old size. Samples
 * decoded before a bad block are kept.
 */
#include "media/audio/VoiceCodec.h"

namespace {
constexpr uint8_t kMaxBlockWords = 127;
} // namespace

void CVoiceDecoder::Reset()
{
    m_g726.Reset();
    m_ima.Reset();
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
        // Written as a subtraction, which cannot wrap: the loop condition has shown that a head
        // fits after offset.
        if (length - offset - kVoiceBlockHeadBytes < bytes)
            break;
        const uint8_t* payload = block + kVoiceBlockHeadBytes;
        const size_t before = pcm->size();
        // G.726 gives 1.6 samples a byte, IMA ADPCM 2: room for both.
        pcm->resize(before + bytes * 2);
        int got = 0;
        if (block[3] == static_cast<uint8_t>(VoiceCodec::G726_40) && m_g726.IsReady())
            got = m_g726.Decode(pcm->data() + before, payload, static_cast<int>(bytes));
        else if (block[3] == static_cast<uint8_t>(VoiceCodec::ImaAdpcm) && m_ima.IsReady())
            // A block too short for its state header, or with a step index
            // past the table, is damaged: it ends the frame.
            got = m_ima.Decode(pcm->data() + before, payload, static_cast<int>(bytes));
        else
            got = -1;
        if (got < 0) {
            pcm->resize(before);
            break;
        }
        // Cuts the spare room: a 200-byte G.726 block had space for 400 samples and yields 320.
        pcm->resize(before + static_cast<size_t>(got));
        appended += pcm->size() - before;
        offset += kVoiceBlockHeadBytes + bytes;
    }
    return appended;
}

bool CVoiceEncoder::EncodeBlock(const int16_t* pcm, size_t samples, std::vector<uint8_t>* out)
{
    // G.726 at 40 kbit/s: 5 bits a sample, 8 samples make 5 bytes.
    const size_t bytes = m_codec == VoiceCodec::G726_40 ? samples * 5 / 8 : samples / 2 + 4;
    const bool fits = m_codec == VoiceCodec::G726_40 ? samples % 8 == 0 : samples % 2 == 0;
    // The head counts 2-byte words, so an odd byte count is refused: 8 G.726 samples make 5 bytes
    // and fail, 320 make 200 bytes, 100 words.
    if (!pcm || samples == 0 || !fits || bytes % 2 != 0 || bytes / 2 > kMaxBlockWords)
        return false;
    const size_t start = out->size();
    out->resize(start + kVoiceBlockHeadBytes + bytes + 8);
    uint8_t* block = out->data() + start;
    block[0] = 0x00;
    block[1] = 0x01;
    block[2] = static_cast<uint8_t>(bytes / 2);
    block[3] = static_cast<uint8_t>(m_codec);
    const int made = m_codec == VoiceCodec::G726_40 ? m_g726.Encode(block + 4, pcm, static_cast<int>(samples))
                                                    : m_ima.Encode(block + 4, pcm, static_cast<int>(samples));
    // Also catches a coder without a state, which returns 0. The head already states the size, so
    // the data must match it exactly.
    if (made != static_cast<int>(bytes)) {
        out->resize(start);
        return false;
    }
    out->resize(start + kVoiceBlockHeadBytes + bytes);
    return true;
}
