// Reads a device-list reply body (ConfigPackets.h) as it arrives, in
// pieces of any size, and hands each record on as soon as it is whole: the
// body of a large fleet (131 MB at 100,000 devices) is never held at once.
//
// The counts are checked against the body length the header announced
// before any record is handed on: counts whose records reach beyond it
// refuse the reply. Bytes after the last record are ignored, as
// ParseDevListReply ignores them; bytes beyond the announced length fail.
//
// The group records are held until the first device record is whole (or
// the body ends), then handed on together in their order before it: a
// reply broken off within its groups hands on nothing. They are few
// (at most kMaxFleetGroups, 112 bytes each).
//
// Pure bytes: no sockets, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDevListReader {
public:
    // What receives the records: kind 1 a group, 0 a device. Returns false
    // to stop reading (the reply then fails).
    class ISink {
    public:
        virtual ~ISink() = default;
        virtual bool OnRecord(int kind, const uint8_t* record) = 0;
    };

    // bodyLength: the body the reply's header announced.
    CDevListReader(size_t bodyLength, ISink& sink);

    // The next bytes of the body. False once the reply fails: counts
    // beyond the announced body, bytes beyond it, or the sink stopping.
    bool Feed(const uint8_t* data, size_t length);
    // Whether every announced byte arrived and every record was handed on
    // (false for a body too short for its counts).
    bool Finish();
    // Whether any record was handed on.
    bool Delivered() const { return m_delivered; }
    bool Failed() const { return m_failed; }

private:
    bool Take(const uint8_t* record, size_t size);
    bool Deliver(int kind, const uint8_t* record);
    bool FlushGroups();

    const size_t m_bodyLength;
    ISink& m_sink;
    size_t m_received = 0;
    uint8_t m_counts[8] = {};
    uint32_t m_groupCount = 0, m_deviceCount = 0;
    uint64_t m_recordsSeen = 0;     // groups and devices taken from the stream
    std::vector<uint8_t> m_groups;  // held until the first device record
    std::vector<uint8_t> m_partial; // a record split between pieces
    bool m_failed = false;
    bool m_delivered = false;
};
