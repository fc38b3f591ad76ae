#include "CSimQueryService.h"

#include "CAVParse.h"
#include "CSimDataServer.h"
#include "CSimFleet.h"
#include "DataServerPackets.h"
#include "QueryPackets.h"
#include "ReplyCheck.h"
#include "RowWidening.h"
#include "WireBytes.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;

uint32_t PackTime(const SYSTEMTIME& t, uint32_t addSeconds)
{
    uint32_t second = t.wSecond + addSeconds;
    uint32_t minute = t.wMinute + second / 60;
    uint32_t hour = t.wHour + minute / 60;
    const uint32_t year = t.wYear >= 2000 ? t.wYear - 2000u : 0u;
    return (year & 0x3F) | (uint32_t{t.wMonth} & 0xF) << 6 | (uint32_t{t.wDay} & 0x1F) << 10 | (hour % 24) << 15 |
           (minute % 60) << 20 | (second % 60) << 26;
}

// A 236-byte alarm record of a device at a point of its route.
void MakeAlarmRecord(const std::string& idNo, uint32_t deviceIndex, uint32_t i, uint32_t type, const SYSTEMTIME& begin,
                     uint8_t* out)
{
    memset(out, 0, kAlarmInfoBytes);
    PutText(out, 0, idNo, 32);
    const uint32_t time = PackTime(begin, i * 10);
    PutU32(out, 32, time);                                                            // status time
    PutU32(out, 36, 300 + i % 400);                                                   // speed 0.1 km/h
    PutU32(out, 40, 1000 * i);                                                        // mileage
    PutU32(out, 44, 1);                                                               // position valid
    PutU32(out, 52, static_cast<uint32_t>(114000000 + deviceIndex * 10000 + i * 20)); // longitude
    PutU32(out, 56, static_cast<uint32_t>(22500000 + deviceIndex * 10000 + i * 15));  // latitude
    PutU32(out, 132, time);
    PutU16(out, 136, static_cast<uint16_t>(type));
    PutU16(out, 138, static_cast<uint16_t>(i));
    PutU32(out, 140, i); // parameter block 1: parameters 1-5
    PutU32(out, 144, i % 2);
    PutU32(out, 148, i % 6);
    PutU32(out, 152, 1 + i % 2);
    PutU32(out, 156, i % 2);
    PutU32(out, 172, i + 1); // parameter block 2
    PutU32(out, 204, i + 2); // parameter block 3
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t SecondsBetween(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    auto seconds = [](const SYSTEMTIME& t) {
        return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    };
    return seconds(end) - seconds(begin);
}

// What a track point carries beyond its alarm record: a heading, a speed
// of 0-100 km/h, a temperature and, for devices with OBD, the presence
// word and a rising OBD mileage counter (hundredths of a km).
void MakeTrackValues(uint32_t i, bool obd, uint8_t* record)
{
    PutU32(record, 36, (i * 37) % 1001);                                             // speed 0-100.0 km/h
    PutU32(record, 48, ((i * 15) % 360) << 23);                                      // heading
    PutU16(record, 66, static_cast<uint16_t>(2000 + static_cast<int>(i % 50) * 10)); // 20.00-24.90 degrees
    if (obd) {
        PutU32(record, 84, 1);               // OBD values present
        PutU32(record, 108, 500000 + i * 3); // counter
    }
}

void AppendFrame(std::vector<uint8_t>* out, uint32_t kind, const uint8_t* row, size_t length)
{
    const size_t at = out->size();
    out->resize(at + 16 + length);
    BuildDataFrame(out->data() + at, static_cast<uint32_t>(length), 0, kind);
    memcpy(out->data() + at + 16, row, length);
}

std::vector<std::string> DevicesOf(const CSimFleet& fleet, const std::vector<std::string>& asked)
{
    if (!asked.empty())
        return asked;
    std::vector<std::string> all;
    for (const auto& company : fleet.Companies())
        for (const auto& device : company.devices)
            all.push_back(device.idNo);
    return all;
}

} // namespace

CSimQueryService::CSimQueryService(const CSimFleet& fleet, const CSimDataServer* files) : m_fleet(fleet), m_files(files)
{
}

