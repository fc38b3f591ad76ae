/*
 * Turns raw status and alarm records into text looked up by language text number. GetGpsStatusText
 * writes link, source, direction and speed, then adds the states from GetDevStatusText and, on
 * request, the values from GetDevValuesText. GetAlarmDescText reads the fields once through
 * ReadAlarm and tries the start/end table, the numbered inputs and DescribeOther in that order; a
 * type none of them takes gets a title with its number. GetRecAlarmTypeText goes the same way with
 * a made-up record to obtain a title. Device names, marks, students and settings come in as
 * arguments, and nothing is kept between calls.
 */
#include "client/core/format/AlarmDescribe.h"

#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "common/CommonHelpers.h"

#include <cstdint>

namespace {

std::string T(int id)
{
    return GetLangText(id);
}

// For the %s arguments of one call: the pointer into a temporary such as T(id) is good only until
// the full expression ends, so it must not be stored.
const char* C(const std::string& s)
{
    return s.c_str();
}

// ---- Status word items -----------------------------------------------------

// One item of the status text: a field of status word 1 and the text of
// each of its values (0: no text).
struct StatusItem {
    int shift;
    uint32_t mask;
    bool FormatSettings::*sw; // null: always shown
    // Indexed by the masked field value. The widest mask is 7, so eight entries cover every value;
    // a wider mask needs a longer array.
    int texts[8];
};

// The order here is the order of the items in the text, not that of the bits. Example: with word
// 0x200 the row of shift 8 gives (0x200 >> 8) & 3 = 2 and so text 80290.
const StatusItem kStatusItems[] = {
    {0, 1, nullptr, {63008, 63007}},
    {1, 1, &FormatSettings::aacStatus, {62007, 62006}},
    {2, 1, nullptr, {0, 63001}},
    {3, 1, nullptr, {0, 63002}},
    {4, 1, nullptr, {0, 63000}},
    {5, 1, nullptr, {0, 63003}},
    {6, 1, nullptr, {0, 63004}},
    {7, 1, nullptr, {63011, 63010}},
    {8, 3, &FormatSettings::sdCard1Status, {80288, 80289, 80290, 0}},
    {24, 3, &FormatSettings::sdCard2Status, {0, 80291, 80292, 80293}},
    {30, 3, &FormatSettings::hardDisk1Status, {63012, 63013, 63014, 0}},
    {26, 3, &FormatSettings::hardDisk2Status, {0, 80033, 80034, 80035}},
    {10, 7, nullptr, {63015, 80036, 63017, 63018, 63019, 63020, 0, 0}},
};

// Empty items are skipped, so the list gets neither a leading nor a doubled comma.
void Append(std::string* text, const std::string& item)
{
    if (item.empty())
        return;
    if (!text->empty())
        *text += ",";
    *text += item;
}

// Leading zero units are dropped but inner ones stay: 3725 gives "1H:2M:5S", 3600 gives "1H:0M:0S"
// and 59 gives "59S".
std::string DurationText(uint32_t seconds)
{
    uint32_t h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h)
        return FormatText("%uH:%uM:%uS", h, m, s);
    if (m)
        return FormatText("%uM:%uS", m, s);
    return FormatText("%uS", s);
}

// ---- Alarm parameters -------------------------------------------------------

struct AlarmFields {
    const _IDNGpsStatus* status;
    int type; // signed 16-bit
    int sub;  // 16-bit
    // Numbered from 1 like the record's parameters; p[0] stays 0.
    int p[6]; // p[1] .. p[5]
};

// The record offsets count from the start of the whole alarm record, while the pointer stands at
// its status part, hence kAlarmGps is subtracted from each. The five parameters lie 4 bytes apart,
// so p[3] is read 8 bytes after p[1].
AlarmFields ReadAlarm(const void* fromStatus)
{
    const auto* bytes = static_cast<const uint8_t*>(fromStatus);
    AlarmFields f{};
    f.status = reinterpret_cast<const _IDNGpsStatus*>(bytes);
    f.type = rec::Get<int16_t>(bytes, rec::kAlarmType - rec::kAlarmGps);
    f.sub = rec::Get<uint16_t>(bytes, rec::kAlarmSub - rec::kAlarmGps);
    for (int i = 1; i <= 5; ++i)
        f.p[i] = rec::Get<int32_t>(bytes, rec::kAlarmParam1 - rec::kAlarmGps + 4 * (i - 1));
    return f;
}

