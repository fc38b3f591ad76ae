// libFuzzer target over the client's readers of server records that turn
// them into texts: the alarm and status descriptions, the text formats, the
// rows of the statistics lists (condition, other, track and device
// statistics), the track pane's point texts, the event pane's rows, the main
// window's record copies and the superior platform's (JT/T 809) push and
// the message window's reply, and the local name of a file entry's path.
// The first byte picks the reader, the second a variant (a kind, a row
// index, a device or none); the rest is the record, zero-filled to its
// size.
//
// Beside crashes and undefined behaviour it checks: every text is valid
// UTF-8 and at most kMaxText bytes; a list row has as many texts as its
// list has columns; a reply is whole (285 bytes) or not built, and carries
// the request's platform fields; a file's local name is within the bound
// of a cleaned name, clean, the same when made again of itself, valid
// UTF-8 when the path was, and the path's last part itself when that
// needs no cleaning.
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "client/core/CObjPool.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/MainDlgRecords.h"
#include "client/session/EventRowTexts.h"
#include "client/statistics/core/ConditionRows.h"
#include "client/statistics/core/DeviceStatistics.h"
#include "client/statistics/core/OtherStatistics.h"
#include "client/statistics/core/TrackStatistics.h"
#include "client/track/core/TrackRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest text a reader may make of one record: the longest field is
// 1024 legacy bytes (at most three UTF-8 bytes each) with its words around.
constexpr size_t kMaxText = 4096;

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // No over-long form, no surrogate, nothing past U+10FFFF.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

void Check(const std::string& text)
{
    if (text.size() > kMaxText || !ValidUtf8(text))
        abort();
}

void CheckRow(const std::vector<std::string>& row, size_t columns)
{
    if (row.size() != columns)
        abort();
    for (const std::string& text : row)
        Check(text);
}

// A record of T from the input: its bytes, zero-filled past the end.
template <class T>
T Record(const uint8_t* data, size_t size)
{
    T record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::memcpy(static_cast<void*>(&record), data, std::min(size, sizeof record));
    return record;
}

// A legacy text of the input (its bytes up to a NUL, at most width).
std::string Legacy(const uint8_t* data, size_t size, size_t at, size_t width)
{
    if (at >= size)
        return {};
    return AnsiFieldToUtf8(reinterpret_cast<const char*>(data + at), std::min(width, size - at));
}

// A device and a student every look-up finds, named from the input.
class InputLookup : public IFormatLookup {
public:
    InputLookup(const uint8_t* data, size_t size)
    {
        m_device.id = 7;
        m_device.idno = Legacy(data, size, 0, 32);
        m_device.name = Legacy(data, size, 32, 32);
        m_device.driver = Legacy(data, size, 64, 32);
        for (int i = 0; i < FormatDevice::kChannels; ++i)
            m_device.channelNames[i] = Legacy(data, size, 96 + 8 * size_t(i), 8);
        for (int i = 0; i < FormatDevice::kInputs; ++i)
            m_device.inputNames[i] = Legacy(data, size, 224 + 8 * size_t(i), 8);
        for (int i = 0; i < 4; ++i)
            m_student.texts[i] = Legacy(data, size, 16 * size_t(i), 16);
    }
    bool FindDevice(int, FormatDevice* device) const override
    {
        *device = m_device;
        return true;
    }
    bool FindDeviceByIdno(const std::string&, FormatDevice* device) const override
    {
        *device = m_device;
        return true;
    }
    bool FindStudent(int, FormatStudent* student) const override
    {
        *student = m_student;
        return true;
    }
    std::string GetMarkText(int markId) const override { return "(ID:" + std::to_string(markId) + ")"; }
    const FormatDevice& Device() const { return m_device; }
    StatDeviceTexts StatTexts() const
    {
        StatDeviceTexts texts;
        texts.found = true;
        texts.name = m_device.name;
        texts.company = m_device.driver;
        texts.line = m_device.idno;
        texts.driver = m_device.driver;
        texts.format = m_device;
        return texts;
    }

private:
    FormatDevice m_device;
    FormatStudent m_student;
};

// The text settings a variant picks (its bits 3 to 5): the speed unit, the
// last valid position, the speed-sorted list; the device states, values
// and oil of the status texts are all shown.
CStatusTextSettings TextSettings(uint8_t variant)
{
    CStatusTextSettings settings;
    settings.speedUnit = (variant & 8) ? 1 : 0;
    settings.lastValidPosition = (variant & 16) != 0;
    settings.sortBySpeed = (variant & 32) != 0;
    settings.aacStatus = settings.sdCard1Status = settings.sdCard2Status = true;
    settings.hardDisk1Status = settings.hardDisk2Status = true;
    settings.deviceValueShown = settings.vehicleValueShown = settings.currentOilShown = true;
    settings.unloadNames = {"sand", "coal"};
    return settings;
}

