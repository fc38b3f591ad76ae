/*
 * Derives a vehicle's marker icon, summaries and tooltip from the packed bits of its status. The
 * icon, the alarm texts and the device texts each unpack the same fields of status1 with Bits, so
 * a change to the meaning of a field has to be made in all three. FormatVehicleTipHtml is the last
 * stage: it joins the alarm and device texts into labelled lines, as plain text for map kind 1 and
 * as HTML otherwise. The functions keep no state between calls; settings and language texts decide
 * the wording.
 */
#include "client/session/VehicleStatusTexts.h"

#include "client/core/ClientHelpers.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"

#include <cstdio>

namespace {

uint32_t Word1(const _IDNGpsStatus& s)
{
    return s.status1;
}
// Takes count bits starting at bit first: Bits(0x300, 8, 2) is 3. The count must stay below 32, as
// a wider shift of a 32-bit value is undefined.
int Bits(uint32_t word, int first, int count)
{
    return static_cast<int>((word >> first) & ((1u << count) - 1));
}
std::string T(int id)
{
    return GetLangText(id);
}

// Characters of a UTF-8 text (every byte that does not continue a character).
int CharCount(const std::string& text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte letter counts once, by its
    // lead byte.
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The format must take a double and then a string, in that order; a result beyond 127 bytes is
// cut.
std::string Printf(const char* format, double value, const std::string& unit)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value, unit.c_str());
    return buffer;
}

// A distance in kilometres as "%0.2f" and its unit text.
std::string MileageText(double kilometres, const CStatusTextSettings& settings)
{
    // The speed unit decides the distance unit too; the input is in kilometres either way.
    if (settings.SpeedInMiles())
        return Printf("%0.2f%s", kilometres / kKmPerMile, T(39036));
    return Printf("%0.2f%s", kilometres, T(39037));
}

} // namespace

std::string EscapeHtmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced once, so the ampersand of an entity just written is not
    // escaped again. Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

int GetVehicleIconState(const VehicleTextDevice& device, const _IDNGpsStatus& status, int mapKind,
                        const CStatusTextSettings& settings)
{
    const uint32_t w = Word1(status);
    auto hidden = [&settings](int index) { return settings.IsAlarmImageHidden(index); };
    // The reduced set of icons for labels the client draws: no alarm bit is looked at, and moving
    // needs both a valid position (bit 0) and a speed other than 0.
    if (settings.alarmAcksCounted && mapKind == 1) {
        if (device.online == 0)
            return kIconOffline;
        return (w & 1) != 0 && (status.speedOil & 0x3FFF) != 0 ? kIconMoving : kIconNormal;
    }
    if (device.online == 0)
        return kIconOffline;
    const int s1 = Bits(w, 8, 2), s2 = Bits(w, 24, 2), s3 = Bits(w, 26, 2), s4 = Bits(w, 30, 2);
    // Bit 7 counts when clear, bit 14 when set. Of the two-bit fields, s1 and s4 count at 0 or 2,
    // s2 and s3 at 1 or 3. The image indexes do not follow the field names: 2 belongs to s2, 3 to
    // s4 and 4 to s3. Example: 0xC0000380 has bit 7 set, s1 and s4 at 3, s2 and s3 at 0, so
    // nothing is abnormal; a word of 0 is abnormal unless images 0, 1 and 3 are hidden.
    const bool abnormal = (!hidden(0) && (w & (1u << 7)) == 0) || (!hidden(1) && (s1 == 0 || s1 == 2)) ||
                          (!hidden(3) && (s4 == 0 || s4 == 2)) || (!hidden(2) && (s2 == 1 || s2 == 3)) ||
                          (!hidden(4) && (s3 == 1 || s3 == 3)) || (!hidden(5) && (w & (1u << 14)) != 0);
    if (abnormal)
        return kIconAbnormal;
    // Bit 13 comes after the abnormal test, so it shows only when nothing there applies.
    if (!hidden(6) && (w & (1u << 13)) != 0)
        return kIconBit13;
    return kIconNormal;
}

