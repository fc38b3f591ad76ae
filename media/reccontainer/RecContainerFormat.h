// The record container of this project: the file layout shared by its one
// writer (CRecContainerWriter) and its one reader (CRecContainerReader).
// docs/formats/record-container.md describes it for readers of the bytes.
//
// Every integer is little-endian. A file is: the 32-byte file header, the
// 184-byte information record, the head data, the frame records, and (once
// the writer closed the file) the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RecContainer {

// File header.
constexpr char kMagic[8] = {'Z', 'U', 'Q', 'R', 'E', 'C', '0', '1'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kFileHeaderBytes = 32;
constexpr uint32_t kHdrMagic = 0;        // 8 bytes
constexpr uint32_t kHdrVersion = 8;      // u16
constexpr uint32_t kHdrHeaderBytes = 10; // u16, 32
constexpr uint32_t kHdrInfoOffset = 12;  // u32, 32
constexpr uint32_t kHdrIndexOffset = 16; // u64, 0 until the writer closed
constexpr uint32_t kHdrIndexCount = 24;  // u32 entries of the index
constexpr uint32_t kHdrFlags = 28;       // u32, 0

// Information record (184 bytes, at the offset the file header names).
constexpr uint32_t kInfoBytes = 184;
constexpr uint32_t kInfoFrameCount = 0;    // u32 frames in the file
constexpr uint32_t kInfoFirstTimeMs = 4;   // u64 container time of the first frame
constexpr uint32_t kInfoLastTimeMs = 12;   // u64 container time of the last frame
constexpr uint32_t kInfoHours = 96;        // u32 duration fields: the last
constexpr uint32_t kInfoMinutes = 100;     //   frame's container time in
constexpr uint32_t kInfoSeconds = 104;     //   whole seconds
constexpr uint32_t kInfoVideoStream = 112; // u32 stream numbers, 1..65535
constexpr uint32_t kInfoAudioStream = 116;
constexpr uint32_t kInfoDataStream = 120;
constexpr uint32_t kInfoHeadOffset = 176; // u32 file offset of the head data
constexpr uint32_t kInfoHeadLength = 180; // u32 its length

// Head data: at most this many bytes (the recorder's head is 396 at most).
constexpr uint32_t kMaxHeadBytes = 4096;

// Frame record: a 24-byte header and the frame bytes.
constexpr char kFrameMagic[4] = {'Z', 'R', 'F', 'R'};
constexpr uint32_t kFrameHeaderBytes = 24;
constexpr uint32_t kFrmMagic = 0;   // 4 bytes
constexpr uint32_t kFrmStream = 4;  // u16 stream number
constexpr uint32_t kFrmFlags = 6;   // u16, bit 0 key frame
constexpr uint32_t kFrmTimeMs = 8;  // u64 container milliseconds
constexpr uint32_t kFrmLength = 16; // u32 bytes that follow
constexpr uint32_t kFrmCheck = 20;  // u32 = length XOR 0x5A5A5A5A (a torn record is refused)
constexpr uint32_t kMaxFrameBytes = 4u << 20;
constexpr uint16_t kFlagKey = 1;

// Index: "ZRIX", u32 count, then 24-byte entries, one per frame in file order.
constexpr char kIndexMagic[4] = {'Z', 'R', 'I', 'X'};
constexpr uint32_t kIndexHeaderBytes = 8;
constexpr uint32_t kIndexEntryBytes = 24;
constexpr uint32_t kIdxOffset = 0;  // u64 file offset of the frame record
constexpr uint32_t kIdxTimeMs = 8;  // u64
constexpr uint32_t kIdxLength = 16; // u32
constexpr uint32_t kIdxStream = 20; // u16
constexpr uint32_t kIdxFlags = 22;  // u16

// Container times count from this base: a recording's first frame is at
// 10,000 ms, and readers subtract the base again.
constexpr uint64_t kTimeBaseMs = 10000;

inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

} // namespace RecContainer
