// Query requests and rows, data-server frames, file entries and blocks,
// the firmware image header and the subscription protocol, fed with the
// fuzz input.
#include "platform/abonix/AbonixProtocol.h"
#include "protocol/CAVParse.h"
#include "protocol/DataServerPackets.h"
#include "protocol/PlaybackUserData.h"
#include "protocol/QueryPackets.h"
#include "protocol/RowWidening.h"
#include "protocol/UpgradeImage.h"
#include "protocol/WireBytes.h"
#include "serverclient/fuzz/FuzzParsers.h"

#include <cstdlib>
#include <string>

namespace {

void WidenRows(const uint8_t* row, size_t length)
{
    uint8_t alarm[kAlarmInfoBytes];
    uint8_t ack[kAckAlarmInfoBytes];
    uint8_t track[kTrackPointBytes];
    WidenAlarmRow(row, length, alarm);
    WidenAckAlarmRow(row, length, ack);
    WidenTrackRow(row, length, track);
    Touch(alarm, sizeof(alarm));
    Touch(ack, sizeof(ack));
    Touch(track, sizeof(track));
}

// Splits the stream as a session does (chunk size from the first byte) and
// hands each frame to the reading its type gets in the sessions.
template <typename OnFrame>
void SplitStream(const uint8_t* data, size_t size, size_t capacity, OnFrame onFrame)
{
    if (size == 0)
        return;
    const size_t chunk = 1 + data[0] % 64 * 23;
    ++data;
    --size;
    CAVParse parse(capacity);
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        parse.Append(data + at, n);
        CAVParse::Frame frame;
        while (parse.NextFrame(&frame)) {
            Touch(frame.data, frame.length);
            onFrame(frame);
            parse.Consume(&frame);
        }
        parse.Compact();
    }
}

} // namespace

void FuzzQueryRequest(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t pick = data[0];
    ++data;
    --size;
    QueryConditions c;
    switch (pick % 5) {
    case 0:
        ParseAlarmQueryRequest(data, size, &c);
        break;
    case 1:
        ParseAckAlarmQueryRequest(data, size, &c);
        break;
    case 2: {
        const auto& entry = kOtherNomalKinds[pick / 5 % std::size(kOtherNomalKinds)];
        ParseOtherNomalQueryRequest(data, size, entry.kind, &c);
        break;
    }
    case 3: {
        TrackConditions track;
        ParseTrackQueryRequest(data, size, &track);
        break;
    }
    default: {
        ServerSearchConditions search;
        ParseServerSearchRequest(data, size, &search);
        break;
    }
    }
}

void FuzzQueryRows(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // The first byte picks the row length: each known form or the input's.
    const size_t lengths[] = {kAlarmRowLongBytes, kAlarmRowShortBytes, kAckAlarmRowLongBytes, kTrackRowShortBytes,
                              size - 1};
    const std::vector<uint8_t> row = Sized(data + 1, size - 1, lengths[data[0] % 5]);
    WidenRows(row.data(), row.size());
}

void FuzzDataFrames(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Download sessions split in 102400 bytes, query and upload sessions in 10240.
    const size_t capacity = data[0] & 1 ? 102400 : 10240;
    SplitStream(data + 1, size - 1, capacity, [](const CAVParse::Frame& frame) {
        const uint8_t* body = frame.data + kFrameHeaderBytes;
        const size_t length = frame.length - kFrameHeaderBytes;
        switch (frame.type) {
        case kFrameData:
            if (length >= kDataSubHeaderBytes) {
                const uint8_t* payload = body + kDataSubHeaderBytes;
                const size_t payloadLength = length - kDataSubHeaderBytes;
                FileEntry entry;
                ParseFileEntry(payload, payloadLength, &entry);
                WidenRows(payload, payloadLength);
            }
            break;
        case kFrameError:
        case kFrameResultCode:
            if (length >= 4)
                MapServerResult(static_cast<uint8_t>(GetU32(body, 0)));
            break;
        case kFrameProgress:
            if (length >= 8)
                GetU32(body, 4);
            break;
        case kFrameUploadResult: {
            // A short result keeps zeros in what it lacks.
            const std::vector<uint8_t> result = Sized(body, length, kUploadResultBytes);
            GetText(result.data(), 8, kUploadResultNameBytes - 1);
            break;
        }
        case kFramePlaybackRecord:
            if (length >= kPlaybackSubHeaderBytes)
                Touch(body + kPlaybackSubHeaderBytes, length - kPlaybackSubHeaderBytes);
            break;
        default:
            break;
        }
    });
}