void StatusAlarmTexts(std::string* text1, std::string* text2, std::string* text3, const _IDNGpsStatus& status,
                      const CStatusTextSettings& settings)
{
    const uint32_t w = Word1(status);
    auto hidden = [&settings](int index) { return settings.IsAlarmImageHidden(index); };
    text1->clear();
    text2->clear();
    text3->clear();
    if (!hidden(0) && (w & (1u << 7)) == 0)
        *text1 = T(63011);
    const int s1 = Bits(w, 8, 2), s2 = Bits(w, 24, 2), s3 = Bits(w, 26, 2), s4 = Bits(w, 30, 2);
    // Up to four texts are appended to text2 without a separator, in the order s1, s4, s2, s3. The
    // text numbers agree with those StatusDeviceTexts computes: s2 at 3 gives 80293 in both.
    if (!hidden(1) && (s1 == 0 || s1 == 2))
        *text2 += T(s1 == 0 ? 80288 : 80290);
    if (!hidden(3) && (s4 == 0 || s4 == 2))
        *text2 += T(s4 == 0 ? 63012 : 63014);
    if (!hidden(2) && (s2 == 1 || s2 == 3))
        *text2 += T(s2 == 1 ? 80291 : 80293);
    if (!hidden(4) && (s3 == 1 || s3 == 3))
        *text2 += T(s3 == 1 ? 80033 : 80035);
    if ((w & (1u << 14)) != 0)
        *text3 += T(63025);
}

void StatusDeviceTexts(std::string* aacText, std::string* text2, std::string* text3, std::string* storageText,
                       const _IDNGpsStatus& status, const CStatusTextSettings& settings)
{
    const uint32_t w = Word1(status);
    aacText->clear();
    text2->clear();
    text3->clear();
    storageText->clear();
    if (settings.aacStatus)
        *aacText = T((w & 2u) != 0 ? 62006 : 62007);
    if ((w & (1u << 7)) != 0)
        *text2 = T(63010);
    // Three bits hold 0 to 7, but only 0 to 5 have a text, numbers 63015 to 63020; 6 and 7 leave
    // text3 empty.
    const int v = Bits(w, 10, 3);
    if (v <= 5)
        *text3 = T(63015 + v);
    // The comma goes in only before a second or later part, so a skipped part leaves no stray one.
    auto part = [&](const std::string& text) {
        if (!storageText->empty())
            *storageText += ",";
        *storageText += text;
    };
    const int s1 = Bits(w, 8, 2), s2 = Bits(w, 24, 2), s3 = Bits(w, 26, 2), s4 = Bits(w, 30, 2);
    // Each field has one value that adds no text: 3 for s1 and s4, 0 for s2 and s3. Other values
    // are added to a base number, so s1 at 1 gives text 80289.
    if (settings.sdCard1Status && s1 != 3)
        part(T(80288 + s1));
    if (settings.sdCard2Status && s2 != 0)
        part(T(80290 + s2));
    if (settings.hardDisk1Status && s4 != 3)
        part(T(63012 + s4));
    if (settings.hardDisk2Status && s3 != 0)
        part(T(80032 + s3));
}

void FormatVehicleSummary(const std::string& longitude, const std::string& latitude, const _IDNGpsStatus& status,
                          const VehicleTextDevice& device, std::string* shortText, std::string* longText,
                          const CStatusTextSettings& settings)
{
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    // Speeds in 0.1 km/h, shown in the unit the operator chose.
    double speed = (status.speedOil & 0x3FFF) / 10.0;
    if (settings.SpeedInMiles())
        speed /= kKmPerMile;
    // One buffer serves both summaries, so the long text is copied out before the short one
    // overwrites it.
    char buffer[2048];
    // Cleared first, so a vehicle not selected on the map gets an empty long text, not the
    // caller's old one.
    longText->clear();
    if (device.mapSelected) {
        const std::string alarm = device.hasPendingAlarm ? device.lastAlarmTypeText : T(26017);
        // The heading lies in status2 from bit 23 upwards.
        const std::string heading = GetDirectionText(static_cast<int>(status.status2 >> 23));
        std::snprintf(buffer, sizeof buffer,
                      "%s:%s   %s:%s\r\n%s:%s   %s:%0.2f%s\r\n%s:%s   %s:%s\r\n%s:%s\r\n%s:%04d-%02d-%02d "
                      "%02d:%02d:%02d",
                      PadRight(T(39784), 6).c_str(), PadRight(device.name, 12).c_str(), PadRight(T(84301), 6).c_str(),
                      device.sim.c_str(), PadRight(T(20008), 6).c_str(), PadRight(longitude, 12).c_str(),
                      PadRight(T(20007), 6).c_str(), speed, T(settings.SpeedInMiles() ? 39034 : 39033).c_str(),
                      PadRight(T(20009), 6).c_str(), PadRight(latitude, 12).c_str(), PadRight(T(20076), 6).c_str(),
                      heading.c_str(), PadRight(T(26018), 6).c_str(), alarm.c_str(), PadRight(T(26020), 6).c_str(),
                      time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
        *longText = buffer;
    }
    if (settings.simpleSummary) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d\n%02d:%02d:%02d\n%s:%0.2f", time.wYear, time.wMonth,
                      time.wDay, time.wHour, time.wMinute, time.wSecond, T(20007).c_str(), speed);
        *shortText = buffer;
    } else {
        // A blank is not empty, which matters where this becomes a marker's textA:
        // VehicleMarkerTexts::TextA builds the tooltip in place of an empty one.
        shortText->assign(1, ' ');
    }
}

