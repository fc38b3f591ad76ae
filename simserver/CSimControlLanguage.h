// The control language of the simulator: one text line steers the login,
// query, data, live and tile services or the moving fleet and answers
// "ok", "ok <number>" or "error <reason>". The server's control channel and
// tests run lines through CSimServer::ExecuteControl, which makes one of
// these over its parts.
//
//   redirect HOST PORT | redirect off | refuse BYTE | refuse off
//   silent on | silent off | drop | notice COMMAND [HEXBODY]
//   sessions | ping | jt809 TEXT | jt809 replies
//   query refuse BYTE|off | query end on|off | query silent on|off
//   query alarms N (alarm rows per device) | query points N (track points) | query track N (route
//   tracks of at most N points; 0 off) | query other N | marks refuse BYTE|off | marks slow MS | marks list
//   data refuse BYTE COUNT|off | data cut BYTES | data error VALUE COUNT
//   data silent on|off | data pace MS (a playback record every MS)
//   live refuse on|off | live cut N|off | live slow N | live streams | live snapshotfail CODE
//   live snapshotorder shuffled|straight | live snapshots | live voicerefuse on|off
//   live talkrefuse -13|-14|off | live voicecut | live voices | live talkbytes IDNO
//   tiles fail on|off | tiles slow MS | tiles count
//   geocode fail on|off | geocode slow MS | geocode hold on|off | geocode count | geocode layers PATH
// and the verbs of ExecuteDeviceControl and ExecuteFleetControl.
//
// Threads: any thread; each service guards its own settings.
#pragma once

#include <string>

class CSimLoginService;
class CSimQueryService;
class CSimDataServer;
class CSimVehicles;
class CSimDataService;
class CSimDevices;
class CSimLiveService;
class CSimTileServer;

class CSimControlLanguage {
public:
    // Steers the server's parts, which outlive this object; tiles is null
    // while no tile server runs.
    CSimControlLanguage(CSimLoginService& login, CSimQueryService& query, CSimDataServer& dataServer,
                        CSimVehicles& vehicles, CSimDataService& data, CSimDevices& devices, CSimLiveService& live,
                        CSimTileServer* tiles);

    std::string Execute(const std::string& line);

private:
    // query, data and marks verbs; live verbs.
    std::string ExecuteData(const std::string& line);
    std::string ExecuteLive(const std::string& line);

    CSimLoginService& m_login;
    CSimQueryService& m_query;
    CSimDataServer& m_dataServer;
    CSimVehicles& m_vehicles;
    CSimDataService& m_data;
    CSimDevices& m_devices;
    CSimLiveService& m_live;
    CSimTileServer* m_tiles; // null while no tile server runs
};

// The control verbs of the moving fleet and the data service (see
// SimFleetControl.cpp); "error unknown command" for any other verb.
std::string ExecuteFleetControl(CSimVehicles& vehicles, CSimDataService& data, const std::string& line);
// The control verbs of the devices' command state (SimDeviceControl.cpp);
// empty when the verb is none of them.
std::string ExecuteDeviceControl(CSimVehicles& vehicles, CSimDevices& devices, CSimDataServer& data,
                                 const std::string& line);
