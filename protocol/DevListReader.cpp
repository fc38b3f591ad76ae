/*
 * Feed works as a small state machine driven by m_received and m_recordsSeen: the first eight
 * bytes collect in m_counts, after which the stream is cut into fixed-size records, groups first
 * and devices after. Each whole record goes through Take, which stores a group or, for a device,
 * flushes the stored groups before Deliver calls the sink. m_failed stays set once raised, so
 * later Feed and Finish calls are refused. Finish must follow the last Feed, because it releases
 * the groups of a list that has no devices.
 */
#include "protocol/DevListReader.h"

#include "protocol/ConfigPackets.h"
#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kCountBytes = 8; // u32 group count, u32 device count
} // namespace

CDevListReader::CDevListReader(size_t bodyLength, ISink& sink) : m_bodyLength(bodyLength), m_sink(sink) {}

bool CDevListReader::Feed(const uint8_t* data, size_t length)
{
    // m_received never exceeds m_bodyLength, so the subtraction cannot wrap.
    if (m_failed || length > m_bodyLength - m_received) {
        m_failed = true;
        return false;
    }
    if (m_received < kCountBytes) {
        const size_t take = std::min(length, kCountBytes - m_received);
        memcpy(m_counts + m_received, data, take);
        m_received += take;
        data += take;
        length -= take;
        if (m_received < kCountBytes)
            return true;
        m_groupCount = GetU32(m_counts, 0);
        m_deviceCount = GetU32(m_counts, 4);
        // Summed in 64 bits, since a u32 product could wrap: 40,000,000 groups of 112 bytes need
        // 4,480,000,000 bytes, which 32 bits would reduce to 185,032,704.
        const uint64_t needed =
            kCountBytes + uint64_t{m_groupCount} * kDeviceGroupBytes + uint64_t{m_deviceCount} * kDeviceInfoBytes;
        if (needed > m_bodyLength) {
            m_failed = true; // counts beyond the body: nothing handed on
            return false;
        }
    }
    // Counts the whole remaining piece at once, ignored trailing bytes included, because Finish
    // compares this total with the announced length.
    m_received += length;
    const uint64_t records = uint64_t{m_groupCount} + m_deviceCount;
    while (length > 0 && m_recordsSeen < records) {
        const size_t size = m_recordsSeen < m_groupCount ? kDeviceGroupBytes : kDeviceInfoBytes;
        // With 112-byte groups, a piece of 40 bytes goes to m_partial; a next piece of 100 gives
        // 72 to complete it and leaves 28 to start another.
        if (!m_partial.empty() || length < size) {
            // A record split between pieces is put together first.
            const size_t take = std::min(length, size - m_partial.size());
            m_partial.insert(m_partial.end(), data, data + take);
            data += take;
            length -= take;
            if (m_partial.size() < size)
                break;
            const bool taken = Take(m_partial.data(), size);
            m_partial.clear();
            if (!taken)
                return false;
            continue;
        }
        if (!Take(data, size))
            return false;
        data += size;
        length -= size;
    }
    return true; // bytes after the last record are ignored
}

bool CDevListReader::Take(const uint8_t* record, size_t size)
{
    const bool group = m_recordsSeen < m_groupCount;
    ++m_recordsSeen;
    if (group) {
        m_groups.insert(m_groups.end(), record, record + size);
        return true;
    }
    // Runs for each device, but after the first one m_groups is empty and the flush does nothing.
    return FlushGroups() && Deliver(0, record);
}

bool CDevListReader::Deliver(int kind, const uint8_t* record)
{
    m_delivered = true;
    if (!m_sink.OnRecord(kind, record)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CDevListReader::FlushGroups()
{
    for (size_t at = 0; at < m_groups.size(); at += kDeviceGroupBytes)
        if (!Deliver(1, m_groups.data() + at))
            return false;
    m_groups.clear();
    m_groups.shrink_to_fit();
    return true;
}

bool CDevListReader::Finish()
{
    // The third test matters for an announced body under eight bytes, which can arrive completely
    // and still hold no counts.
    if (m_failed || m_received < m_bodyLength || m_received < kCountBytes)
        return false;
    // The counts fit the body, so every record was taken; a list without
    // devices hands its groups on now.
    return FlushGroups();
}