void StatusTexts(const _IDNGpsStatus& status, const FormatSettings& settings)
{
    Check(GetDevStatusText(status, settings));
    Check(GetGpsStatusText(status, true, settings));
    Check(GetGpsStatusText(status, false, settings));
    Check(GetDevValuesText(reinterpret_cast<const uint8_t*>(&status) + 52));
    Check(FormatGpsSpeed(status, settings.speedUnit));
    Check(FormatGpsSpeedUnit(status, settings.speedUnit));
    Check(FormatGpsMileage(status, settings.speedUnit));
    Check(GetGpsDirectionText(status));
    std::string longitude, latitude;
    FormatGpsLngLat(status, &longitude, &latitude);
    Check(longitude);
    Check(latitude);
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    Check(FormatDateTime(time));
}

// Alarm records: the descriptions with and without the device, the event
// pane's rows and the main window's copies.
void AlarmRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    const _IDNAlarmInfo record = Record<_IDNAlarmInfo>(data, size);
    const InputLookup lookup(data, size);
    std::string title = "kept", description = "kept";
    GetAlarmDescText(record, &title, &description, (variant & 1) ? &lookup.Device() : nullptr,
                     (variant & 2) ? static_cast<const IFormatLookup&>(lookup) : NoFormatLookup(),
                     TextSettings(variant));
    Check(title);
    Check(description);
    StatusTexts(record.gps, TextSettings(variant));
    EventRowDevice device;
    device.fields = lookup.Device();
    device.company = lookup.Device().driver;
    const AlarmRowTexts row =
        MakeAlarmRowTexts(record, (variant & 4) ? &device : nullptr, lookup, TextSettings(variant));
    for (const std::string* text : {&row.vehicle, &row.company, &row.line, &row.time, &row.type, &row.description,
                                    &row.longitude, &row.latitude, &row.speed, &row.status, &row.obd})
        Check(*text);
    const MessageRowTexts message = MakeMessageRowTexts(record, lookup.Device().name);
    for (const std::string& text : message.cells)
        Check(text);
    // The channel names of a record's channel (a server u32 read as int)
    // and of its sub value as a mask.
    int32_t channel = 0;
    std::memcpy(&channel, record.param1, sizeof channel);
    std::string idno, deviceName, channelName;
    GetDevChannelNames(lookup, AlarmIdno(record), channel, &idno, &deviceName, &channelName);
    for (const std::string* text : {&idno, &deviceName, &channelName})
        Check(*text);
    Check(GetChannelNamesText(lookup, 7, record.subValue));
    Check(AlarmIdno(record));
    for (size_t offset : {172u, 204u, 230u, 236u})
        Check(AlarmText(record, offset));
    Check(GetAlarmSourceText(record.alarmType));
    Check(GetAlarmSubKindText(static_cast<int>(variant) - 128));
    Check(GetRecAlarmTypeText(record.alarmType, variant & 8));
    // The posted copy: never a byte past what arrived.
    const int length = static_cast<int>(std::min<size_t>(size, kAlarmInfoBytes + kAlarmExtInfoBytes));
    std::vector<uint8_t> arrived(data, data + length);
    arrived.resize(std::max<size_t>(arrived.size(), 1));
    const PostedAlarm posted = CopyAlarmForPost(reinterpret_cast<const _IDNAlarmInfo*>(arrived.data()), length);
    if (posted.extInfo)
        Check(ExtInfoIdno(*posted.extInfo));
}

// Condition statistics: a row per kind with its list's column count.
void ConditionRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    const _IDNAlarmInfo record = Record<_IDNAlarmInfo>(data, size);
    const InputLookup lookup(data, size);
    const int kind = variant % 40;
    const size_t columns = ConditionColumns(kind, variant & 0x40).size();
    AcceptConditionRecord(kind, kDefaultUnloadSwitches, record);
    const StatDeviceTexts device = (variant & 0x80) ? lookup.StatTexts() : StatDeviceTexts{};
    CheckRow(FormatConditionRow(kind, device, record, variant, lookup, columns, TextSettings(variant)), columns);
    std::string longitude, latitude;
    ConditionRowPosition(record, &longitude, &latitude);
    Check(longitude);
    Check(latitude);
}