std::string StartEndTitle(int titleId, bool start)
{
    return FormatText("%s %s", C(T(titleId)), C(T(start ? 31019 : 31020)));
}

// What a description reads beyond the alarm record.
struct AlarmContext {
    const FormatDevice* device; // null: no device names
    const IFormatLookup& lookup;
    const FormatSettings& settings;
};

std::string ChannelsOf(const AlarmFields& f, const FormatDevice* device)
{
    return device ? GetChannelNamesText(*device, static_cast<uint32_t>(f.sub)) : std::string();
}

// Inputs count from 1 here and from 0 in the device, so input 1 asks for index 0. An input without
// a name shows as "IO_1"; without a device the result is empty.
std::string InputName(const FormatDevice* device, int input)
{
    if (!device)
        return {};
    std::string name = device->InputName(input - 1);
    if (name.empty())
        name = FormatText("IO_%d", input);
    return T(69200) + name;
}

std::string TemperatureTitle(const AlarmFields& f)
{
    static constexpr int kSensors[] = {20072, 20073, 20074};
    std::string sensor = f.sub >= 0 && f.sub <= 2 ? T(kSensors[f.sub]) : std::string();
    // p[1] is the measured value, p[2] the lower and p[3] the upper limit. The lower limit is
    // tested first and wins when both hold: with p[1] = 2500 and p[2] = 3000 the text is 80280. A
    // value between the limits gets the neutral 31011.
    int level = f.p[1] <= f.p[2] ? 80280 : (f.p[1] >= f.p[3] ? 80279 : 31011);
    return FormatText("%s %s (%s)", C(T(level)), C(T(31019)), C(sensor));
}

std::string TemperatureDesc(const AlarmFields& f)
{
    static constexpr int kSensors[] = {20072, 20073, 20074};
    std::string sensor = f.sub >= 0 && f.sub <= 2 ? T(kSensors[f.sub]) : std::string();
    std::string unit = T(69202);
    // All three values are hundredths of a degree: 2550 is shown as 25.50.
    return FormatText("%s:%0.2f %s,%s:%0.2f %s, %s:%0.2f %s", C(sensor), f.p[1] / 100.0, C(unit), C(T(31107)),
                      f.p[2] / 100.0, C(unit), C(T(31108)), f.p[3] / 100.0, C(unit));
}

std::string OverSpeedDesc(const AlarmFields& f, const FormatSettings& settings)
{
    int unit = settings.speedUnit;
    // A speed unit other than 0 (km/h) or 1 (miles) gives no description.
    if (unit != 0 && unit != 1)
        return {};
    double div = unit == 1 ? kKmPerMile : 1.0;
    const char* u = unit == 1 ? "mp/h" : "km/h";
    // The record holds hundredths of km/h, so 10000 is 100.00 km/h; for miles it is divided once
    // more by kKmPerMile.
    auto v = [&](int p) { return static_cast<double>(static_cast<float>(p / 100.0 / div)); };
    return FormatText("%s:%0.2f %s, %s:%0.2f %s, %s:%0.2f %s", C(T(31110)), v(f.p[1]), u, C(T(31111)), v(f.p[2]), u,
                      C(T(31112)), v(f.p[3]), u);
}

std::string IpDesc(const AlarmFields& f)
{
    if (f.p[1] == 0 || f.p[2] == 0)
        return {};
    // p1 holds the address in network byte order: its first byte in memory
    // is the first number.
    auto a = static_cast<uint32_t>(f.p[1]);
    return FormatText("%u.%u.%u.%u:%d", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24, f.p[2]);
}

