// The data server's playback on a receive connection: a device's recording
// of the span sent as PlaybackRecord frames, paced, with the client's
// control frames (code 0 moves to a second of the day, code 1 holds (1) or
// sends on (0)), then End. Without real recordings (CSimRecordings) the
// made-up recording of the channel goes in records of kMediaBytes,
// kRecordsPerSecond to a second; with them, the recordings of the span
// frame by frame.
//
// Threads: each connection on its own thread; every member may be called
// from any thread.
#pragma once

#include "net/NetSocket.h"
#include "protocol/DataServerPackets.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CSimDataFiles;

class CSimDataPlayback {
public:
    explicit CSimDataPlayback(const CSimDataFiles& files) : m_files(files) {}

    // Serves one connection whose open was answered, until the client
    // closes it or the service stops.
    void Serve(SOCKET client, int wakeFd, const DownloadBlock& block);

    // The control frames of playbacks as {code, value}.
    std::vector<std::pair<uint32_t, uint32_t>> Controls() const;
    // Playback pacing: a record every this many milliseconds.
    void SetIntervalMs(int ms);

    static constexpr size_t kMediaBytes = 1024;
    static constexpr uint32_t kRecordsPerSecond = 25;

private:
    void ServeRecorded(SOCKET client, int wakeFd, const std::string& idNo, const PlaybackFields& fields);
    void AddControl(uint32_t code, uint32_t value);
    int IntervalMs() const;

    const CSimDataFiles& m_files;
    mutable std::mutex m_mutex; // guards the members below
    std::vector<std::pair<uint32_t, uint32_t>> m_controls;
    int m_intervalMs = 2;
};
