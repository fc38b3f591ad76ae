#include "simserver/CSimServer.h"

#include "base/TickClock.h"
#include "platform/livrane/LiveProtocol.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimControlChannel.h"
#include "simserver/CSimControlLanguage.h"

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

std::string CSimServer::ExecuteControl(const std::string& line)
{
    return CSimControlLanguage(m_login, m_query, m_dataServer, *m_vehicles, *m_data, *m_devices, *m_live, m_tiles.get())
        .Execute(line);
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
