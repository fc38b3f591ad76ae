/*
 * Collects samples in whatever chunk sizes the input delivers and passes them on in blocks of one
 * fixed size, carrying the remainder over to the next chunk.
 */
#include "player/src/CBlockAudioIn.h"

#include "media/audio/AudioIn.h"

namespace pavrel {

namespace {
constexpr int kSampleRate = 8000;
} // namespace

CBlockAudioIn::CBlockAudioIn(std::unique_ptr<::IAudioIn> input) : m_input(std::move(input)) {}

CBlockAudioIn::~CBlockAudioIn()
{
    Close();
}

bool CBlockAudioIn::Open(int blockBytes, DataFn data)
{
    // The input must stop before the callback, block size and pending samples change, because its
    // thread uses them in Gather.
    Close();
    if (blockBytes <= 0 || blockBytes % 2)
        return false;
    m_data = std::move(data);
    m_blockSamples = static_cast<size_t>(blockBytes / 2);
    m_pending.clear();
    return m_input->Start(kSampleRate, [this](const int16_t* samples, size_t count) { Gather(samples, count); });
}

void CBlockAudioIn::Close()
{
    m_input->Stop();
}

// With blocks of 160 samples, a chunk of 400 yields two and leaves 80 waiting.
void CBlockAudioIn::Gather(const int16_t* samples, size_t count)
{
    m_pending.insert(m_pending.end(), samples, samples + count);
    size_t used = 0;
    for (; m_pending.size() - used >= m_blockSamples; used += m_blockSamples)
        m_data(reinterpret_cast<const uint8_t*>(m_pending.data() + used), static_cast<int>(m_blockSamples * 2));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
}

} // namespace pavrel