void CSimQueryService::SetSettings(const SimQuerySettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

SimQuerySettings CSimQueryService::Settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<std::vector<uint8_t>> CSimQueryService::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool CSimQueryService::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

size_t CSimQueryService::KeepAlives() const
{
    std::lock_guard lock(m_mutex);
    return m_keepAlives;
}

std::vector<uint8_t> CSimQueryService::BuildRows(const std::vector<uint8_t>& request) const
{
    const SimQuerySettings settings = Settings();
    _IDNPacketHeader header;
    ReadPacketHeader(request.data(), request.size(), &header);
    const uint8_t* data = request.data();
    const size_t length = request.size();
    std::vector<uint8_t> out;
    uint8_t record[kAlarmInfoBytes];
    uint8_t row[kTrackPointBytes + 16];
    const bool shortRows = settings.shortRows;
    const size_t alarmRow = shortRows ? kAlarmRowShortBytes : kAlarmRowLongBytes;
    QueryConditions c;
    if (header.command == kQueryAlarm || header.command == kQueryAlarmExtended || header.command == kQueryAckAlarm) {
        const bool ack = header.command == kQueryAckAlarm;
        if (!(ack ? ParseAckAlarmQueryRequest(data, length, &c) : ParseAlarmQueryRequest(data, length, &c)))
            return {};
        // Every matching record in a fixed order (device by device, ten
        // seconds apart from the begin, none after the end); the extended
        // query keeps the latest of each device; then the asked page.
        const auto devices = DevicesOf(m_fleet, c.idNos);
        const int64_t span = SecondsBetween(c.begin, c.end);
        const int perDevice =
            span < 0 ? 0 : static_cast<int>(std::min<int64_t>(settings.alarmsPerDevice, span / 10 + 1));
        const bool latestOnly = header.command == kQueryAlarmExtended;
        const size_t total = devices.size() * static_cast<size_t>(latestOnly ? std::min(perDevice, 1) : perDevice);
        size_t first = 0, count = total;
        if (c.pageSize > 0) {
            first = std::min<size_t>(total, static_cast<size_t>(c.page) * c.pageSize);
            count = std::min<size_t>(total - first, c.pageSize);
        }
        for (size_t k = first; k < first + count; ++k) {
            const size_t per = latestOnly ? 1 : static_cast<size_t>(perDevice);
            const uint32_t d = static_cast<uint32_t>(k / per);
            const uint32_t i = latestOnly ? static_cast<uint32_t>(perDevice - 1) : static_cast<uint32_t>(k % per);
            const uint32_t type = c.types.empty() ? 1 + i % 26 : c.types[i % c.types.size()];
            MakeAlarmRecord(devices[d], d, i, type, c.begin, record);
            NarrowAlarmRecord(record, shortRows, row);
            size_t n = alarmRow;
            if (ack) {
                for (uint32_t v = 0; v < 4; ++v)
                    PutU32(row, n + 4 * v, 100 + v); // acknowledgement values
                n += 16;
            }
            AppendFrame(&out, kRowKindAlarm, row, n);
        }
    } else if (header.command == kQueryTrack) {
        TrackConditions t;
        if (!ParseTrackQueryRequest(data, length, &t))
            return {};
        const SimDevice* device = m_fleet.FindDevice(t.idNo);
        const bool obd = device && device->obd && !shortRows;
        out.reserve(static_cast<size_t>(settings.trackPoints) * (16 + kTrackPointBytes));
        for (int i = 0; i < settings.trackPoints; ++i) {
            MakeAlarmRecord(t.idNo, 0, static_cast<uint32_t>(i), 0, t.begin, record);
            MakeTrackValues(static_cast<uint32_t>(i), obd, record);
            memset(row, 0, sizeof(row));
            PutU32(row, 0, static_cast<uint32_t>(i));
            if (obd) {
                memcpy(row + 4, record, kAlarmInfoBytes);
                AppendFrame(&out, kRowKindTrack, row, kTrackPointBytes);
            } else {
                NarrowAlarmRecord(record, shortRows, row + 4);
                AppendFrame(&out, kRowKindTrack, row, shortRows ? kTrackRowShortBytes : kTrackRowLongBytes);
            }
        }
    } else if (header.command == kQuerySearchFile) {
        ServerSearchConditions s;
        if (!ParseServerSearchRequest(data, length, &s) || !m_files)
            return {};
        const uint32_t kind = s.selector == 2 ? kRowKindServerFile3 : kRowKindServerFile2;
        const auto seconds = [](const SYSTEMTIME& t) {
            return static_cast<uint32_t>(t.wHour * 3600 + t.wMinute * 60 + t.wSecond);
        };
        for (const auto& file : m_files->SearchFiles(s.idNo, s.begin.wYear, s.begin.wMonth, s.begin.wDay,
                                                     seconds(s.begin), seconds(s.end))) {
            if ((s.channel && s.channel != 0xFFFFFFFFu && file.channel != s.channel) || file.typeValue >= 11)
                continue;
            FileEntry entry{
                file.path,      file.begin, file.end, file.channel, static_cast<uint32_t>(CSimDataServer::SizeOf(file)),
                file.typeValue, file.text};
            const auto payload = BuildFileEntry(entry);
            AppendFrame(&out, kind, payload.data(), payload.size());
        }
    } else if (const OtherNomalKind* kind = FindOtherNomalByRequest(header.command)) {
        if (!ParseOtherNomalQueryRequest(data, length, kind->kind, &c))
            return {};
        std::vector<uint8_t> other(kind->rowBytes, 0);
        for (const auto& idNo : DevicesOf(m_fleet, c.idNos)) {
            for (int i = 0; i < settings.otherRowsPerDevice; ++i) {
                std::fill(other.begin(), other.end(), 0);
                PutText(other.data(), 0, idNo, 32);
                PutU32(other.data(), 32, static_cast<uint32_t>(i));
                AppendFrame(&out, kind->kind, other.data(), other.size());
            }
        }
    }
    return out;
}

void CSimQueryService::ServeConnection(SOCKET client, int wakeFd, const uint8_t* head)
{
    _IDNPacketHeader header;
    if (!ReadPacketHeader(head, kPacketHeaderBytes, &header) || header.mainType != kMainQuery ||
        header.totalLength < kPacketHeaderBytes || header.totalLength > kMaxRequestBytes)
        return;
    std::vector<uint8_t> request(head, head + kPacketHeaderBytes);
    request.resize(header.totalLength);
    if (!SimReadExact(client, wakeFd, request.data() + kPacketHeaderBytes, request.size() - kPacketHeaderBytes, 10000))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    m_changed.notify_all();
    const SimQuerySettings settings = Settings();
    std::vector<uint8_t> rows = BuildRows(request);
    const bool known = !rows.empty() || FindOtherNomalByRequest(header.command) || header.command == kQueryAlarm ||
                       header.command == kQueryAlarmExtended || header.command == kQueryAckAlarm ||
                       header.command == kQueryTrack || header.command == kQuerySearchFile;
    auto reply = BuildPacket(kMainQuery, static_cast<uint16_t>(header.command + 1), nullptr, 0, 0, nullptr, 0);
    if (settings.refuseByte >= 0 || !known) {
        reply[45] = static_cast<uint8_t>(settings.refuseByte >= 0 ? settings.refuseByte : 17);
        SimSend(client, wakeFd, reply);
        return;
    }
    if (!SimSend(client, wakeFd, reply))
        return;
    if (!settings.silent) {
        if (settings.sendEnd) {
            const auto end = BuildFrame(kFrameEnd);
            rows.insert(rows.end(), end.begin(), end.end());
        }
        if (!SimSend(client, wakeFd, rows))
            return;
    }
    // Count keep-alives until the client closes.
    CAVParse parse(10240);
    uint8_t buffer[2048];
    for (;;) {
        const WaitResult waited = WaitSocketOrWake(client, false, wakeFd, 200);
        if (waited == WaitResult::Timeout)
            continue;
        if (waited != WaitResult::Ready)
            return;
        const int n = RecvRaw(client, buffer, sizeof(buffer));
        if (n <= 0)
            return; // the client closed the connection
        parse.Append(buffer, static_cast<size_t>(n));
        CAVParse::Frame frame;
        while (parse.NextFrame(&frame)) {
            if (frame.type == kFrameKeepAlive) {
                std::lock_guard lock(m_mutex);
                ++m_keepAlives;
            }
            parse.Consume(&frame);
        }
        parse.Compact();
    }
}
