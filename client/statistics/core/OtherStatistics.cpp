/*
 * Decodes the binary records of several statistic queries into rows of display texts, and computes
 * the damage ratios and merged mileage. The query kind selects the record size, the columns, the
 * page size and the byte offsets, so these switches must stay in step. Most rows start with the
 * same four cells, taken from a device lookup by the record's id-no; the user log and the damage
 * rows have their own layouts. Daily damage and mileage can also be combined over several records
 * before they are shown.
 */
#include "client/statistics/core/OtherStatistics.h"

#include "base/CodePage.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace otherstat {

namespace {

// The user log's channel numbers count from 0; a device has far fewer.
constexpr long long kMaxLogChannel = 1 << 16;

std::string T(int id)
{
    return GetLangText(id);
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    // Longer output is cut to 511 characters, so long record texts are added to rows directly
    // rather than through here.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Record fields may lie at unaligned addresses, so they are copied instead of read through a cast
// pointer. The bytes are taken in the machine's own order.
uint16_t ReadU16(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string Text(const uint8_t* at, size_t bytes)
{
    return AnsiFieldToUtf8(reinterpret_cast<const char*>(at), bytes);
}

std::string Day(const SYSTEMTIME& t)
{
    return Printf("%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
}

std::string Time(const uint8_t* at)
{
    return FormatDateTime(ReadTime(at));
}

// Columns 0 to 3: number, vehicle name (or the id-no), company, line.
std::vector<std::string> Head(const std::string& idno, int index, const DeviceLookup& lookup)
{
    // An empty lookup counts as a device not found, so the row shows the id-no in place of the
    // name.
    const StatDeviceTexts device = lookup ? lookup(idno) : StatDeviceTexts{};
    if (device.found)
        return {std::to_string(index + 1), device.name, device.company, device.line};
    return {std::to_string(index + 1), idno, std::string(), std::string()};
}

std::string Km(uint32_t metres, int speedUnit)
{
    return FormatDistance(metres / 1000.0, speedUnit);
}

} // namespace

// The title ids are the tree items' (the statistics' own ids where the
// historical ones name other things).
const std::vector<Instance>& Instances()
{
    // The second number of an entry is the query kind used by the switches below. Kind 22 appears
    // twice, told apart by the third number.
    static const std::vector<Instance> instances = {
        {25, 17, 0, 80051}, {26, 18, 0, 89047}, {27, 19, 0, 89054}, {33, 20, 0, 89098}, {36, 21, 0, 80135},
        {37, 5, 1, 80167},  {41, 23, 0, 80204}, {39, 22, 1, 80200}, {40, 22, 2, 80199},
    };
    return instances;
}

// The sizes cover the furthest field the readers touch: kind 5 ends with 1024 bytes of text at 84,
// which makes 1108. An unknown kind gives 0.
size_t RecordBytes(int queryKind)
{
    switch (queryKind) {
    case 5:
        return 1108;
    case 17:
    case 18:
        return 68;
    case 19:
        return 72;
    case 20:
        return 176;
    case 21:
        return 28;
    case 22:
        return 88;
    case 23:
        return 1112;
    default:
        return 0;
    }
}

std::vector<StatColumn> Columns(int queryKind)
{
    const std::vector<StatColumn> head = {{80003, 70}, {kStatTextVehicle, 110}, {39789, 140}, {80161, 100}};
    auto with = [&head](std::vector<StatColumn> more) {
        std::vector<StatColumn> all = head;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    switch (queryKind) {
    case 5:
        return with({{20001, 130}, {10101, 120}, {61017, 180}});
    case 17:
        return with({{80042, 140}, {80043, 140}, {80044, 140}, {80045, 140}});
    case 18:
        return with({{20001, 130}, {80048, 180}});
    case 19:
        // The two position columns have width 0, but FormatRow still fills them. Dropping either
        // side alone would shift the later cells.
        return with({{20001, 130}, {20002, 120}, {20008, 0}, {20009, 0}, {80057, 80}, {80058, 120}, {80060, 80}});
    case 20:
        return with({{20001, 130}, {80099, 120}, {80101, 120}, {80102, 120}, {80103, 120}});
    case 21:
        // Kinds 21 and 23 do not use the common head, as their rows are not built from a vehicle's
        // four leading cells.
        return {{80003, 70}, {20001, 130}, {80109, 120}, {80106, 120}, {80133, 120}, {80107, 120}};
    case 22:
        return with({{20001, 130}, {80201, 100}, {80202, 100}, {80203, 100}});
    case 23:
        return {{80003, 70}, {20001, 130}, {10101, 120}, {80213, 120}, {80214, 120}, {80215, 400}};
    default:
        return {};
    }
}

int PageSize(int queryKind)
{
    return queryKind == 21 ? 1000 : 100;
}

SYSTEMTIME ReadTime(const uint8_t* at)
{
    // Follows the 16-byte SYSTEMTIME layout, in which the day of the week comes before the day of
    // the month.
    SYSTEMTIME t{};
    t.wYear = ReadU16(at);
    t.wMonth = ReadU16(at + 2);
    t.wDayOfWeek = ReadU16(at + 4);
    t.wDay = ReadU16(at + 6);
    t.wHour = ReadU16(at + 8);
    t.wMinute = ReadU16(at + 10);
    t.wSecond = ReadU16(at + 12);
    t.wMilliseconds = ReadU16(at + 14);
    return t;
}

int32_t ReadI32(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string RecordIdno(const uint8_t* record, int queryKind)
{
    // Kinds 5 and 23 begin with a 16-byte time and a 32-byte text, so their id-no is at 48. Kind
    // 21 holds totals of a day and has none; the others start with it.
    switch (queryKind) {
    case 5:
    case 23:
        return Text(record + 48, 32);
    case 21:
        return std::string();
    default:
        return Text(record, 32);
    }
}

// The type selects a group of events, and the event selects its text and the form of the
// description. An event the group does not know breaks out to the last line and shows as its
// number, with an empty description. The three output pointers must not be null.
void GetUserLogTexts(const uint8_t* record, const DeviceLookup& lookup, std::string* typeText, std::string* eventText,
                     std::string* description)
{
    const int type = ReadI32(record + 80);
    const int event = ReadI32(record + 84);
    const std::string parameter = Text(record + 88, 1024);
    // The number is read whole (strtoll saturates rather than overflows);
    // only a value a channel or a command can carry is used as one.
    const long long number = std::strtoll(parameter.c_str(), nullptr, 10);
    const bool isChannel = number >= 0 && number < kMaxLogChannel;
    // A number that does not fit an int becomes command 0 instead of being narrowed to an
    // unrelated command.
    const int command = number >= INT_MIN && number <= INT_MAX ? static_cast<int>(number) : 0;
    const std::string idno = Text(record + 48, 32);
    const StatDeviceTexts device = lookup ? lookup(idno) : StatDeviceTexts{};
    const std::string vehicle = device.found ? device.name : idno;
    const std::string name = T(80226);
    description->clear();
    auto nameVehicle = [&] { return name + ":" + vehicle; };
    // A channel number the server sends out of range shows as the text it
    // sent, never as a wrapped or negative channel.
    auto withChannel = [&] {
        // Channels are shown from 1: a parameter of 3 shows as 4, while 70000 is over the limit
        // and shows unchanged.
        return nameVehicle() + ", " + T(10004) + ":" + (isChannel ? std::to_string(number + 1) : parameter);
    };
    auto withParameter = [&] { return nameVehicle() + ", " + T(80238) + ":" + parameter; };
    switch (type) {
    case 1:
        *typeText = T(80205);
        switch (event) {
        case 1:
            *eventText = T(80208);
            *description = T(80216) + ":" + parameter;
            return;
        // The text ids run in event order, so events 2, 3 and 4 give 80209, 80210 and 80211.
        case 2:
        case 3:
        case 4:
            *eventText = T(80209 + (event - 2));
            return;
        default:
            break;
        }
        break;
    case 2:
        *typeText = T(80206);
        switch (event) {
        case 1:
            *eventText = T(80217);
            *description = withParameter();
            return;
        case 13:
            *eventText = T(80225);
            *description = withParameter();
            return;
        case 2:
            *eventText = T(80218);
            return;
        case 3:
            *eventText = T(80219);
            *description = nameVehicle() + ", " + GetCtrlCmdText(command);
            return;
        case 4:
        case 7:
        case 8:
            *eventText = T(event == 4 ? 80220 : event == 7 ? 80223 : 80224);
            *description = withChannel();
            return;
        case 5:
        case 6:
            *eventText = T(event == 5 ? 80221 : 80222);
            *description = nameVehicle();
            return;
        default:
            break;
        }
        break;
    case 3:
        *typeText = T(80207);
        // These events name a channel and the rest of the group names just the vehicle. Both
        // branches use the same run of ids, from 80227 for event 1 to 80237 for event 11.
        if (event == 1 || event == 2 || event == 4) {
            *eventText = T(80227 + (event - 1));
            *description = withChannel();
            return;
        }
        if (event == 3 || (event >= 5 && event <= 11)) {
            *eventText = T(80227 + (event - 1));
            *description = nameVehicle();
            return;
        }
        break;
    default:
        *typeText = std::to_string(type);
        *eventText = std::to_string(event);
        return;
    }
    *eventText = std::to_string(event);
}

// The record must hold at least RecordBytes(queryKind) bytes, since nothing here checks its
// length. Each case appends its cells in the order Columns lists them. The rows of kind 21 are
// made by DamageRatioRow.
std::vector<std::string> FormatRow(int queryKind, const uint8_t* record, int index, const DeviceLookup& lookup,
                                   int speedUnit)
{
    if (queryKind == 23) {
        std::string type, event, description;
        GetUserLogTexts(record, lookup, &type, &event, &description);
        return {std::to_string(index + 1), Time(record), Text(record + 16, 32), type, event, description};
    }
    std::vector<std::string> row = Head(RecordIdno(record, queryKind), index, lookup);
    switch (queryKind) {
    case 5:
        row.insert(row.end(), {Time(record), Text(record + 16, 32), Text(record + 84, 1024)});
        break;
    case 17:
        for (int i = 0; i < 4; ++i)
            row.push_back(std::to_string(ReadI32(record + 52 + 4 * i)));
        break;
    case 18: {
        const int kind = ReadI32(record + 32);
        row.push_back(Time(record + 36));
        // An unknown code still adds an empty cell, which keeps the row as long as its columns.
        row.push_back(kind == 1 || kind == 5 ? T(80049) : kind == 2 || kind == 6 ? T(80050) : std::string());
        break;
    }
    case 19: {
        const int kind = ReadI32(record + 32);
        row.push_back(Time(record + 36));
        // Codes 0 to 2 map to the consecutive ids 80063 to 80065.
        row.push_back(kind >= 0 && kind <= 2 ? T(80063 + kind) : std::string());
        row.push_back(Printf("%f", ReadI32(record + 52) / 1000000.0));
        row.push_back(Printf("%f", ReadI32(record + 56) / 1000000.0));
        const std::string unit = T(80066);
        // The stored value is in hundredths and shown with one decimal, so 1234 gives 12.3 before
        // the unit. The next cell is a whole number and is not divided.
        row.push_back(Printf("%.1f%s", ReadU32(record + 60) / 100.0, unit.c_str()));
        row.push_back(Printf("%d%s", ReadI32(record + 64), unit.c_str()));
        row.push_back(Printf("%.1f%s", ReadI32(record + 68) / 100.0, unit.c_str()));
        break;
    }
    case 20:
        row.push_back(Time(record + 32));
        for (int i = 0; i < 4; ++i)
            row.push_back(Text(record + 48 + 32 * i, 32));
        break;
    case 22: {
        // One record goes through the same path as merged ones; its count of 1 makes
        // MileageColumns show the first day.
        const std::vector<std::string> mileage = MileageColumns(MileageOf(record), speedUnit);
        row.insert(row.end(), mileage.begin(), mileage.end());
        break;
    }
    default:
        break;
    }
    return row;
}

std::string DamageRatioText(int a, int b, int c)
{
    // The subtraction is done in 64 bits because the difference of two 32-bit values can overflow.
    // With a 3, b 20 and c 100 the divisor is 80 and the text is 3.75%; a divisor of 0 or less
    // gives 0%.
    const int64_t d = int64_t{c} - b;
    if (d <= 0)
        return "0%";
    return Printf("%.2f%%", a * 100.0 / static_cast<double>(d));
}

std::vector<std::string> DamageRatioRow(const uint8_t* record, int index)
{
    const SYSTEMTIME day = ReadTime(record);
    const int a = ReadI32(record + 16), b = ReadI32(record + 20), c = ReadI32(record + 24);
    return {std::to_string(index + 1), Day(day),          DamageRatioText(a, b, c),
            std::to_string(a),         std::to_string(b), std::to_string(c)};
}

std::vector<std::string> DamageSummaryRow()
{
    // Six cells, as many as the columns of kind 21, with the last four left empty.
    return {"1", T(80136), std::string(), std::string(), std::string(), std::string()};
}

// The mean of the daily percentages, not the ratio of the totals. A day without a positive divisor
// adds 0 but still counts: 3.75 and such a day average 1.875.
double DamageAverage(const std::vector<std::array<int32_t, 3>>& abc)
{
    if (abc.empty())
        return 0;
    double sum = 0;
    for (const auto& row : abc) {
        const int64_t d = int64_t{row[2]} - row[1];
        if (d >= 1)
            sum += row[0] * 100.0 / static_cast<double>(d);
    }
    return sum / static_cast<double>(abc.size());
}

// Builds the layout DamageRatioRow reads: the day in the first 16 bytes with its time of day
// zeroed, then a, b and c at 16, 20 and 24.
std::vector<uint8_t> MakeDayRecord(const SYSTEMTIME& day, int a, int b, int c)
{
    std::vector<uint8_t> record(28, 0);
    const uint16_t fields[8] = {day.wYear, day.wMonth, day.wDayOfWeek, day.wDay, 0, 0, 0, 0};
    std::memcpy(record.data(), fields, sizeof fields);
    std::memcpy(record.data() + 16, &a, 4);
    std::memcpy(record.data() + 20, &b, 4);
    std::memcpy(record.data() + 24, &c, 4);
    return record;
}

VehicleMileage MileageOf(const uint8_t* record)
{
    VehicleMileage m;
    m.firstDay = ReadTime(record + 32);
    m.lastDay = ReadTime(record + 48);
    m.startMetres = ReadU32(record + 80);
    m.endMetres = ReadU32(record + 84);
    m.records = 1;
    return m;
}

// Each reading travels with its day: the start reading belongs to the earliest first day and the
// end reading to the latest last day. The records can therefore arrive in any order. On equal days
// the reading already held stays.
void MergeMileage(VehicleMileage* merged, const uint8_t* record)
{
    const VehicleMileage next = MileageOf(record);
    // A count of 0 marks an empty total, whose zeroed days must not be compared, as they would
    // pass for the earliest.
    if (merged->records == 0) {
        *merged = next;
        return;
    }
    if (CompareDateTime(next.firstDay, merged->firstDay) < 0) {
        merged->firstDay = next.firstDay;
        merged->startMetres = next.startMetres;
    }
    if (CompareDateTime(next.lastDay, merged->lastDay) > 0) {
        merged->lastDay = next.lastDay;
        merged->endMetres = next.endMetres;
    }
    ++merged->records;
}

std::vector<std::string> MileageColumns(const VehicleMileage& m, int speedUnit)
{
    // The readings are unsigned, so an end below the start would wrap to a huge distance; it shows
    // as 0 instead.
    const uint32_t distance = m.endMetres > m.startMetres ? m.endMetres - m.startMetres : 0;
    // A merged total shows its last day, a single record its first.
    return {Day(m.records > 1 ? m.lastDay : m.firstDay), Km(m.startMetres, speedUnit), Km(m.endMetres, speedUnit),
            Km(distance, speedUnit)};
}

} // namespace otherstat