// Other statistics: the row of every kind, the user log, the damage ratio
// and the mileage merge of two records.
void OtherRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    static const int kinds[] = {5, 17, 18, 19, 20, 21, 22, 23};
    const int kind = kinds[variant % 8];
    std::vector<uint8_t> record(otherstat::RecordBytes(kind) * 2, 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    const InputLookup lookup(data, size);
    const otherstat::DeviceLookup devices = [&](const std::string&) {
        return (variant & 0x80) ? lookup.StatTexts() : StatDeviceTexts{};
    };
    const size_t columns = otherstat::Columns(kind).size();
    if (kind == 21) {
        CheckRow(otherstat::DamageRatioRow(record.data(), variant), columns);
        CheckRow(otherstat::DamageSummaryRow(), columns);
        const int32_t* abc = reinterpret_cast<const int32_t*>(record.data() + 16);
        int32_t values[3];
        std::memcpy(values, abc, sizeof values);
        Check(otherstat::DamageRatioText(values[0], values[1], values[2]));
        return;
    }
    CheckRow(otherstat::FormatRow(kind, record.data(), variant, devices, TextSettings(variant).speedUnit), columns);
    Check(otherstat::RecordIdno(record.data(), kind));
    if (kind == 23) {
        std::string type, event, description;
        otherstat::GetUserLogTexts(record.data(), devices, &type, &event, &description);
        Check(type);
        Check(event);
        Check(description);
    }
    if (kind == 22) {
        otherstat::VehicleMileage merged;
        otherstat::MergeMileage(&merged, record.data());
        otherstat::MergeMileage(&merged, record.data() + otherstat::RecordBytes(kind));
        CheckRow(otherstat::MileageColumns(merged, TextSettings(variant).speedUnit), 4);
    }
}

// Track points: the mileage, the address gates and the point texts.
void TrackRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    const size_t points = std::max<size_t>(1, size / sizeof(_IDNTrackPoint) + 1);
    CMileageAccumulator mileage;
    mileage.Reset(variant & 1);
    CAddressGate gate(AddressGateSettings{variant % 4, variant % 7 * 10, variant % 5 * 100, variant & 8 ? 1 : 0});
    AddressLookupState state;
    const AddressLookupConfig lookupConfig{variant % 3, variant % 11, variant % 13 * 50};
    TrackTextConfig config;
    config.ackAlarmOnMapKind1 = variant & 0x10;
    config.dispHD1 = config.dispHD2 = (variant & 0x20) ? 1 : 0;
    CTrackPointStore store;
    for (size_t i = 0; i < points; ++i) {
        const size_t at = i * sizeof(_IDNTrackPoint);
        const _IDNTrackPoint point = Record<_IDNTrackPoint>(data + std::min(at, size), at < size ? size - at : 0);
        mileage.AddTrackPoint(point);
        const uint32_t packed = trk::Get<uint32_t>(point, trk::kTime);
        Check(FormatPackedTime(packed));
        const int64_t t = PackedTimeSeconds(packed);
        const double lng = trk::Get<int32_t>(point, trk::kLng) / 1e6, lat = trk::Get<int32_t>(point, trk::kLat) / 1e6;
        if (trk::PositionValid(point))
            gate.Decide(t, lng, lat);
        const _IDNGpsStatus& status = TrackStatus(point);
        StatusTexts(status, TextSettings(variant));
        GetPointClass(status, config);
        std::string a, b, c, d;
        GetAbnormalTexts(&a, &b, &c, status, config);
        for (const std::string* text : {&a, &b, &c})
            Check(*text);
        GetStatusFieldTexts(&a, &b, &c, &d, status, config);
        for (const std::string* text : {&a, &b, &c, &d})
            Check(*text);
        TrackAlarmParam(point);
        std::string longitude, latitude;
        FormatGpsLngLat(status, &longitude, &latitude);
        AddressLookupTriggers(&state, lookupConfig, t, longitude, latitude);
        store.Add(&point);
    }
    if (mileage.HasResult())
        Check(FormatDistance(mileage.ResultKm(), TextSettings(variant).speedUnit));
}

