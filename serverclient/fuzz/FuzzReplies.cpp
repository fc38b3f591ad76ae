// Command replies, configuration-download replies, poll replies and alarm
// rows, fed with the fuzz input.
#include "protocol/AlarmRows.h"
#include "protocol/ConfigPackets.h"
#include "protocol/DevListReader.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/PacketHeader.h"
#include "protocol/StatusPackets.h"
#include "serverclient/fuzz/FuzzParsers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void FuzzCommandReply(const uint8_t* data, size_t size)
{
    // As the command channel reads a datagram: header, reply recognition,
    // then an answer of its kind's fixed length.
    _IDNPacketHeader header;
    if (!ReadPacketHeader(data, size, &header))
        return;
    IsValidPacket(data, size);
    IsMngCmdReply(header.mainType, header.command);
    const uint8_t* body = data + kPacketHeaderBytes;
    const size_t length = size - kPacketHeaderBytes;
    for (int kind = 1; kind <= kMngCmdKindCount; ++kind) {
        const MngCmdKindInfo* info = FindMngCmdKind(kind);
        if (info->answerBytes && length == info->answerBytes)
            Touch(body, info->answerBytes);
    }
    // The simulator's side of the same channel.
    MngCmdRequest request;
    if (ParseMngCmdRequest(header.mainType, header.command, body, length, &request))
        Touch(reinterpret_cast<const uint8_t*>(request.ids.data()), request.ids.size() * 4);
}

namespace {

// Counts what the device-list reader hands on and checks each record is
// the one at its place in the body.
class CCheckingSink : public CDevListReader::ISink {
public:
    CCheckingSink(const DevListView& view, bool parsed) : m_view(view), m_parsed(parsed) {}
    bool OnRecord(int kind, const uint8_t* record) override
    {
        if (!m_parsed)
            abort(); // the reader handed on a record of a reply the parser refuses
        const bool group = m_groups < m_view.groupCount;
        if (kind != (group ? 1 : 0) || (!group && m_devices >= m_view.deviceCount))
            abort();
        const uint8_t* expected = group ? m_view.groups + size_t{m_groups++} * kDeviceGroupBytes
                                        : m_view.devices + size_t{m_devices++} * kDeviceInfoBytes;
        if (memcmp(record, expected, group ? kDeviceGroupBytes : kDeviceInfoBytes) != 0)
            abort();
        return true;
    }
    uint32_t m_groups = 0, m_devices = 0;

private:
    const DevListView& m_view;
    const bool m_parsed;
};

// The device-list reader fed the input as a body in pieces (their size from
// the first byte) agrees with the whole-body parser: the same records in
// the same order when it accepts, none when it refuses.
void CheckDevListReader(const uint8_t* data, size_t size, const DevListView& view, bool parsed)
{
    const size_t piece = size ? 1 + data[0] % 200 * 13 : 1;
    CCheckingSink sink(view, parsed);
    CDevListReader reader(size, sink);
    for (size_t at = 0; at < size; at += piece)
        if (!reader.Feed(data + at, std::min(piece, size - at)))
            break;
    const bool whole = reader.Finish();
    if (whole != parsed || (whole && (sink.m_groups != view.groupCount || sink.m_devices != view.deviceCount)))
        abort();
    // One byte beyond the announced body fails the reader.
    if (whole && reader.Feed(data, 1))
        abort();
}

} // namespace

void FuzzConfigReply(const uint8_t* data, size_t size)
{
    DevListView devices;
    const bool parsed = ParseDevListReply(data, size, &devices);
    if (parsed) {
        Touch(devices.groups, size_t{devices.groupCount} * kDeviceGroupBytes);
        Touch(devices.devices, size_t{devices.deviceCount} * kDeviceInfoBytes);
    }
    CheckDevListReader(data, size, devices, parsed);
    for (const ConfigRequestInfo& info : kConfigRequests) {
        RecordListView records;
        if (ParseRecordListReply(info.kind, data, size, &records))
            Touch(records.records, size_t{records.count} * records.recordBytes);
    }
    std::vector<std::string> idNos;
    ParseIdNoList(data, size, 16, &idNos);
    uint32_t count, value;
    const uint8_t* marks;
    if (ParseSetMapTabRequest(data, size, &count, &value, &marks))
        Touch(marks, size_t{count} * kMapMarkBytes);
}

void FuzzStatusReply(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    // The device count of the request comes first; the reply after it.
    const uint32_t asked = data[0] | data[1] << 8;
    const uint8_t* body = data + 2;
    const size_t length = size - 2;
    StatusBlock block;
    for (uint32_t count : {asked, static_cast<uint32_t>(length / (kStatusRowBytes + 1))}) {
        if (WidenStatusReply(body, length, count, &block))
            Touch(block.data(), block.size());
        IsWholeOnlineReply(length, count);
    }
    std::vector<std::string> idNos;
    ParsePollRequest(body, length, &idNos);
}

void FuzzAlarmRow(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // The first byte picks the row length: both short forms or the input's.
    const size_t lengths[] = {kAlarmRowLongBytes, kAlarmRowShortBytes, size - 1};
    const std::vector<uint8_t> row = Sized(data + 1, size - 1, lengths[data[0] % 3]);
    uint8_t wide[kAlarmInfoBytes];
    if (WidenPushedAlarmRow(row.data(), row.size(), wide))
        Touch(wide, sizeof(wide));
}
