// A block input of the player's device layer over an input of the one
// audio layer (media/audio, AudioIn.h): the input's chunks, 8 kHz 16-bit
// mono, gathered into blocks of the size asked for at Open.
//
// Threads: Open, Close and the destructor on the owner's thread; `data`
// on the input's thread. After Close returns no `data` call runs.
#pragma once

#include "player/src/PavrelAudioDevice.h"

#include <vector>

class IAudioIn;

namespace pavrel {

class CBlockAudioIn : public IAudioIn {
public:
    explicit CBlockAudioIn(std::unique_ptr<::IAudioIn> input);
    ~CBlockAudioIn() override;
    // False for a block of no samples or of an odd byte count, or when the
    // input does not start.
    bool Open(int blockBytes, DataFn data) override;
    void Close() override;

private:
    void Gather(const int16_t* samples, size_t count);

    std::unique_ptr<::IAudioIn> m_input;
    DataFn m_data;
    size_t m_blockSamples = 0;
    std::vector<int16_t> m_pending; // the input's thread only, while open
};

} // namespace pavrel
