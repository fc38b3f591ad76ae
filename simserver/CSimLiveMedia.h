// The media the simulator's live streams play: H.264 clips made at build
// time (tools/MakeLiveClip, one per channel number 1-4 and size: CIF for
// sub-streams, D1 for main streams, in the folder "live" beside the
// program), cut into access units at their delimiters, and one second of
// a 1 kHz tone as G.726 voice frames. Streams loop them.
//
// Threads: loaded once by the owner, then read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimLiveFrame {
    std::vector<uint8_t> data; // one access unit
    bool key = false;
};

struct SimLiveClip {
    std::vector<SimLiveFrame> frames;
};

class CSimLiveMedia {
public:
    // Loads the clips of the folder (empty: "live" beside the program).
    // False when a clip is missing or holds no key frame.
    bool Load(const std::string& folder = {});
    bool IsLoaded() const { return !m_clips[0][0].frames.empty(); }
    // The clip of a channel (0-based) and stream (0 main D1, 1 sub CIF).
    const SimLiveClip& Clip(int channel, int stream) const;
    // The voice frames of one second (25 frames of 320 samples).
    const std::vector<std::vector<uint8_t>>& Tone() const { return m_tone; }
    // The device snapshot (snapshot.jpg beside the clips); empty when
    // missing.
    const std::vector<uint8_t>& Snapshot() const { return m_snapshot; }

    // Cuts an elementary stream into access units (at each access-unit
    // delimiter, NAL type 9); a unit holding an IDR slice is a key frame.
    static std::vector<SimLiveFrame> SplitAccessUnits(const std::vector<uint8_t>& stream);

private:
    SimLiveClip m_clips[4][2];
    std::vector<std::vector<uint8_t>> m_tone;
    std::vector<uint8_t> m_snapshot;
};