std::string FormatVehicleTipHtml(const std::string& company, const std::string& line, const std::string& deviceTime,
                                 const std::string& /*longitude*/, const std::string& /*latitude*/,
                                 const std::string& speed, const _IDNGpsStatus& status, const VehicleTextDevice& device,
                                 int mapKind, const CStatusTextSettings& settings)
{
    const bool plain = mapKind == 1;
    std::string tip;
    // Values are inserted as they come. Escaping cannot happen here, because the alarm and state
    // values below carry line breaks in markup of their own.
    auto add = [&](int label, const std::string& value) {
        if (plain)
            tip += T(label) + ":" + value + "\n";
        else
            tip += "<font style=font-weight:bold;color:black>" + T(label) + ":" + "</font>" + value + "<br/>";
    };
    // Company, line, driver and phone go through this before they reach add; plain output has no
    // markup and keeps them unchanged.
    auto server = [&](const std::string& text) { return plain ? text : EscapeHtmlText(text); };

    if (settings.companyShown)
        add(39789, server(company));
    if (settings.lineShown)
        add(80161, server(line));
    add(16112, deviceTime);
    if (settings.mileageCounted) {
        if (settings.mileageTotalShown)
            add(39631, MileageText(status.mileage / 1000.0, settings));
        // The day's mileage sits above the low 14 bits in tenths of a kilometre: 125 there means
        // 12.5 km. The total above is divided by 1000 instead.
        if (settings.mileageDailyShown)
            add(80406, MileageText((status.values[0] >> 14) / 10.0, settings));
    }
    add(20007, speed);
    // The plain tip ends here; driver, measured values, alarm and state appear only in the HTML
    // form.
    if (plain)
        return tip;

    std::string driver = server(device.driver);
    // The phone only accompanies a named driver; without a name it is left out.
    if (!device.driver.empty() && !device.phone.empty())
        driver += "(" + server(device.phone) + ")";
    add(26019, driver);
    if (settings.deviceValueShown)
        add(20072, Printf("%0.2f %s", status.deviceValue / 100.0, T(69202)));
    if (settings.vehicleValueShown)
        add(20074, Printf("%0.2f %s", status.vehicleValue / 100.0, T(69202)));

    // Second lines of a value line up under its first: the indent grows by
    // two "&nbsp" per character of the label (with its colon) each time it
    // is written.
    std::string indent;
    auto indentFor = [&](int label) {
        const int n = CharCount(T(label) + ":");
        for (int i = 0; i < 2 * n; ++i)
            indent += "&nbsp";
        return indent;
    };

    std::string c, d, e;
    StatusAlarmTexts(&c, &d, &e, status, settings);
    std::string alarm;
    // With all three texts present, c and d share the first line and e moves to a second one. With
    // two they are joined by a comma on one line, and a single one stands alone.
    if (!c.empty()) {
        alarm = c;
        if (!d.empty())
            alarm += "," + d;
        if (!d.empty() && !e.empty())
            alarm += "<br/>" + indentFor(26018) + e;
        if (d.empty() && !e.empty())
            alarm += "," + e;
    } else if (!d.empty()) {
        alarm = d;
        if (!e.empty())
            alarm += "," + e;
    } else if (!e.empty()) {
        alarm = e;
    } else {
        // The same text the long summary shows when no alarm is pending.
        alarm = T(26017);
    }
    add(26018, alarm);

    std::string a, b, c2, s;
    StatusDeviceTexts(&a, &b, &c2, &s, status, settings);
    std::string state = a + "," + c2;
    // The text for a set bit 7 opens the second line, and the storage parts follow it after a
    // comma.
    if (!b.empty()) {
        state += "<br/>" + indentFor(27035) + b;
        if (!s.empty())
            state += "," + s;
    } else if (!s.empty()) {
        state += "<br/>" + indent + s;
    }
    add(27035, state);
    return tip;
}
