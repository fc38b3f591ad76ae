// The central-server simulator: the fleet, the services that answer the
// client library on loopback, and the control channel through which a test
// or an operator steers them.
//
// Used as a library by tests (start it on free ports, steer it through
// Login() or ExecuteControl) and as the `simserver` program.
//
// Threads: Start and Stop from one owner thread; the rest from any thread.
#pragma once

#include "simserver/CSimDataServer.h"
#include "simserver/CSimDataService.h"
#include "simserver/CSimFleet.h"
#include "simserver/CSimLiveService.h"
#include "simserver/CSimLoginService.h"
#include "simserver/CSimQueryService.h"
#include "simserver/CSimTcpListener.h"
#include "simserver/CSimTileServer.h"
#include "simserver/CSimVehicles.h"

#include <memory>
#include <string>

class CSimControlChannel;

class CSimServer {
public:
    explicit CSimServer(CSimFleet fleet);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Starts the login channel on loginPort (0: a free port whose TCP twin
    // is free too), the TCP listener at the same port number, the data
    // server and, when withControl, the text control channel on
    // controlPort (0: free).
    bool Start(uint16_t loginPort = 0, bool withControl = false, uint16_t controlPort = 0);
    void Stop();

    int LoginPort() const { return m_login.Port(); }
    int ControlPort() const;
    CSimLoginService& Login() { return m_login; }
    // The query server (TCP on the login port) and the data server.
    CSimQueryService& Query() { return m_query; }
    CSimDataServer& DataServer() { return m_dataServer; }
    const CSimFleet& Fleet() const { return m_fleet; }
    // The moving fleet and the answers beside the login (commands,
    // downloads, polls, subscriptions).
    CSimVehicles& Vehicles() { return *m_vehicles; }
    CSimDataService& Data() { return *m_data; }
    // The devices' command state (parameters, texts, command log).
    CSimDevices& Devices() { return *m_devices; }
    // The live streams (media service on the login port).
    CSimLiveService& Live() { return *m_live; }
    // The map tiles on loopback HTTP (0: a free port); its port, 0 before.
    bool StartTiles(uint16_t port = 0);
    int TilePort() const;
    CSimTileServer* Tiles() { return m_tiles.get(); }
    // Moves the fleet clock in real time, one step every periodMs (the
    // program does; tests call Vehicles().Advance themselves).
    void StartFleetClock(DWORD periodMs);
    // The vehicles keep real recordings (CSimRecordings) in the folder:
    // searches, downloads and playbacks of their recordings use them.
    // False when the live clips are missing.
    bool EnableRecordings(const std::string& folder);

    // Runs one line of the control language (CSimControlLanguage.h) and
    // returns its answer: "ok", "ok <number>" or "error <reason>".
    std::string ExecuteControl(const std::string& line);

private:
    // The TCP listener's handler: reads the first header of a connection
    // and hands the connection to the query server (main type 4) or to
    // the data service (downloads, polls, subscriptions).
    void ServeLoginConnection(SOCKET client, int wakeFd);

    CSimFleet m_fleet;
    CSimLoginService m_login;
    CSimDataServer m_dataServer;
    CSimQueryService m_query;
    std::unique_ptr<CSimControlChannel> m_control;
    std::unique_ptr<CSimTileServer> m_tiles;
    std::unique_ptr<CSimVehicles> m_vehicles;
    std::unique_ptr<CSimDevices> m_devices;
    std::unique_ptr<CSimDataService> m_data;
    std::unique_ptr<CSimLiveService> m_live;
    CSimTcpListener m_loginTcp; // destroyed before the services its handler uses
    CBaseThread m_fleetClock;
};