std::string StudentDesc(const AlarmFields& f, const IFormatLookup& lookup)
{
    FormatStudent student;
    // When the lookup does not find the student, the bare number from p[1] is shown instead of the
    // four texts.
    if (lookup.FindStudent(f.p[1], &student)) {
        return FormatText("%s: %s, %s: %s, %s: %s, %s: %s", C(T(80099)), C(student.texts[0]), C(T(80101)),
                          C(student.texts[1]), C(T(80102)), C(student.texts[2]), C(T(80103)), C(student.texts[3]));
    }
    return FormatText("%s: %d", C(T(80099)), f.p[1]);
}

std::string FuelDesc(const AlarmFields& f)
{
    std::string unit = T(80066);
    // p[1] and p[3] are hundredths shown with one decimal (1234 gives 12.3), while p[2] is printed
    // as it stands. Sub-kinds 1 and 2 add p[3]; 0 has no such part.
    if (f.sub == 0)
        return FormatText("%s, %s:%.1f%s, %s:%d%s", C(T(80068)), C(T(80057)), f.p[1] / 100.0, C(unit), C(T(80058)),
                          f.p[2], C(unit));
    if (f.sub == 1 || f.sub == 2)
        return FormatText("%s, %s:%.1f%s, %s:%d%s, %s:%.1f%s", C(T(f.sub == 1 ? 80069 : 80070)), C(T(80057)),
                          f.p[1] / 100.0, C(unit), C(T(80058)), f.p[2], C(unit), C(T(f.sub == 1 ? 80062 : 80061)),
                          f.p[3] / 100.0, C(unit));
    return {};
}

std::string AreaText(const IFormatLookup& lookup, int markId, int inOut)
{
    return FormatText("%s: %s, %s: %s", C(T(80266)), C(lookup.GetMarkText(markId)), C(T(80304)),
                      C(T(inOut == 0 ? 80305 : 80306)));
}

std::string UnloadDesc(const AlarmFields& f, const FormatDevice* device, const FormatSettings& settings)
{
    if (!device)
        return {};
    const std::string& driver = device->driver;
    const std::string& phone = device->phone;
    // Only a positive p[3] has a number and a name to show; otherwise that item is left out and
    // the rest stays the same.
    if (f.p[3] > 0)
        return FormatText("%s:%s, %s:%s, %s:%d (%s), %s:%d mm, %s:%d mm", C(T(39790)), C(driver), C(T(39791)), C(phone),
                          C(T(80281)), f.p[3], C(settings.UnloadName(f.p[3])), C(T(80090)), f.p[1], C(T(80091)),
                          f.p[2]);
    return FormatText("%s:%s, %s:%s, %s:%d mm, %s:%d mm", C(T(39790)), C(driver), C(T(39791)), C(phone), C(T(80090)),
                      f.p[1], C(T(80091)), f.p[2]);
}

// Start/end alarm types whose title is one text and the start or end word,
// and what their description shows.
enum class Desc { None, Channels, Temperature, IoBox, OverSpeed, Parking, Hms, Ip };

struct PairedType {
    // The type of the start alarm; its end alarm is this number plus 50, so 10 starts what 60
    // ends.
    int type;
    int titleId;
    Desc desc;
    bool descOnStartOnly;
};

// A row claims both its type and type + 50, and GetAlarmDescText searches here first: adding 9,
// 11, 16 or 17 would hide their cases, and those of 59, 61, 66 and 67, in DescribeOther.
const PairedType kPaired[] = {
    {1, 31003, Desc::None, false},      {2, 31004, Desc::None, false},     {3, 31005, Desc::None, false},
    {4, 31006, Desc::Channels, false},  {5, 31007, Desc::Channels, false}, {6, 31008, Desc::None, false},
    {7, 31009, Desc::None, false},      {8, 31010, Desc::None, false},     {10, 31012, Desc::IoBox, true},
    {12, 31014, Desc::Parking, true},   {13, 31015, Desc::None, false},    {14, 31023, Desc::Hms, false},
    {15, 31024, Desc::Channels, false}, {18, 31025, Desc::None, false},
};

