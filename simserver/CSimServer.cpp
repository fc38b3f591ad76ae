#include "simserver/CSimServer.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "platform/livrane/LiveProtocol.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimControlChannel.h"

#include <cstdio>
#include <cstring>
#include <sstream>

CSimServer::CSimServer(CSimFleet fleet)
    : m_fleet(std::move(fleet)), m_login(m_fleet), m_query(m_fleet, &m_dataServer),
      m_vehicles(std::make_unique<CSimVehicles>(m_fleet)), m_devices(std::make_unique<CSimDevices>(m_fleet)),
      m_data(std::make_unique<CSimDataService>(*m_vehicles)), m_live(std::make_unique<CSimLiveService>(*m_vehicles)),
      m_loginTcp([this](SOCKET client, int wakeFd) { ServeLoginConnection(client, wakeFd); })
{
    m_vehicles->SetPushFunction([this](uint32_t kind, const std::string& idNo, const std::vector<uint8_t>& record) {
        m_data->Push(kind, idNo, record);
    });
    // Data-server addressing (main type 3) is answered by the data server;
    // every other datagram beside the login (device commands, the password
    // change) by the data service.
    m_login.SetMainTypeHandler(kMainDataServer, [this](const uint8_t* data, size_t length) {
        return m_dataServer.AnswerAddressing(data, length);
    });
    m_data->SetDevices(m_devices.get());
    m_dataServer.SetDevices(m_devices.get());
    m_dataServer.SetVehicles(m_vehicles.get());
    m_data->SetCurrentUser([this] {
        const auto [company, name] = m_login.LastUser();
        const SimUser* user = m_fleet.FindUser(company, name);
        return std::make_pair(company + "/" + name, user ? user->shields : SimUser().shields);
    });
    m_login.SetOtherHandler([this](const uint8_t* data, size_t length) { return m_data->HandleCommand(data, length); });
    if (m_fleet.HasMarks())
        m_data->SetMarkSeed(MakeMarkRecords(m_fleet.Marks()));
    // Alarms acknowledged by command stay acknowledged in later queries,
    // and the records acknowledged from the alarm list are kept for them.
    m_data->SetAckHandler(
        [this](const std::vector<uint32_t>& numbers, const uint8_t* record) { m_query.Acknowledge(numbers, record); });
    // History ends at the fleet clock's now.
    m_query.SetNowFunction([this] { return m_vehicles->WallMs(); });
    m_dataServer.AddFleetFiles(m_fleet);
    // Without the clips made at build time every live stream is refused.
    m_live->LoadMedia();
    m_dataServer.SetFleetPicture(m_live->SnapshotPicture());
}

CSimServer::~CSimServer()
{
    Stop();
}

bool CSimServer::Start(uint16_t loginPort, bool withControl, uint16_t controlPort)
{
    // One TCP listener at the login port serves queries, downloads, polls
    // and subscriptions. A free UDP port may be taken for TCP: with a free
    // port asked for, try a few.
    bool started = false;
    for (int attempt = 0; attempt < (loginPort ? 1 : 20) && !started; ++attempt) {
        if (!m_login.Start(loginPort))
            return false;
        started = m_loginTcp.Start(static_cast<uint16_t>(m_login.Port()));
        if (!started)
            m_login.Stop();
    }
    if (!started || !m_dataServer.Start()) {
        Stop();
        return false;
    }
    if (withControl) {
        m_control =
            std::make_unique<CSimControlChannel>([this](const std::string& line) { return ExecuteControl(line); });
        if (!m_control->Start(controlPort)) {
            Stop();
            return false;
        }
    }
    return true;
}

bool CSimServer::StartTiles(uint16_t port)
{
    if (!m_tiles)
        m_tiles = std::make_unique<CSimTileServer>(m_fleet);
    return m_tiles->Start(port);
}

int CSimServer::TilePort() const
{
    return m_tiles ? m_tiles->Port() : 0;
}

void CSimServer::Stop()
{
    if (m_tiles)
        m_tiles->Stop();
    if (m_control)
        m_control->Stop();
    m_control.reset();
    m_fleetClock.StopThread(INFINITE);
    m_loginTcp.Stop();
    m_dataServer.Stop();
    m_login.Stop();
}

void CSimServer::ServeLoginConnection(SOCKET client, int wakeFd)
{
    uint8_t head[kPacketHeaderBytes];
    _IDNPacketHeader header;
    if (!SimReadExact(client, wakeFd, head, sizeof(head), 15000) || !ReadPacketHeader(head, sizeof(head), &header))
        return;
    if (header.mainType == kMainQuery)
        m_query.ServeConnection(client, wakeFd, head);
    else if (header.mainType == kLiveMainType)
        m_live->ServeConnection(client, wakeFd, head);
    else
        m_data->ServeConnection(client, wakeFd, head);
}

int CSimServer::ControlPort() const
{
    return m_control ? m_control->Port() : 0;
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

std::string CSimServer::ExecuteControl(const std::string& line)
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
        return ExecuteDataControl(line);
    if (verb == "live")
        return ExecuteLiveControl(line);
    if (verb == "tiles")
        return m_tiles ? m_tiles->Execute(a, b) : "error no tile server";
    if (verb == "geocode")
        return m_tiles ? m_tiles->Geocoder().Execute(a, b) : "error no tile server";
    std::string device = ExecuteDeviceControl(*m_vehicles, *m_devices, m_dataServer, line);
    if (!device.empty())
        return device;
    return ExecuteFleetControl(*m_vehicles, *m_data, line);
}

bool CSimServer::EnableRecordings(const std::string& folder)
{
    return m_dataServer.EnableRecordings(m_fleet, m_live->Media(), folder);
}

void CSimServer::StartFleetClock(DWORD periodMs)
{
    m_fleetClock.StartThread([this, periodMs] {
        // Steps of the time that really passed, so the fleet clock keeps
        // to the wall clock however late a step comes.
        uint64_t last = GetTickCount64();
        while (!m_fleetClock.WaitStopEvent(periodMs)) {
            const uint64_t now = GetTickCount64();
            m_vehicles->Advance(now - last);
            last = now;
        }
        return 0u;
    });
}