void FuzzEntriesAndBlocks(const uint8_t* data, size_t size)
{
    FileEntry entry;
    ParseFileEntry(data, size, &entry);
    const std::vector<uint8_t> exact = Sized(data, size, kFileEntryBytes);
    ParseFileEntry(exact.data(), exact.size(), &entry);

    // An addressing reply's record: a short one keeps zeros in the rest.
    DataServerRecord record{};
    for (size_t i = 0; i < record.size() && i < size; ++i)
        record[i] = data[i];
    DataServerAddress(record);
    DataServerPort(record);

    DownloadBlock block{};
    for (size_t i = 0; i < block.size() && i < size; ++i)
        block[i] = data[i];
    BlockKind(block.data());
    BlockIdNo(block.data());
    ReadSearchBlock(block);
    ReadFileDownloadBlock(block);
    ReadPlaybackBlock(block);
}

void FuzzUpgradeImage(const uint8_t* data, size_t size)
{
    // Only a whole header is read; the rest of the input is the image.
    if (size < kUpgradeHeaderBytes)
        return;
    const std::vector<uint8_t> header = Sized(data, size, kUpgradeHeaderBytes);
    UpgradeHeaderMagic(header.data());
    UpgradeHeaderName(header.data());
    const uint32_t crc = UpgradeCrc(0, data + kUpgradeHeaderBytes, size - kUpgradeHeaderBytes);
    (void)(UpgradeChecksum(crc, header.data()) == UpgradeHeaderChecksum(header.data()));
    uint32_t kindCode = 0;
    UpgradeKindByFileName(std::string(reinterpret_cast<const char*>(data), size), &kindCode);
}

void FuzzSubscription(const uint8_t* data, size_t size)
{
    // The server's side: a request body's device entries.
    std::vector<std::string> idNos;
    ParseSubscribeEntries(data, size, &idNos);
    // The client's side: the answer header, then the pushed frames.
    _IDNPacketHeader header;
    if (!ReadPacketHeader(data, size, &header))
        return;
    SplitStream(data + kPacketHeaderBytes, size - kPacketHeaderBytes, 102400, [](const CAVParse::Frame& frame) {
        if (frame.type == kFrameData && frame.length >= 16 && GetU32(frame.data, 12) == kSubscribeAlarm)
            WidenRows(frame.data + 16, frame.length - 16u);
    });
}

void FuzzPlaybackUserData(const uint8_t* data, size_t size)
{
    // Read from a buffer of exactly its length, so a section read past the
    // block is caught; what was read writes and reads back the same.
    const std::vector<uint8_t> block(data, data + size);
    PlaybackUserData read;
    if (!ReadPlaybackUserData(block.data(), block.size(), &read)) {
        if (size >= 2)
            abort();
        return;
    }
    const std::vector<uint8_t> written = BuildPlaybackUserData(read);
    PlaybackUserData again;
    if (!ReadPlaybackUserData(written.data(), written.size(), &again))
        abort();
    if (again.hasSpeed != read.hasSpeed || again.hasGps != read.hasGps || (again.flags & 3) != (read.flags & 3))
        abort();
    if (read.hasSpeed && (again.miles != read.miles || again.speed != read.speed))
        abort();
    if (read.hasGps) {
        const PlaybackGps& a = read.gps;
        const PlaybackGps& b = again.gps;
        if (a.latDegrees != b.latDegrees || a.latMinutes != b.latMinutes || a.lngDegrees != b.lngDegrees ||
            a.lngMinutes != b.lngMinutes || a.latSeconds != b.latSeconds || a.lngSeconds != b.lngSeconds ||
            a.heading != b.heading || a.northSouth != b.northSouth || a.eastWest != b.eastWest)
            abort();
        // The texts are a number with seven decimals, signed by the
        // hemisphere letter.
        for (const std::string& text : {PlaybackLatitudeText(a), PlaybackLongitudeText(a)}) {
            const size_t point = text.find('.');
            if (point == std::string::npos || text.size() - point != 8 || text.size() > 20)
                abort();
        }
    }
}