std::string PairedDesc(Desc desc, const AlarmFields& f, const FormatDevice* device)
{
    switch (desc) {
    case Desc::Channels:
        return ChannelsOf(f, device);
    case Desc::IoBox:
        // Two groups of four share the sub value: 4 to 7 become numbers 1 to 4 with text 80283, 8
        // to 11 become 1 to 4 with text 80284.
        if (f.sub >= 4 && f.sub <= 7)
            return FormatText("%s %d", C(T(80283)), f.sub - 3);
        if (f.sub >= 8 && f.sub <= 11)
            return FormatText("%s %d", C(T(80284)), f.sub - 7);
        return f.sub == 12 ? T(84400) : std::string();
    case Desc::Parking:
        return FormatText("%s, %s: %d", C(T(f.sub == 0 ? 31114 : 31115)), C(T(31116)), f.p[1]);
    case Desc::Hms:
        // ReadAlarm reads the sub value unsigned; the cast brings its sign back, so 0xFFFF is
        // passed on as -1.
        return FormatLangText(91191, "Start: %s, duration: %s", C(FormatHms(static_cast<int16_t>(f.sub))),
                              C(FormatHms(f.p[1])));
    default:
        return {};
    }
}

// The types not in the paired table. False when the type is not one of
// them.
bool DescribeOther(const AlarmFields& f, std::string* title, std::string* desc, const AlarmContext& context)
{
    const FormatDevice* device = context.device;
    const IFormatLookup& lookup = context.lookup;
    const FormatSettings& settings = context.settings;
    const int s = f.sub;
    switch (f.type) {
    case 9:
        *title = TemperatureTitle(f);
        *desc = TemperatureDesc(f);
        return true;
    case 59:
        *title = StartEndTitle(31011, false);
        return true;
    case 11:
    case 61:
        if (s == 0 || s == 1)
            *title = StartEndTitle(s == 0 ? 31047 : 31026, f.type == 11);
        // Only the start alarm (11) describes the speeds; the end (61) has just a title.
        if (f.type == 11)
            *desc = OverSpeedDesc(f, settings);
        return true;
    case 16:
        *title = T(31021);
        return true;
    case 66:
        *title = T(31022);
        return true;
    case 17:
    case 67:
        *title = T(f.type == 17 ? 31016 : 31017);
        *desc = IpDesc(f);
        return true;
    case 101:
        if (s == 1 || s == 5)
            *title = T(80049);
        else if (s == 2 || s == 6)
            *title = T(80050);
        return true;
    case 102:
        *title = T(80100);
        *desc = StudentDesc(f, lookup);
        return true;
    case 103:
        // The three sub-kinds have consecutive texts, 80063 to 80065; any other value is titled as
        // the end of 80056.
        if (s >= 0 && s <= 2)
            *title = FormatText("%s %s", C(T(80063 + s)), "");
        else
            *title = StartEndTitle(80056, false);
        if (s >= 0 && s <= 2)
            *desc = FuelDesc(f);
        return true;
    case 104:
        *title = T(s == 0 ? 80010 : (s == 1 ? 80011 : 80009));
        if (f.p[1] > 0)
            *desc = FormatText("%s: %s", C(T(80266)), C(lookup.GetMarkText(f.p[1])));
        return true;
    case 105:
        *title = T(s == 0 ? 80013 : (s == 1 ? 80014 : 80012));
        if (f.p[1] > 0)
            *desc = AreaText(lookup, f.p[1], f.p[2]);
        return true;
    case 106: {
        *title = T(s == 0 ? 80016 : (s == 1 ? 80017 : 80015));
        // The speeds take p[1] to p[3] here, so the area and its in/out flag are in p[4] and p[5],
        // not in p[1] and p[2] as for type 105.
        std::string place = f.p[4] > 0 ? AreaText(lookup, f.p[4], f.p[5]) : std::string();
        *desc = FormatText("%s, %s: %s, %s: %s, %s: %s", C(place), C(T(80018)),
                           C(FormatSpeedParts(f.p[1], 0, settings.speedUnit)), C(T(80019)),
                           C(FormatSpeedParts(f.p[2], 0, settings.speedUnit)), C(T(80020)),
                           C(FormatSpeedParts(f.p[3], 0, settings.speedUnit)));
        return true;
    }
    case 111:
        *title = GetAlarmSubKindText(s);
        if (device)
            *desc = UnloadDesc(f, device, settings);
        return true;
    case 200:
        *title = T(80184);
        return true;
    default:
        return false;
    }
}

} // namespace

