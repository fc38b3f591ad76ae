/*
 * Turns raw blocks from the server library into owned copies and UTF-8 values, and builds alarm
 * records of the same layout for devices that go online or offline. Reads by offset or index are
 * checked first and fall back to zero or empty text, so a caller gets no separate error. Identity
 * numbers and alarm texts go through FieldText with the width of their field, which bounds the
 * read when no terminator is there. The functions keep no state between calls.
 */
#include "client/model/MainDlgRecords.h"

#include "base/CodePage.h"
#include "base/TickClock.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<_tagJT809Message> MakeJT809Message(const void* data, int length)
{
    if (length < 0 || (!data && length > 0))
        return nullptr;
    auto message = std::make_unique<_tagJT809Message>();
    std::memset(message.get(), 0, sizeof(_tagJT809Message));
    message->command = kJT809PushCommand;
    // Of 300 bytes 285 are kept. With length 0 the copy is skipped, as data may then be null, and
    // the block holds just the command and zeros.
    const size_t n = std::min(static_cast<size_t>(length), sizeof(message->data));
    if (n)
        std::memcpy(message->data, data, n);
    return message;
}

std::string FieldText(const char* field, size_t width)
{
    return AnsiFieldToUtf8(field, width);
}

std::string AlarmIdno(const _IDNAlarmInfo& record)
{
    return FieldText(record.idNo, sizeof(record.idNo));
}

std::string ExtInfoIdno(const _IDNAlarmExtInfo& block)
{
    return FieldText(block.idNo, sizeof(block.idNo));
}

int32_t AlarmInt(const _IDNAlarmInfo& record, size_t offset)
{
    int32_t value = 0;
    // The last offset that passes is 232, as 232 + 4 = 236; past it the value stays 0. Copying
    // bytes lets the offset be unaligned.
    if (offset + sizeof(value) <= kAlarmInfoBytes)
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(value));
    return value;
}

std::string AlarmText(const _IDNAlarmInfo& record, size_t offset)
{
    if (offset >= kAlarmInfoBytes)
        return {};
    // At offset 204 exactly 32 bytes are left; at 220 the width would shrink to 16, so the read
    // ends with the record.
    const size_t width = std::min<size_t>(32, kAlarmInfoBytes - offset);
    return FieldText(reinterpret_cast<const char*>(&record) + offset, width);
}

PostedAlarm CopyAlarmForPost(const _IDNAlarmInfo* record, int length)
{
    PostedAlarm posted;
    // The signed comparison also turns away negative lengths. It must come before alarmType is
    // read. On success exactly one of the two pointers is set.
    if (!record || length < static_cast<int>(kAlarmInfoBytes))
        return posted;
    if (record->alarmType == kAlarmTypeDeviceInfo) {
        // The block follows the head; never read past what arrived.
        if (static_cast<size_t>(length) < kAlarmInfoBytes + kAlarmExtInfoBytes)
            return posted;
        posted.extInfo = std::make_unique<_IDNAlarmExtInfo>();
        std::memcpy(posted.extInfo.get(), reinterpret_cast<const uint8_t*>(record) + kAlarmInfoBytes,
                    kAlarmExtInfoBytes);
        return posted;
    }
    posted.info = std::make_unique<_IDNAlarmInfo>();
    std::memcpy(posted.info.get(), record, kAlarmInfoBytes);
    return posted;
}

uint32_t PackLocalTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Bits from the lowest: year since 2000 (6), month (4), day (5), hour (5), minute (6), second
    // (6). Midnight of 5 March 2024 gives 24 + 3 * 64 + 5 * 1024 = 5336.
    const uint32_t year = now.wYear >= 2000 ? now.wYear - 2000u : 0u;
    return (year & 0x3F) | ((now.wMonth & 0xFu) << 6) | ((now.wDay & 0x1Fu) << 10) | ((now.wHour & 0x1Fu) << 15) |
           ((now.wMinute & 0x3Fu) << 20) | ((now.wSecond & 0x3Fu) << 26);
}

void MakeOnlineAlarmRaw(_IDNAlarmInfo* out, std::string_view rawIdno, const _IDNGpsStatus& status, bool online,
                        uint32_t packedTime)
{
    // The zeros terminate the identity copied next and clear the fields that are not set here.
    std::memset(out, 0, sizeof(*out));
    // The device's own bytes, at most 31 and the terminator.
    std::memcpy(out->idNo, rawIdno.data(), std::min(rawIdno.size(), sizeof(out->idNo) - 1));
    out->gps = status;
    out->alarmTime = packedTime;
    out->alarmType = online ? kAlarmTypeOnline : kAlarmTypeOffline;
}

// Takes UTF-8 and reads the clock itself, so records made one after another may differ in their
// time.
void MakeOnlineAlarm(_IDNAlarmInfo* out, const std::string& idno, const _IDNGpsStatus& status, bool online)
{
    std::memset(out, 0, sizeof(*out));
    Utf8ToAnsiField(idno, out->idNo, sizeof(out->idNo)); // at most 31 bytes and the terminator
    out->gps = status;
    out->alarmTime = PackLocalTime();
    out->alarmType = online ? kAlarmTypeOnline : kAlarmTypeOffline;
}

std::string ResultText(const _IDNMngCmdMsg& message, int index, size_t maxBytes)
{
    if (index < 0 || index >= 6 || !message.result[index])
        return {};
    // The result word is used as an address, so the memory behind it must still be valid during
    // the call.
    const char* text = reinterpret_cast<const char*>(message.result[index]);
    return AnsiToUtf8(std::string_view(text, strnlen(text, maxBytes)));
}

uint32_t ResultU32(const _IDNMngCmdMsg& message, int index)
{
    if (index < 0 || index >= 6 || !message.result[index])
        return 0;
    // A returned 0 can also be the stored value, so it does not prove that the word was null.
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(message.result[index]), sizeof(value));
    return value;
}

std::string FormatOnlineTime(uint64_t seconds)
{
    // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds: "1:02:03:04".
    const uint64_t days = seconds / 86400;
    const unsigned hours = static_cast<unsigned>(seconds / 3600 % 24);
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    char text[64];
    std::snprintf(text, sizeof(text), "%llu:%02u:%02u:%02u", static_cast<unsigned long long>(days), hours, minutes,
                  secs);
    return text;
}

DeviceRates ComputeDeviceRates(int offlineDamaged, int inMaintenance, int total)
{
    // With 10 devices, 2 in maintenance and 2 damaged, D is 8 and the rates are 75 and 25.
    const double d = static_cast<double>(total) - inMaintenance;
    if (d <= 0)
        return {100.0, 100.0};
    return {(d - offlineDamaged) * 100.0 / d, offlineDamaged * 100.0 / d};
}
