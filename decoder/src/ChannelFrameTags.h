// The tags a channel's queues carry its frames under (the low byte clear).
#pragma once

#include <cstdint>

constexpr uint32_t kTagKeyVideo = 0x63643000u;
constexpr uint32_t kTagVideo = 0x63643100u;
constexpr uint32_t kTagAudio = 0x62773100u;
constexpr uint32_t kTagData = 0x63643900u;
