// A buffer-by-index output of the player's device layer over an output of
// the one audio layer (media/audio, AudioOut.h). Each written buffer goes
// to the output in its turn and comes back ("done") after its playing
// time at 8 kHz mono (16 bytes a millisecond); while the output still
// holds more than 200 ms not yet handed to its device the buffer waits
// longer, so a device whose clock runs slower than the system's never
// falls behind by more than that. Over the silent output it is the silent
// device of the player: buffers come back at the pace they would play.
//
// Threads: Open, Close and the destructor on the owner's thread; Write
// and SetVolume from any thread; `done` on the pacing thread.
#pragma once

#include "common/CBaseThread.h"
#include "player/src/PavrelAudioDevice.h"

#include <deque>
#include <mutex>
#include <vector>

class IAudioOut;

namespace pavrel {

class CPacedAudioOut : public IAudioOut {
public:
    explicit CPacedAudioOut(std::unique_ptr<::IAudioOut> output);
    ~CPacedAudioOut() override;
    bool Open(DoneFn done) override;
    void Write(int index, const uint8_t* pcm, int bytes) override;
    void Close() override;
    void SetVolume(int percent) override;

private:
    struct Buffer {
        int index = -1;
        std::vector<int16_t> pcm;
    };
    uint32_t Loop();
    bool WaitForRoom();

    std::unique_ptr<::IAudioOut> m_output;
    DoneFn m_done;
    std::mutex m_mutex; // guards m_queue
    std::deque<Buffer> m_queue;
    CBaseThread m_thread;
};

} // namespace pavrel
