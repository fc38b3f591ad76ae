// Replays the record-text readers' committed fuzz corpus through the fuzz
// entry point, and makes its seeds from the client's own record writers:
// the online and offline alarms the status batches write, the day records
// of the damage ratio, the superior platform's message block, and records
// filled field by field as the server lays them out. With
// ZUQ_WRITE_FUZZ_SEEDS set to a folder the seeds are written there (the
// committed corpus was made so); they are replayed either way.
#include "base/CodePage.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/tests/TextsLanguageTest.h"
#include "client/model/MainDlgRecords.h"
#include "client/statistics/core/OtherStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes BytesOf(const T& record)
{
    const auto* at = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(at, at + sizeof record);
}

Bytes Seed(uint8_t reader, uint8_t variant, const Bytes& record)
{
    Bytes seed{reader, variant};
    seed.insert(seed.end(), record.begin(), record.end());
    return seed;
}

void Put(Bytes* record, size_t at, const void* data, size_t size)
{
    if (record->size() < at + size)
        record->resize(at + size);
    std::memcpy(record->data() + at, data, size);
}

void PutI32(Bytes* record, size_t at, int32_t value)
{
    Put(record, at, &value, 4);
}

void PutText(Bytes* record, size_t at, const std::string& utf8)
{
    const std::string ansi = Utf8ToAnsi(utf8);
    Put(record, at, ansi.data(), ansi.size());
}

void PutTime(Bytes* record, size_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour)
{
    const uint16_t fields[8] = {year, month, 0, day, hour, 30, 15, 0};
    Put(record, at, fields, sizeof fields);
}

_IDNGpsStatus MovingStatus()
{
    _IDNGpsStatus status{};
    status.dateTime = 26u | 12u << 6 | 13u << 10 | 8u << 15 | 30u << 20 | 5u << 26;
    status.speedOil = 523u | 4200u << 14;
    status.mileage = 123456;
    status.status1 = 1u | 1u << 17 | 1u << 28;
    status.status2 = 90u << 23;
    status.longitude = 114057868;
    status.latitude = 22543099;
    status.values[0] = 7;
    const uint32_t extended = 1;
    std::memcpy(status.extended, &extended, 4);
    return status;
}

