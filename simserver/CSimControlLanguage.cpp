#include "simserver/CSimControlLanguage.h"

#include "base/CodePage.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimDataServer.h"
#include "simserver/CSimDataService.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimLiveService.h"
#include "simserver/CSimLoginService.h"
#include "simserver/CSimQueryService.h"
#include "simserver/CSimTileServer.h"
#include "simserver/CSimVehicles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

CSimControlLanguage::CSimControlLanguage(CSimLoginService& login, CSimQueryService& query, CSimDataServer& dataServer,
                                         CSimVehicles& vehicles, CSimDataService& data, CSimDevices& devices,
                                         CSimLiveService& live, CSimTileServer* tiles)
    : m_login(login), m_query(query), m_dataServer(dataServer), m_vehicles(vehicles), m_data(data), m_devices(devices),
      m_live(live), m_tiles(tiles)
{
}

namespace {

bool ParseHex(const std::string& text, std::vector<uint8_t>* out)
{
    if (text.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value;
        if (sscanf(text.c_str() + i, "%2x", &value) != 1)
            return false;
        out->push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool ParseInt(const std::string& text, int low, int high, int* out)
{
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < low || value > high)
            return false;
        *out = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string CSimControlLanguage::Execute(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, a, b;
    in >> verb >> a >> b;
    int value = 0;
    if (verb == "ping")
        return "ok";
    if (verb == "sessions")
        return "ok " + std::to_string(m_login.SessionCount());
    if (verb == "redirect" && a == "off") {
        m_login.ClearRedirect();
        return "ok";
    }
    if (verb == "redirect") {
        if (a.empty() || !ParseInt(b, 1, 65535, &value))
            return "error usage: redirect HOST PORT | redirect off";
        m_login.SetRedirect(a, value);
        return "ok";
    }
    if (verb == "refuse") {
        if (a == "off")
            m_login.SetRefusal(-1);
        else if (ParseInt(a, 0, 255, &value))
            m_login.SetRefusal(value);
        else
            return "error usage: refuse BYTE | refuse off";
        return "ok";
    }
    if (verb == "silent" && (a == "on" || a == "off")) {
        m_login.SetSilent(a == "on");
        return "ok";
    }
    if (verb == "drop")
        return "ok " + std::to_string(m_login.DropLink());
    if (verb == "notice") {
        std::vector<uint8_t> body;
        if (!ParseInt(a, 1, 65535, &value) || !ParseHex(b, &body))
            return "error usage: notice COMMAND [HEXBODY]";
        return "ok " + std::to_string(m_login.SendNotice(static_cast<uint16_t>(value), body));
    }
    if (verb == "jt809" && a == "replies") {
        // The superior-platform replies (login data 4098) received:
        // "HEX25:TEXT" each, "|"-separated.
        std::string out;
        for (const SimDatagram& d : m_login.Received()) {
            if (d.command != 4098 || d.bytes.size() < kPacketHeaderBytes + 285)
                continue;
            const uint8_t* body = d.bytes.data() + kPacketHeaderBytes;
            std::string item;
            char pair[3];
            for (int i = 0; i < 25; ++i) {
                std::snprintf(pair, sizeof(pair), "%02x", body[i]);
                item += pair;
            }
            const char* text = reinterpret_cast<const char*>(body + 25);
            item += ':';
            item += AnsiToUtf8(std::string(text, strnlen(text, 260)));
            out += (out.empty() ? "" : "|") + item;
        }
        return "ok " + out;
    }
    if (verb == "jt809") {
        // An inspection request of the superior platform: the platform
        // fields, then the text at 29, in 284 bytes.
        const size_t at = line.find("jt809") + 5;
        std::string text = line.size() > at ? line.substr(at + 1) : std::string();
        if (text.empty())
            return "error usage: jt809 TEXT | jt809 replies";
        const std::string ansi = Utf8ToAnsi(text, 254);
        std::vector<uint8_t> body(284, 0);
        static uint32_t serial = 0;
        const uint32_t values[] = {0x1301, ++serial};
        memcpy(body.data(), values, sizeof(values));
        body[8] = 1;
        memcpy(body.data() + 9, "PLATFORM-0000001", 16);
        memcpy(body.data() + 29, ansi.data(), ansi.size());
        return "ok " + std::to_string(m_login.SendNotice(4097, body));
    }
    if (verb == "query" || verb == "data" || verb == "marks")
        return ExecuteData(line);
    if (verb == "live")
        return ExecuteLive(line);
    if (verb == "tiles")
        return m_tiles ? m_tiles->Execute(a, b) : "error no tile server";
    if (verb == "geocode")
        return m_tiles ? m_tiles->Geocoder().Execute(a, b) : "error no tile server";
    std::string device = ExecuteDeviceControl(m_vehicles, m_devices, m_dataServer, line);
    if (!device.empty())
        return device;
    return ExecuteFleetControl(m_vehicles, m_data, line);
}

std::string CSimControlLanguage::ExecuteData(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, what, a, b;
    in >> verb >> what >> a >> b;
    auto number = [](const std::string& text, long long* out) {
        try {
            size_t used = 0;
            *out = std::stoll(text, &used);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    long long x = 0, y = 0;
    if (verb == "marks") {
        if (what == "refuse" && a == "off")
            m_data.SetMarkRefusal(-1);
        else if (what == "refuse" && number(a, &x) && x >= 0 && x <= 255)
            m_data.SetMarkRefusal(static_cast<int>(x));
        else if (what == "slow" && number(a, &x) && x >= 0 && x <= 600000)
            m_data.SetMarkDelayMs(static_cast<int>(x));
        else if (what == "list") {
            // One answer line: the marks " | "-separated, a line break a
            // client put in a name shown as a blank.
            std::string out = "ok";
            for (std::string mark : m_data.MarkList()) {
                std::replace(mark.begin(), mark.end(), '\n', ' ');
                std::replace(mark.begin(), mark.end(), '\r', ' ');
                out += (out.size() == 2 ? " " : " | ") + mark;
            }
            return out;
        } else
            return "error usage: marks refuse BYTE|off | marks slow MS | marks list";
        return "ok";
    }
    if (verb == "query") {
        SimQuerySettings q = m_query.Settings();
        if (what == "refuse" && a == "off")
            q.refuseByte = -1;
        else if (what == "refuse" && number(a, &x) && x >= 0 && x <= 255)
            q.refuseByte = static_cast<int>(x);
        else if (what == "end" && (a == "on" || a == "off"))
            q.sendEnd = a == "on";
        else if (what == "silent" && (a == "on" || a == "off"))
            q.silent = a == "on";
        else if (what == "alarms" && number(a, &x) && x >= 0 && x <= 100000)
            q.alarmsPerDevice = static_cast<int>(x);
        else if (what == "points" && number(a, &x) && x >= 0 && x <= 1000000)
            q.trackPoints = static_cast<int>(x);
        else if (what == "track" && number(a, &x) && x >= 0 && x <= 30000)
            q.routeTrackMax = static_cast<int>(x);
        else if (what == "other" && number(a, &x) && x >= 0 && x <= 100000)
            q.otherRowsPerDevice = static_cast<int>(x);
        else
            return "error usage: query refuse BYTE|off | query end on|off | query silent on|off | query alarms N | "
                   "query points N | query track N | query other N";
        m_query.SetSettings(q);
        return "ok";
    }
    if (what == "pace" && number(a, &x) && x >= 0 && x <= 60000) {
        m_dataServer.SetPlaybackIntervalMs(static_cast<int>(x));
        return "ok";
    }
    SimDataFaults f = m_dataServer.Faults();
    if (what == "refuse" && a == "off")
        f.refuseOpen = -1;
    else if (what == "refuse" && number(a, &x) && number(b, &y) && x >= 0 && x <= 255)
        f.refuseOpen = static_cast<int>(x), f.refuseOpenCount = static_cast<int>(y);
    else if (what == "cut" && number(a, &x) && x >= 0)
        f.cutAfterBytes = x;
    else if (what == "error" && number(a, &x) && number(b, &y) && x >= 0)
        f.errorValue = static_cast<int>(x), f.errorCount = static_cast<int>(y);
    else if (what == "silent" && (a == "on" || a == "off"))
        f.silent = a == "on";
    else
        return "error usage: data refuse BYTE COUNT|off | data cut BYTES | data error VALUE COUNT | "
               "data silent on|off | data pace MS";
    m_dataServer.SetFaults(f);
    return "ok";
}

std::string CSimControlLanguage::ExecuteLive(const std::string& line)
{
    std::istringstream in(line);
    std::string verb, what, a;
    in >> verb >> what >> a;
    SimLiveFaults f = m_live.Faults();
    char* end = nullptr;
    const long n = strtol(a.c_str(), &end, 10);
    const bool isNumber = !a.empty() && !*end;
    if (what == "streams")
        return "ok " + std::to_string(m_live.OpenStreams());
    if (what == "refuse" && (a == "on" || a == "off"))
        f.refuse = a == "on";
    else if (what == "cut" && a == "off")
        f.cutAfterFrames = -1;
    else if (what == "cut" && isNumber && n >= 0 && n <= 1000000000)
        f.cutAfterFrames = static_cast<int>(n);
    else if (what == "slow" && isNumber && n >= 1 && n <= 100)
        f.slowFactor = static_cast<int>(n);
    else if (what == "snapshotfail" && isNumber && n >= -100000 && n <= 100000)
        f.snapshotFailCode = static_cast<int>(n); // 0: snapshots succeed again
    else if (what == "snapshotorder" && (a == "shuffled" || a == "straight"))
        f.snapshotShuffled = a == "shuffled";
    else if (what == "snapshots")
        return "ok " + std::to_string(m_live.SnapshotsSent());
    else if (what == "voicerefuse" && (a == "on" || a == "off"))
        f.refuseVoice = a == "on";
    else if (what == "talkrefuse" && (a == "-13" || a == "-14" || a == "off"))
        f.talkbackRefusal = a == "off" ? 0 : static_cast<int>(n);
    else if (what == "voicecut") {
        m_live.CutVoiceSessions();
        return "ok";
    } else if (what == "voices")
        return "ok " + std::to_string(m_live.VoiceSessions());
    else if (what == "talkbytes" && !a.empty())
        return "ok " + std::to_string(m_live.TalkbackBytes(a));
    else
        return "error usage: live refuse on|off | live cut N|off | live slow N | live streams | "
               "live snapshotfail CODE | live snapshotorder shuffled|straight | live snapshots | "
               "live voicerefuse on|off | live talkrefuse -13|-14|off | live voicecut | live voices | "
               "live talkbytes IDNO";
    m_live.SetFaults(f);
    return "ok";
}
