/*
 * Turns a stored track point into what the map shows for it: position, heading sector, speed,
 * time, label, information text, alarm text and icon. PreparePoint does the main work and gathers
 * the results in a Prepared; MiddleIcon then picks the icon and may overwrite the alarm text, and
 * LabelTextsOf builds the longer label texts from the same Prepared, so both need PreparePoint
 * first. The alarm mode decides which points are shown as alarms, and the kind of map decides
 * between plain text and HTML. Settings and the speed unit are read at each call, so texts already
 * built keep the old ones.
 */
#include "client/track/widgets/CTrackPointTexts.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "common/CommonHelpers.h"

#include <QString>

#include <cstdio>

namespace {

// Device and language texts may hold characters such as a less-than sign; escaped, they show as
// typed instead of being read as markup.
std::string Html(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// A point whose vehicle is not known gives an empty text here, so callers need no null test of
// their own.
std::string DevText(const CVDvsDevice* device, size_t offset)
{
    return device ? rec::Text(&device->GetInfo(), offset) : std::string();
}

} // namespace

// Without a device the describer gets a null format, and the texts are made from the alarm and the
// model lookup alone.
void CTrackPointTexts::AlarmTexts(const _IDNTrackPoint& point, const CVDvsDevice* device, std::string* title,
                                  std::string* description) const
{
    FormatDevice format;
    if (device)
        format = MakeFormatDevice(*device);
    GetAlarmDescText(point.alarm, title, description, device ? &format : nullptr, CModelFormatLookup(m_model),
                     CurrentFormatSettings());
}

// Mode 2 picks only the points stored as alarms, mode 3 takes every point whatever its kind, and
// the other modes take none.
bool CTrackPointTexts::ShowsAsAlarm(const _IDNTrackPoint& point) const
{
    return (m_alarmMode == 2 && point.value == kTrackKindAlarm) || m_alarmMode == 3;
}

TrackTextConfig CTrackPointTexts::TextConfig() const
{
    TrackTextConfig c;
    // Needs both the setting and a main map of kind 1; without a map view it is off.
    c.ackAlarmOnMapKind1 = theUIConfig.UI_StatisticControl_AckAlarm != 0 && m_map && m_map->MainMapKind() == 1;
    c.isHidden = [](int i) { return theUIConfig.IsAlarmImageHidden(i); };
    c.dispAAC = theUIConfig.UI_DispAAC_Status;
    c.dispSD1 = theUIConfig.UI_DispSDCard_1_Status;
    c.dispSD2 = theUIConfig.UI_DispSDCard_2_Status;
    c.dispHD1 = theUIConfig.UI_DispHardDisk_1_Status;
    c.dispHD2 = theUIConfig.UI_DispHardDisk_2_Status;
    return c;
}

// Mode 1 sets the flag to 0 and a point shown as an alarm sets it to 1. In the remaining cases
// only the text is cleared and *isAlarm keeps the caller's value, so set it beforehand.
void CTrackPointTexts::GetPointAlarmText(std::string* text, const _IDNTrackPoint& point, int* isAlarm) const
{
    text->clear();
    if (m_alarmMode == 1) {
        *isAlarm = 0;
        return;
    }
    if (ShowsAsAlarm(point)) {
        std::string description;
        AlarmTexts(point, nullptr, text, &description);
        *isAlarm = 1;
    }
}

bool CTrackPointTexts::LabelMode() const
{
    return m_map && m_map->MainMapKind() == 1 && theUIConfig.label_client_control != 0;
}

// Builds the text line by line through add. A plain map gets label, value and line feed, and ends
// after the speed; an HTML map goes on with driver, templates, abnormal states and status fields.
// The position is taken but not written.
std::string CTrackPointTexts::BuildPointInfoText(const std::string& company, const std::string& line,
                                                 const std::string& time, const std::string& longitude,
                                                 const std::string& latitude, const std::string& speed,
                                                 const _IDNGpsStatus& status, const CVDvsDevice* device) const
{
    (void)longitude, (void)latitude;
    const bool plain = PlainMap();
    std::string out;
    // Only the label is escaped here. On an HTML map the value goes in as it is, because some
    // values carry line breaks of their own, so each caller must escape its text first.
    auto add = [&](int label, const std::string& value) {
        if (plain)
            out += GetLangText(label) + ":" + value + "\n";
        else
            out += "<span class ='b'>" + Html(GetLangText(label)) + ":" + "</span>" + value + "<br/>";
    };
    auto text = [&](const std::string& value) { return plain ? value : Html(value); };
    // Indents a continuation line to stand below the value: two spaces for each character of the
    // label and its colon, so a six-character label gives 14. The count is taken on the QString,
    // since the UTF-8 bytes would count a non-Latin character several times.
    auto indent = [&](int label) {
        std::string s;
        const size_t n = 2 * (QString::fromStdString(GetLangText(label) + ":").size());
        for (size_t i = 0; i < n; ++i)
            s += "&nbsp";
        return s;
    };
    if (theUIConfig.show_company)
        add(39789, text(company));
    if (theUIConfig.show_line)
        add(80161, text(line));
    add(16112, text(time));
    const bool miles = theApp.GetSpeedUnit() == 1;
    // The plain map needs a second setting for this line, the HTML map only the first. The stored
    // metres become kilometres or miles: 16093 gives 16.09 or 10.00.
    if (theUIConfig.UI_StatisticControl_LiChengStatistic && (!plain || theUIConfig.show_mileage_summary)) {
        const double km = status.mileage / 1000.0;
        add(39631, FormatText("%0.2f", miles ? km / 1.6093 : km) + GetLangText(miles ? 39036 : 39037));
    }
    if (plain && theUIConfig.UI_StatisticControl_LiChengStatistic && theUIConfig.show_mileage_daily) {
        // The daily mileage lies from bit 14 up in tenths of a kilometre: a value of 2015232
        // shifts down to 123, which is 12.3 km. The bits below belong to something else and drop
        // out.
        const double km = (status.values[0] >> 14) / 10.0;
        add(80406, FormatText("%0.2f", miles ? km / 1.6093 : km) + GetLangText(miles ? 39036 : 39037));
    }
    add(20007, text(speed));
    if (plain)
        return out;
    const std::string driver = DevText(device, rec::kDevDriver), phone = DevText(device, rec::kDevPhone);
    std::string driverText = Html(driver);
    // The phone number only follows a driver's name in brackets; without a name it is left out.
    if (!driver.empty() && !phone.empty())
        driverText.append("(").append(Html(phone)).append(")");
    add(26019, driverText);
    // Both template values are stored in hundredths, so 2550 shows as 25.50.
    if (theUIConfig.UI_ShowDeviceTemplate)
        add(20072, Html(FormatText("%0.2f %s", status.deviceValue / 100.0, GetLangText(69202).c_str())));
    if (theUIConfig.UI_ShowCarTemplate)
        add(20074, Html(FormatText("%0.2f %s", status.vehicleValue / 100.0, GetLangText(69202).c_str())));
    std::string a, b, c;
    GetAbnormalTexts(&a, &b, &c, status, TextConfig());
    std::string abnormal;
    // With all three parts present the third moves to its own indented line. Otherwise those
    // present are joined by commas, and with none the text 26017 stands in, so the line is never
    // blank.
    if (!a.empty() && !b.empty() && !c.empty()) {
        abnormal = Html(a) + "," + Html(b) + "<br/>" + indent(26018) + Html(c);
    } else {
        for (const std::string* part : {&a, &b, &c}) {
            if (part->empty())
                continue;
            if (!abnormal.empty())
                abnormal += ',';
            abnormal += Html(*part);
        }
        if (abnormal.empty())
            abnormal = Html(GetLangText(26017));
    }
    add(26018, abnormal);
    std::string aac, bit7, bits10, storage;
    GetStatusFieldTexts(&aac, &bit7, &bits10, &storage, status, TextConfig());
    // The first line holds the first two fields; the bit 7 and storage texts share a second,
    // indented line that is written only if one of them is there.
    std::string fields = Html(aac) + "," + Html(bits10);
    if (!bit7.empty()) {
        fields.append("<br/>").append(indent(27035)).append(Html(bit7));
        if (!storage.empty())
            fields.append(",").append(Html(storage));
    } else if (!storage.empty()) {
        fields.append("<br/>").append(indent(27035)).append(Html(storage));
    }
    add(27035, fields);
    return out;
}

// Gives two texts at once: the short label is returned, and the longer block with padded columns
// goes to *info, which must not be null.
std::string CTrackPointTexts::BuildPointLabelTexts(const std::string& name, const std::string& sim,
                                                   const std::string& longitude, const std::string& latitude,
                                                   const _IDNGpsStatus& status, std::string* info) const
{
    SYSTEMTIME t{};
    DecodeDevTime(&t, status);
    const bool miles = theApp.GetSpeedUnit() == 1;
    // The low 14 bits hold the speed in tenths of km/h and the mask drops the rest: 805 is 80.5
    // km/h, or 50.02 in miles.
    double speed = (status.speedOil & 0x3FFF) / 10.0;
    if (miles)
        speed /= 1.6093;
    std::string a, b, c;
    GetAbnormalTexts(&a, &b, &c, status, TextConfig());
    std::string abnormal;
    for (const std::string* part : {&a, &b, &c})
        if (!part->empty())
            abnormal += (abnormal.empty() ? "" : ",") + *part;
    if (abnormal.empty())
        abnormal = GetLangText(26017);
    *info = FormatText(
        "%s:%s   %s:%s\r\n%s:%s   %s:%0.2f%s\r\n%s:%s   %s:%s\r\n%s:%s\r\n%s:%04d-%02d-%02d %02d:%02d:%02d",
        PadRight(GetLangText(39784), 6).c_str(), PadRight(name, 12).c_str(), PadRight(GetLangText(84301), 6).c_str(),
        sim.c_str(), PadRight(GetLangText(20008), 6).c_str(), PadRight(longitude, 12).c_str(),
        PadRight(GetLangText(20007), 6).c_str(), speed, GetLangText(miles ? 39034 : 39033).c_str(),
        PadRight(GetLangText(20009), 6).c_str(), PadRight(latitude, 12).c_str(),
        PadRight(GetLangText(20076), 6).c_str(), GetDirectionText(static_cast<int>(status.status2 >> 23)).c_str(),
        PadRight(GetLangText(26018), 6).c_str(), abnormal.c_str(), PadRight(GetLangText(26020), 6).c_str(), t.wYear,
        t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    const double rawSpeed = (status.speedOil & 0x3FFF) / 10.0;
    // The setting only puts the vehicle's name above the date; the other lines are the same in
    // both forms.
    if (theUIConfig.track_point_show_vehiclenumber)
        return FormatText("%s\n%04d-%02d-%02d\n%02d:%02d:%02d\n%s:%0.2f", name.c_str(), t.wYear, t.wMonth, t.wDay,
                          t.wHour, t.wMinute, t.wSecond, GetLangText(20007).c_str(), rawSpeed);
    return FormatText("%04d-%02d-%02d\n%02d:%02d:%02d\n%s:%0.2f", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond, GetLangText(20007).c_str(), rawSpeed);
}

std::string CTrackPointTexts::LabelTextsOf(const Prepared& p, const _IDNTrackPoint& point, std::string* info) const
{
    return BuildPointLabelTexts(p.device ? p.device->GetName() : std::string(), DevText(p.device, rec::kDevSim),
                                p.longitude, p.latitude, point.alarm.gps, info);
}

// With useDevice false the device argument is ignored and the vehicle is looked up by the point's
// own identity number. With useDevice true the argument is taken as given, even null, and the name
// and device texts are then empty.
CTrackPointTexts::Prepared CTrackPointTexts::PreparePoint(const _IDNTrackPoint& point, CVDvsDevice* device,
                                                          bool useDevice) const
{
    Prepared p;
    if (!useDevice) {
        device = m_model.devices.FindDeviceByIdnoField(point.alarm.idNo, sizeof point.alarm.idNo);
    }
    p.device = device;
    const _IDNGpsStatus& status = point.alarm.gps;
    std::string lng, lat;
    FormatGpsLngLat(status, &lng, &lat);
    // If the correction fails or gives no longitude, both coordinates fall back to the uncorrected
    // texts, so a corrected value is never paired with a raw one.
    if (theApp.FixLngLatText(lng, lat, &p.longitude, &p.latitude) != 0 || p.longitude.empty()) {
        p.longitude = lng;
        p.latitude = lat;
    }
    p.sector = HeadingToSector(static_cast<int>(status.status2 >> 23));
    p.speed = FormatGpsSpeedUnit(status, theApp.GetSpeedUnit());
    SYSTEMTIME t{};
    DecodeDevTime(&t, status);
    p.time = FormatSystemTime(t);
    const std::string company = DevText(device, rec::kDevCompany);
    const std::string line = DevText(device, rec::kDevLine);
    p.info = BuildPointInfoText(company, line, p.time, p.longitude, p.latitude, p.speed, status, device);
    p.label = device ? device->GetName() : std::string();
    if (ShowsAsAlarm(point)) {
        // Alarm types 11 and 61 carry their own speed in hundredths, so 8050 is read as 80.50 and
        // replaces the position's speed. The test on the kind matters in mode 3, where points that
        // are not alarms come here too and keep their measured speed.
        std::string speed = p.speed;
        if (point.value == kTrackKindAlarm && (point.alarm.alarmType == 11 || point.alarm.alarmType == 61))
            speed = FormatSpeedFloat(TrackAlarmParam(point) / 100.0, theApp.GetSpeedUnit());
        const bool plain = PlainMap();
        // An alarm point drops the full information text built above and shows just time and
        // speed.
        p.info = plain ? GetLangText(16112) + ":" + p.time + "\n" + GetLangText(20007) + ":" + speed + "\n"
                       : "<span class ='b'>" + Html(GetLangText(16112)) + ":</span>" + Html(p.time) + "<br/>" +
                             "<span class ='b'>" + Html(GetLangText(20007)) + ":</span>" + Html(speed) + "<br/>";
        std::string description;
        // The alarm's title takes the place of the vehicle's name as the label; the description is
        // not used here.
        AlarmTexts(point, device, &p.label, &description);
    }
    GetPointAlarmText(&p.alarm, point, &p.isAlarm);
    return p;
}

// Call it after PreparePoint, whose alarm text and flag it replaces for a parking point.
void CTrackPointTexts::MiddleIcon(const _IDNTrackPoint& point, Prepared* p, int* icon) const
{
    // Stays -1 where the icon does not come from the point's class, so an alarm point is never
    // turned into a parking point below.
    int cls = -1;
    if (m_alarmMode == 3) {
        *icon = kIconAlarm;
    } else if (m_alarmMode == 2) {
        if (point.value == kTrackKindAlarm)
            *icon = kIconAlarm;
        else if (point.value == kTrackKindReport)
            *icon = cls = GetPointClass(point.alarm.gps, TextConfig());
        else
            *icon = 0;
    } else {
        *icon = cls = GetPointClass(point.alarm.gps, TextConfig());
    }
    // Parking gets its own icon and the stay's duration as text, and is flagged even in mode 1,
    // where GetPointAlarmText had set the flag to 0.
    if (cls == kPointParking) {
        *icon = kIconParking;
        p->alarm = FormatLangText(39634, "%d", static_cast<int>(point.alarm.gps.duration));
        p->isAlarm = 1;
    }
}