std::string GetDevStatusText(const _IDNGpsStatus& status, const FormatSettings& settings)
{
    uint32_t word = rec::Get<uint32_t>(&status, rec::kGpsStatus1);
    std::string text;
    for (const StatusItem& item : kStatusItems) {
        // A switched item is left out whatever its bits say; items without a switch cannot be
        // turned off.
        if (item.sw && !(settings.*item.sw))
            continue;
        int id = item.texts[(word >> item.shift) & item.mask];
        if (id)
            Append(&text, T(id));
    }
    // Bit 13 wins over bit 14, and only it has a duration to show.
    if (word & (1u << 13))
        Append(&text, T(63024) + DurationText(rec::Get<uint32_t>(&status, rec::kGpsDuration)));
    else if (word & (1u << 14))
        Append(&text, T(63025));
    // Both values are signed hundredths, so -550 reads -5.50.
    if (settings.deviceValueShown)
        Append(&text,
               T(20072) + FormatText(":%0.2f %s", rec::Get<int16_t>(&status, rec::kGpsDevValue) / 100.0, C(T(69202))));
    if (settings.vehicleValueShown)
        Append(&text,
               T(20074) + FormatText(":%0.2f %s", rec::Get<int16_t>(&status, rec::kGpsCarValue) / 100.0, C(T(69202))));
    return text;
}

// Reads ext up to byte 27, so the caller must have that much behind the pointer. Each item ends in
// a comma, the last one too.
std::string GetDevValuesText(const uint8_t* ext)
{
    auto u16 = [&](size_t off) { return rec::Get<uint16_t>(ext, off) / 100.0; };
    std::string text;
    text += FormatText("%s:%0.2f%%", C(T(20034)), u16(4)) + ",";
    text += FormatText("%s:%0.2f %s", C(T(20035)), u16(6), C(T(69202))) + ",";
    // Whole-number division: the hundredths are cut off, not rounded, so 1299 gives 12.
    text += FormatText("%s:%d", C(T(20036)), static_cast<int>(rec::Get<uint32_t>(ext, 8) / 100)) + ",";
    text += FormatText("%s:%0.2f %s", C(T(20007)), u16(12), "km/h") + ",";
    text += FormatText("%s:%0.2f%%", C(T(20037)), u16(14)) + ",";
    text += FormatText("%s:%0.2fV", C(T(20038)), u16(16)) + ",";
    text += FormatText("%s:%0.2f%s", C(T(39631)), rec::Get<uint32_t>(ext, 24) / 100.0, C(T(39037))) + ",";
    return text;
}

std::string GetGpsStatusText(const _IDNGpsStatus& status, bool withValues, const FormatSettings& settings)
{
    uint32_t word = rec::Get<uint32_t>(&status, rec::kGpsStatus1);
    std::string head;
    static const char* const kLinks[] = {nullptr, "3G/4G", "WIFI", "ETHER"};
    // Bits 28 and 29 name the link; 0 means none and leaves the item out, so the null entry of
    // kLinks is never used.
    if (uint32_t link = (word >> 28) & 3) {
        head = T(80032) + ":" + kLinks[link];
        if (head.empty() || head.back() != ',')
            head += ",";
    }
    // The 0 at index 2 only holds the place: that source is written as "GPS" without a text
    // lookup.
    static constexpr int kSources[] = {80040, 80037, 0, 80038};
    uint32_t source = (word >> 17) & 3;
    head += T(80039) + ":" + (source == 2 ? std::string("GPS") : T(kSources[source])) + ",";

    // One word holds two values: the low 14 bits are the speed in tenths of km/h, the rest is the
    // oil in hundredths. Example: 20480605 is 1250 * 16384 + 605, that is 60.5 km/h and 12.50 of
    // oil.
    uint32_t speedWord = rec::Get<uint32_t>(&status, rec::kGpsSpeed);
    double kmh = (speedWord & 0x3FFF) / 10.0;
    bool miles = settings.SpeedInMiles();
    float speed = miles ? static_cast<float>(kmh / kKmPerMile) : static_cast<float>(kmh);
    std::string body = FormatText("%s:%s, %s:%0.2f %s", C(T(20076)), C(GetGpsDirectionText(status)), C(T(20007)),
                                  static_cast<double>(speed), miles ? "mp/h" : "km/h");
    // Items are appended one piece at a time: "," + text would build a
    // temporary for every item.
    if (settings.currentOilShown && (speedWord >> 14) != 0) {
        body += ',';
        body += FormatText("%s:%.2f%s", C(T(80057)), (speedWord >> 14) / 100.0, C(T(80066)));
    }
    std::string states = GetDevStatusText(status, settings);
    if (!states.empty()) {
        body += ',';
        body += states;
    }
    const uint8_t* ext = reinterpret_cast<const uint8_t*>(&status) + rec::kGpsExt;
    // A zero in the first four bytes of the extension means no values, even when the caller asked
    // for them.
    if (withValues && rec::Get<uint32_t>(ext, 0) != 0) {
        body += ',';
        body += GetDevValuesText(ext);
    }
    return head + body;
}