// The last-status list and the student list.
void DeviceRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    const _IDNLastStatusInfo record = Record<_IDNLastStatusInfo>(data, size);
    const InputLookup lookup(data, size);
    const StatDeviceTexts device = (variant & 1) ? lookup.StatTexts() : StatDeviceTexts{};
    CheckRow(FormatDevStatusRow(record, device, variant, TextSettings(variant)), DevStatusColumns().size());
    StatusTexts(BuildStatusFromLastStatus(record), TextSettings(variant));
    std::vector<FormatStudent> students;
    for (size_t at = 0; at < size; at += 64) {
        FormatStudent student;
        for (size_t i = 0; i < 4; ++i)
            student.texts[i] = Legacy(data, size, at + 16 * i, 16);
        students.push_back(student);
    }
    const size_t studentColumns = DevInfoColumns(4).size();
    for (const auto& row : BuildStudentRows(students, Legacy(data, size, 0, 2), std::string()))
        CheckRow(row, studentColumns);
}

// The event pane's monitoring cells and event lines.
void MonitorRecord(uint8_t variant, const uint8_t* data, size_t size)
{
    const _IDNGpsStatus status = Record<_IDNGpsStatus>(data, size);
    const _IDNGpsStatus lastValid =
        Record<_IDNGpsStatus>(data + std::min(size, sizeof status), size - std::min(size, sizeof status));
    const CStatusTextSettings settings = TextSettings(variant);
    const MonitorRowTexts row =
        MakeMonitorRowTexts(status, lastValid, settings, MonitorRowCells{bool(variant & 1), bool(variant & 2)});
    for (const std::string* text : {&row.time, &row.longitude, &row.latitude, &row.speed, &row.status, &row.obd})
        Check(*text);
    Check(MonitorSortSpeedText(lastValid, settings));
    Check(EventSpeedText(status, settings));
    _tagEventInfo line;
    std::memcpy(&line.time, data, std::min(size, sizeof line.time));
    Check(EventLineTimeText(line));
}

// The superior platform's push as the login channel hands it on, and the
// reply the message window builds to it.
void Jt809Push(uint8_t variant, const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(std::min<size_t>(size, 1 << 16)) - (variant & 1);
    const std::unique_ptr<_tagJT809Message> message = MakeJT809Message(size ? data : nullptr, length);
    if (length < 0) {
        if (message)
            abort();
        return;
    }
    if (!message || message->command != kJT809PushCommand)
        abort();
    const std::string request = jt809::RequestText(*message);
    Check(request);
    // The operator's answer: the request's own text, or text of the input.
    const std::string answer = (variant & 2) ? request : Legacy(data, size, variant % 64, 400);
    std::vector<uint8_t> reply{1, 2, 3};
    if (jt809::BuildReply(*message, answer, &reply)) {
        if (reply.size() != jt809::kReplyBytes || std::memcmp(reply.data(), message->data, jt809::kCopiedBytes) != 0 ||
            reply.back() != 0)
            abort();
        Check(AnsiFieldToUtf8(reinterpret_cast<const char*>(reply.data() + jt809::kCopiedBytes),
                              jt809::kReplyBytes - jt809::kCopiedBytes));
    } else if (!reply.empty()) {
        abort();
    }
}

// The checks of the local name of a server's file path.
void FileName(const std::string& path)
{
    const std::string name = GetFileNameFromPath(path);
    if (name.empty() || name.size() > kMaxPathComponentBytes || CleanPathComponent(name) != name ||
        GetFileNameFromPath(name) != name || (ValidUtf8(path) && !ValidUtf8(name)))
        abort();
    const size_t cut = path.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    if (last.find(':') == std::string::npos && CleanPathComponent(last) == last && name != last)
        abort();
}

// A file entry's local name as the downloads and the picture preview make
// it (the path in the server's code page, made UTF-8), and the input's
// bytes taken as a path of their own.
void FileRecord(const uint8_t* data, size_t size)
{
    const _IDNRecFileInfo record = Record<_IDNRecFileInfo>(data, size);
    const std::string path = AnsiFieldToUtf8(record.path, sizeof record.path);
    FileName(path);
    Check(GetFileNameFromPath(path));
    FileName(std::string(reinterpret_cast<const char*>(data), size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t reader = data[0], variant = data[1];
    data += 2;
    size -= 2;
    switch (reader % 8) {
    case 0:
        AlarmRecord(variant, data, size);
        break;
    case 1:
        ConditionRecord(variant, data, size);
        break;
    case 2:
        OtherRecord(variant, data, size);
        break;
    case 3:
        TrackRecord(variant, data, size);
        break;
    case 4:
        DeviceRecord(variant, data, size);
        break;
    case 5:
        MonitorRecord(variant, data, size);
        break;
    case 6:
        Jt809Push(variant, data, size);
        break;
    default:
        FileRecord(data, size);
        break;
    }
    return 0;
}