std::vector<Bytes> WriterSeeds()
{
    std::vector<Bytes> seeds;
    _IDNAlarmInfo alarm{};
    MakeOnlineAlarm(&alarm, "10001", MovingStatus(), true);
    _IDNAlarmInfo offline{};
    MakeOnlineAlarmRaw(&offline, "粤B12345", _IDNGpsStatus{}, false, PackLocalTime());
    // The alarm texts and the event pane's rows of a few alarm kinds.
    for (uint16_t type : {uint16_t(11), kAlarmTypeOnline, uint16_t(61), kAlarmTypeMessage, uint16_t(2)}) {
        _IDNAlarmInfo kind = alarm;
        kind.alarmType = type;
        kind.subValue = 1;
        const int32_t speed = 8050;
        std::memcpy(kind.param1, &speed, 4);
        std::memcpy(kind.param2, "站台 A", 8);
        seeds.push_back(Seed(0, uint8_t(type % 8), BytesOf(kind)));
    }
    seeds.push_back(Seed(0, 7, BytesOf(offline)));
    // The condition statistics of every kind with columns of its own.
    for (uint8_t kind : {1, 3, 5, 8, 12, 16, 19, 22, 24, 30, 38})
        seeds.push_back(Seed(1, uint8_t(kind | 0x80), BytesOf(alarm)));
    // The other statistics' records, field by field.
    Bytes control;
    PutTime(&control, 0, 2026, 12, 13, 8);
    PutText(&control, 16, "admin");
    PutText(&control, 48, "10001");
    PutText(&control, 84, "重启设备");
    control.resize(otherstat::RecordBytes(5));
    seeds.push_back(Seed(2, 0x80, control));
    Bytes fuel;
    PutText(&fuel, 0, "10001");
    PutI32(&fuel, 32, 1);
    PutTime(&fuel, 36, 2026, 12, 13, 9);
    PutI32(&fuel, 52, 114057868);
    PutI32(&fuel, 56, 22543099);
    PutI32(&fuel, 60, 4550);
    PutI32(&fuel, 64, -3);
    PutI32(&fuel, 68, -1250);
    seeds.push_back(Seed(2, 3, fuel));
    seeds.push_back(Seed(2, 5, otherstat::MakeDayRecord(SYSTEMTIME{2026, 12, 0, 8, 0, 0, 0, 0}, 3, 1, 9)));
    Bytes mileage;
    for (int i = 0; i < 2; ++i) {
        const size_t at = otherstat::RecordBytes(22) * size_t(i);
        PutText(&mileage, at, "10001");
        PutTime(&mileage, at + 32, 2026, 12, uint16_t(8 + i), 0);
        PutTime(&mileage, at + 48, 2026, 12, uint16_t(8 + i), 23);
        PutI32(&mileage, at + 80, 5000 + 1000 * i);
        PutI32(&mileage, at + 84, 5800 + 1000 * i);
    }
    seeds.push_back(Seed(2, 0x86, mileage));
    // The user log: every log type with a channel, a command and a text.
    const std::pair<int, int> logs[] = {{1, 1}, {2, 3}, {2, 4}, {2, 13}, {3, 1}, {3, 7}, {9, 1}};
    for (const auto& [type, event] : logs) {
        Bytes log;
        PutTime(&log, 0, 2026, 12, 13, 10);
        PutText(&log, 16, "操作员");
        PutText(&log, 48, "10001");
        PutI32(&log, 80, type);
        PutI32(&log, 84, event);
        PutText(&log, 88, event == 13 ? "参数" : std::to_string(event));
        log.resize(otherstat::RecordBytes(23));
        seeds.push_back(Seed(2, uint8_t(0x87), log));
    }
    // Two track points of a moving vehicle, the second a minute on.
    Bytes track = BytesOf(_IDNTrackPoint{});
    track.resize(2 * sizeof(_IDNTrackPoint));
    for (int i = 0; i < 2; ++i) {
        _IDNTrackPoint point{};
        MakeOnlineAlarm(&point.alarm, "10001", MovingStatus(), true);
        point.alarm.gps.dateTime += uint32_t(i) << 20;
        point.alarm.gps.longitude += 1000 * i;
        std::memcpy(track.data() + sizeof point * size_t(i), &point, sizeof point);
    }
    seeds.push_back(Seed(3, 0x12, track));
    seeds.push_back(Seed(3, 0x29, track));
    // A last-status record and students.
    Bytes last;
    PutText(&last, 4, "10001");
    PutText(&last, 68, "127.0.0.1");
    PutI32(&last, 108, 1);
    PutI32(&last, 112, 523);
    PutI32(&last, 116, 114057868);
    PutI32(&last, 120, 22543099);
    PutTime(&last, 148, 2026, 12, 13, 11);
    PutText(&last, 196, "4G");
    last.resize(sizeof(_IDNLastStatusInfo));
    seeds.push_back(Seed(4, 1, last));
    // A newest status and the last valid one.
    Bytes monitor = BytesOf(MovingStatus());
    const Bytes lastValid = BytesOf(MovingStatus());
    monitor.insert(monitor.end(), lastValid.begin(), lastValid.end());
    seeds.push_back(Seed(5, 3, monitor));
    // The superior platform's inspection request as the simulator lays it
    // out (platform fields, then the text at 29), through the message block.
    Bytes request(284, 0);
    const uint32_t head[] = {0x1301, 1};
    Put(&request, 0, head, sizeof head);
    request[8] = 1;
    Put(&request, 9, "PLATFORM-0000001", 16);
    PutText(&request, 29, "请报告车辆位置");
    request.resize(284);
    const auto message = MakeJT809Message(request.data(), int(request.size()));
    const Bytes block(message->data, message->data + sizeof message->data);
    seeds.push_back(Seed(6, 0, block));
    seeds.push_back(Seed(6, 2, block));
    // File entries whose paths make long local names (the path field
    // holds 255 legacy bytes, a Chinese character two of them and three in
    // UTF-8), with an extension that needs cleaning, and one that needs
    // nothing.
    std::string chinese = "D:\\录像\\" + std::string(80, 'v');
    for (int i = 0; i < 20; ++i)
        chinese += "录像";
    for (const std::string& path :
         {std::string(240, 'L') + ".abcdef*", chinese + ".录?", std::string("/mnt/hd1/record/粤B12345_20261213.264")}) {
        _IDNRecFileInfo entry{};
        SetAnsiField(entry.path, path);
        seeds.push_back(Seed(7, 0, BytesOf(entry)));
    }
    return seeds;
}

class RecordTextsFuzzCorpus : public TextsLanguageTest {};

TEST_F(RecordTextsFuzzCorpus, ReplaysCleanly)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_RECORDS_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 20u);
}

TEST_F(RecordTextsFuzzCorpus, SeedsOfTheWritersReplayCleanly)
{
    const std::vector<Bytes> seeds = WriterSeeds();
    const char* folder = std::getenv("ZUQ_WRITE_FUZZ_SEEDS");
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(seeds[i].data(), seeds[i].size())) << i;
        if (folder) {
            std::ofstream out(std::string(folder) + "/writer_" + std::to_string(100 + i), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
        }
    }
}

} // namespace
