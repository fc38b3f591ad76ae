/*
 * Stands in for a sound device by counting the samples offered and discarding them, so callers see
 * every write succeed.
 */
#include "media/audio/AudioOutNull.h"

#include <algorithm>

bool AudioOutNull::Open(int sampleRate, int channels)
{
    m_written = 0;
    return sampleRate > 0 && channels > 0;
}

size_t AudioOutNull::Write(const int16_t* samples, size_t count)
{
    if (!samples)
        return 0;
    m_written += count;
    return count;
}

void AudioOutNull::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
}
