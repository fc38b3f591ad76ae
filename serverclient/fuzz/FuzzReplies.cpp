// Command replies, configuration-download replies, poll replies and alarm
// rows, fed with the fuzz input.
#include "protocol/AlarmRows.h"
#include "protocol/ConfigPackets.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/PacketHeader.h"
#include "protocol/StatusPackets.h"
#include "serverclient/fuzz/FuzzParsers.h"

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

void FuzzConfigReply(const uint8_t* data, size_t size)
{
    DevListView devices;
    if (ParseDevListReply(data, size, &devices)) {
        Touch(devices.groups, size_t{devices.groupCount} * kDeviceGroupBytes);
        Touch(devices.devices, size_t{devices.deviceCount} * kDeviceInfoBytes);
    }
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
    std::vector<uint8_t> block;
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
