// What Vidrane's writer and reader share of the file layout: the three
// streams and their chunk codes, the voice block, the index flags and the
// bound on the index. Internal to the library.
#pragma once

#include "media/avi/AviBytes.h"

#include <cstdint>

namespace vidrane {

constexpr int kStreams = 3;
constexpr uint32_t kAudioBlockBytes = 104;  // one voice-engine G.726 frame
constexpr uint32_t kAudioBlocksPerSec = 50; // 20 ms each
constexpr uint32_t kIndexKeyFrame = 0x10;   // AVIIF_KEYFRAME
constexpr uint32_t kMaxIndexEntries = 8u << 20;

constexpr uint32_t kChunkIds[kStreams] = {AviFourCc("00dc"), AviFourCc("01wb"), AviFourCc("02dc")};

} // namespace vidrane