// Title and description must be valid pointers. They are written only where there is something to
// say, so the caller should pass empty strings; a null record changes neither.
void GetAlarmDescText(const void* fromStatus, std::string* title, std::string* description, const FormatDevice* device,
                      const IFormatLookup& lookup, const FormatSettings& settings)
{
    if (!fromStatus)
        return;
    AlarmFields f = ReadAlarm(fromStatus);
    for (const PairedType& p : kPaired) {
        bool start = f.type == p.type;
        if (!start && f.type != p.type + 50)
            continue;
        *title = StartEndTitle(p.titleId, start);
        if (start || !p.descOnStartOnly) {
            std::string desc = PairedDesc(p.desc, f, device);
            // A row with a description kind overwrites the description even with an empty text; a
            // row without one leaves it alone.
            if (p.desc != Desc::None)
                *description = desc;
        }
        return;
    }
    // Eight inputs: types 19 to 26 start inputs 1 to 8 and 69 to 76 end them, so 76 - 68 = 8.
    if ((f.type >= 19 && f.type <= 26) || (f.type >= 69 && f.type <= 76)) {
        bool start = f.type <= 26;
        *title =
            FormatText("%s %s", C(InputName(device, start ? f.type - 18 : f.type - 68)), C(T(start ? 31019 : 31020)));
        return;
    }
    if (DescribeOther(f, title, description, AlarmContext{device, lookup, settings}))
        return;
    *title = FormatText("%s[%d]", C(T(31001)), f.type);
}

std::string GetAlarmSourceText(int kind)
{
    return kind == 1 ? T(80250) : (kind == 2 ? T(80251) : std::string());
}

// Kinds 1 to 3 map to texts 80253 to 80255; any other kind gives an empty text.
std::string GetAlarmStateText(int kind)
{
    if (kind >= 1 && kind <= 3)
        return T(80252 + kind);
    return {};
}

// Values 0 to 5 map to texts 80168 to 80173, and everything else shares 80174.
std::string GetAlarmSubKindText(int subValue)
{
    if (subValue >= 0 && subValue <= 5)
        return FormatText("%s", C(T(80168 + subValue)));
    return T(80174);
}

std::string GetRecAlarmTypeText(int value, bool alarmFile)
{
    if (!alarmFile)
        return value == 0 ? T(27001) : (value == 1 ? T(27002) : std::string());
    if (value == 0)
        return T(27001);
    // Zeroed apart from the type, so sub value and parameters read as 0 and the title follows from
    // that: type 9 finds p[1] <= p[2] and takes text 80280 with the first sensor. The buffer must
    // cover every offset ReadAlarm reads.
    uint8_t record[204] = {};
    rec::Put<uint16_t>(record, rec::kAlarmType - rec::kAlarmGps, static_cast<uint16_t>(value));
    // Only the title is wanted, and no setting changes a title.
    std::string title, desc;
    // Without a device the titles of input alarms have no input name, just the start or end word.
    GetAlarmDescText(record, &title, &desc, nullptr, NoFormatLookup(), FormatSettings());
    return title;
}
