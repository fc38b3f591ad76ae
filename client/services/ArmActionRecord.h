// The alarm-action record of one device (4624 bytes, stored in the
// per-login "AlarmAction" folder): a 16-byte head and 48 linkage items of
// 96 bytes; item k starts at byte 16 + 96 k. Packed, little-endian.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct _tagArmActionItem {
    uint32_t reserved0;     // +0
    uint32_t videoPopup;    // +4  show the alarm video
    int32_t channel;        // +8
    int32_t stream;         // +12
    uint32_t sound;         // +16 play the sound file
    char soundFile[32];     // +20 file name in the alarm sound folder, legacy text
    int32_t soundRepeat;    // +52 times the file is played
    uint32_t reserved56;    // +56
    uint32_t mapFocus;      // +60 focus the vehicle on the map
    uint32_t record;        // +64 record the channel locally
    int16_t recordSeconds;  // +68 length of the linked recording
    uint8_t reserved70[26]; // +70
};
static_assert(sizeof(_tagArmActionItem) == 96);

struct _tagArmAction {
    uint32_t deviceKey;  // 0
    uint32_t enabled;    // 4
    uint32_t activeFrom; // 8  second of the day
    uint32_t activeTo;   // 12 second of the day
    _tagArmActionItem item[48];
};
static_assert(sizeof(_tagArmAction) == 4624);
#pragma pack(pop)
