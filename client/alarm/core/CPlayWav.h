// Plays one wave file at a time through the system's audio output layer
// (Qt Multimedia, or the silent backend without an output device or when
// ZUQ_AUDIO=null asks for it) and reports the end of the file to the
// caller's notify function with code 1, after the file's duration on the
// injectable clock. A stopped or replaced play never reports its end, so an
// old sound cannot restart or cut a new sequence.
//
// User-interface thread only: Poll (from the player's own Qt timer, or
// from tests after moving a CFakeClock) feeds the output and reports ends.
#pragma once

#include "base/WinTypes.h"
#include "client/alarm/core/WaveFile.h"
#include "client/services/IAlarmSound.h"
#include "media/audio/AudioOut.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

class CPlayWav : public IAlarmSound {
public:
    using OutputFactory = std::function<std::unique_ptr<IAudioOut>()>;

    // Without a factory: CreateAudioOut, silent when ZUQ_AUDIO=null.
    explicit CPlayWav(OutputFactory factory = {});
    ~CPlayWav() override;

    // Reads and checks the file and starts it; false (with LastError) when
    // it cannot be played, nothing else changed. The last file read is kept
    // and played again without reading while its path, size, modification
    // time and file identity stay the same; a changed or replaced file is
    // read again, a missing one refused as before.
    bool Play(const std::string& file, NotifyFn notify) override;
    // Ends the playing file; its end is never reported.
    void Stop() override;
    // Stops and releases the output device.
    void CloseDevice() override;
    std::string LastError() const override { return m_error; }

    // Feeds the output up to half a second ahead and reports the end of a
    // file whose duration has passed. Runs every 40 ms from the player's
    // timer while a file plays.
    void Poll();
    // Polls on a Qt timer (the running client) while a file plays; tests
    // poll themselves.
    void UseTimer(bool on);
    bool IsTimerRunning() const;

    bool IsPlaying() const { return m_playing; }
    // The last files started, in order (tests and the demo's log); only the
    // last kKeptPlays are kept, so a client that plays alarms for days does
    // not grow. PlayCount() counts every start.
    const std::vector<std::string>& PlayedFiles() const { return m_played; }
    uint64_t PlayCount() const { return m_playCount; }
    static constexpr size_t kKeptPlays = 64;
    const char* BackendName() const { return m_out ? m_out->BackendName() : "none"; }

private:
    static constexpr DWORD kAheadMs = 500;

    OutputFactory m_factory;
    std::unique_ptr<IAudioOut> m_out;
    int m_openRate = 0;
    int m_openChannels = 0;
    // The sound that plays (shared with the kept copy, never changed).
    std::shared_ptr<const WaveSound> m_sound;
    // The last file read and checked, and what identified it then.
    struct KeptSound {
        std::string path;
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
        std::shared_ptr<const WaveSound> sound;
    };
    KeptSound m_kept;
    // The sound of the file, from the kept copy when the file is unchanged.
    std::shared_ptr<const WaveSound> LoadSound(const std::string& file, std::string* error);
    size_t m_fed = 0; // samples written
    DWORD m_startTick = 0;
    bool m_playing = false;
    NotifyFn m_notify;
    std::string m_error;
    std::vector<std::string> m_played;
    uint64_t m_playCount = 0;
    QTimer* m_timer = nullptr;
};
