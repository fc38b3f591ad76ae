// Splits a recorder's byte stream into "$$$$$$dc" packets in place.
//
// Packet: 8-byte magic, u32 L (bytes after the first 16), u16 type, 6 bytes
// not read, then for a media packet (type 0x6001) the 16-byte frame header
// (u32 tag, u32 length n, u32 time low, u32 time high) and n bytes of frame
// data; L >= n + 20.
//
// A length field that cannot be (smaller than the frame header, or a packet
// larger than the parse buffer) marks a false magic: parsing resyncs after
// it rather than waiting for a packet that can never complete.
//
// Threads: Append takes the lock; the rest runs on the one input thread.
#pragma once

#include "common/CMutexLock.h"

#include <cstdint>
#include <vector>

struct MediaPack {
    const uint8_t* data = nullptr; // the packet's first byte
    uint32_t length = 0;           // L + 16
    uint16_t type = 0;
    uint32_t position = 0;
};

class CMediaParse {
public:
    static constexpr char kMagic[8] = {'$', '$', '$', '$', '$', '$', 'd', 'c'};
    static constexpr uint32_t kKeepBytes = 11; // a magic and part of its length field
    static constexpr uint32_t kPackHeadBytes = 20;

    virtual ~CMediaParse() = default;
    bool Create(uint32_t bytes);
    // 0 appended; 1 when the bytes do not fit (nothing is appended).
    int Append(const uint8_t* data, uint32_t length);
    // The next complete packet, or false (keeping what may still complete).
    bool GetPack(MediaPack* pack);
    void MarkDone(const MediaPack& pack) { m_consumed = pack.position + pack.length; }
    // Moves the unread bytes to the start of the buffer.
    void Compact();
    void Reset();

    uint32_t Used() const { return m_used; }
    const uint8_t* Buffer() const { return m_buffer.data(); }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_buffer.size()); }

    // Bytes the packet waiting at the start of the buffer still lacks; 0
    // when none waits or its length is not known yet.
    uint32_t PendingNeed() const;

    // The offset of the first magic in data, or -1.
    static int FindMagic(const uint8_t* data, uint32_t length);

    enum class ScanResult { Packet, Incomplete, None };
    // Looks for the next packet in data[from, used): a complete one (at
    // *pos, *total bytes long), an incomplete one starting at *pos, or none.
    // A magic with an impossible length field is passed over.
    static ScanResult Scan(const uint8_t* data, uint32_t used, uint32_t from, uint32_t capacity, uint32_t* pos,
                           uint32_t* total);
    static uint16_t TypeOf(const uint8_t* packet) { return static_cast<uint16_t>(packet[12] | packet[13] << 8); }

private:
    void KeepFrom(uint32_t offset);

    std::vector<uint8_t> m_buffer;
    uint32_t m_used = 0;
    uint32_t m_consumed = 0;
    CMutexLock m_lock;
};
