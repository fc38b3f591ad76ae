// Prepares the data folder ($XDG_DATA_HOME/ZUQClient) of a demo: the login
// dialog's memory points at a server with a remembered password and logs in
// automatically; with LANGUAGE (a name of the program's language list, such
// as english or chinese) the client, and the conversion program beside it,
// start in that language. Local recordings, snapshots and downloads go to
// folders inside the data folder. With --tiles the main map takes its tiles
// from that address template, with the region search and alarm flashing;
// with --fleet (the simulator's fleet file) the map opens on the vehicles
// the client places at its start (DemoStartView.h) and the alarm rule's
// vehicle is named as the client shows it. The address lists (monitoring, alarms,
// track points, statistics) look addresses up from the source
// --address-source names (1 by default): 1 and 3 the reverse-geocoding
// endpoint of the same server (http://HOST:PORT/reverse of the tile
// address), 2 the demo's layer set (--layers, a geoset; DemoMap/demo.gst
// beside the program by default). The device tree lists the lines' groups
// by number.
//
//   KarvelaDemoSetup [--tiles URL] [--fleet FILE] [--layers GST] [--address-source 1|2|3] HOST PORT USER PASSWORD
//                    [LANGUAGE]
#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "client/alarm/core/CArmAction.h"
#include "client/core/CZuqClientApp.h"
#include "client/karvela/DemoStartView.h"
#include "client/session/CAlarmLinkage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whether the program's language list has this name; says which it has
// when not.
bool IsProgramLanguage(const char* language)
{
    std::vector<std::string> shown;
    theApp.FillLanguageList(&shown, nullptr);
    std::string names;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string name = theApp.GetLanguageNameAt(static_cast<int>(i));
        if (name == language)
            return true;
        names += (names.empty() ? "" : ", ") + name;
    }
    fprintf(stderr, "KarvelaDemoSetup: no language %s (the program has %s)\n", language, names.c_str());
    return false;
}

// The conversion program (Dorvik) beside the client follows the demo's
// language: [LANGUAGE] LANG of its Dorvik.ini becomes the number n of its
// FILEn that names the language.
void WriteConverterLanguage(const char* language)
{
    const std::string ini = theApp.GetProgramFolder() + "Dorvik.ini";
    for (int n = 1; n <= 32; ++n) {
        char name[64] = {};
        GetPrivateProfileStringA("LANGUAGE", ("FILE" + std::to_string(n)).c_str(), "", name, sizeof name, ini.c_str());
        if (std::string(name) == language) {
            WritePrivateProfileStringA("LANGUAGE", "LANG", std::to_string(n).c_str(), ini.c_str());
            return;
        }
    }
    fprintf(stderr, "KarvelaDemoSetup: Dorvik has no language %s and keeps its own\n", language);
}

// What the demo takes from the fleet file: its vehicles (device id, online
// at the start, the route they drive) and their names by device id.
struct DemoFleet {
    std::deque<std::vector<std::pair<double, double>>> routes;
    std::vector<DemoVehicle> vehicles;
    std::vector<std::pair<int, std::string>> names;
    std::string NameOf(int deviceId) const
    {
        for (const auto& [id, name] : names)
            if (id == deviceId)
                return name;
        return "vehicle " + std::to_string(deviceId);
    }
};

bool ReadDemoFleet(const std::string& path, DemoFleet* fleet)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    // A route of the file; null when it has none.
    auto take = [fleet](const QJsonObject& object) -> const std::vector<std::pair<double, double>>* {
        std::vector<std::pair<double, double>> route;
        for (const QJsonValue& point : object.value(QLatin1String("route")).toArray())
            route.emplace_back(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble());
        if (route.empty())
            return nullptr;
        fleet->routes.push_back(std::move(route));
        return &fleet->routes.back();
    };
    for (const QJsonValue& company : document.object().value(QLatin1String("companies")).toArray()) {
        // A device without a route of its own drives its line's.
        std::map<int, const std::vector<std::pair<double, double>>*> lines;
        for (const QJsonValue& group : company.toObject().value(QLatin1String("groups")).toArray())
            lines[group.toObject().value(QLatin1String("id")).toInt()] = take(group.toObject());
        for (const QJsonValue& value : company.toObject().value(QLatin1String("devices")).toArray()) {
            const QJsonObject device = value.toObject();
            DemoVehicle vehicle;
            vehicle.id = device.value(QLatin1String("id")).toInt();
            vehicle.online = device.value(QLatin1String("online")).toBool(true);
            vehicle.route = take(device);
            if (!vehicle.route) {
                const auto line = lines.find(device.value(QLatin1String("group")).toInt(-1));
                vehicle.route = line == lines.end() ? nullptr : line->second;
            }
            fleet->vehicles.push_back(vehicle);
            fleet->names.emplace_back(vehicle.id, device.value(QLatin1String("name")).toString().toStdString());
        }
    }
    return true;
}

// The demo's limit on the vehicles the map shows: the client puts every
// vehicle online at the start on the map, so the limit leaves room above
// them (a twentieth, at least 10) for the vehicles that come online later
// and those the operator adds, before the map is full; at most the
// client's own maximum, 1024.
int DemoMapLimit(const DemoFleet& fleet)
{
    int online = 0;
    for (const DemoVehicle& vehicle : fleet.vehicles)
        online += vehicle.online ? 1 : 0;
    return std::min(1024, online + std::max(10, online / 20));
}

// The demo's map settings: the per-login file's [MAP] and the program's UI
// configuration.
void WriteMapSettings(const std::string& tileUrl, int addressSource, const std::string& layers, const DemoFleet& fleet)
{
    const std::string ini = theApp.GetMapInfo();
    WritePrivateProfileStringA("MAP", "TILEURL", tileUrl.c_str(), ini.c_str());
    WritePrivateProfileStringA("MAP", "MAPTYPE", "0", ini.c_str());
    WritePrivateProfileStringA("MAP", "GPSFIX", "1", ini.c_str());
    WritePrivateProfileStringA("MAP", "VEHICOUNT", std::to_string(DemoMapLimit(fleet)).c_str(), ini.c_str());
    // The start view shows the vehicles the client places at its start:
    // the first online ones up to the map's vehicle limit (the client's
    // default 3 when none is set), or the whole fleet when none would be.
    const int limit = static_cast<int>(GetPrivateProfileIntA("MAP", "VEHICOUNT", 3, ini.c_str()));
    std::vector<const DemoVehicle*> shown = DemoVehiclesPlacedAtStart(fleet.vehicles, limit);
    if (shown.empty())
        for (const DemoVehicle& vehicle : fleet.vehicles)
            shown.push_back(&vehicle);
    const DemoMapView view = DemoStartView(shown);
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", view.longitude);
    WritePrivateProfileStringA("MAP", "LONGITUDE", text, ini.c_str());
    std::snprintf(text, sizeof text, "%.6f", view.latitude);
    WritePrivateProfileStringA("MAP", "LATITUDE", text, ini.c_str());
    WritePrivateProfileStringA("MAP", "ZOOM", std::to_string(view.zoom).c_str(), ini.c_str());
    const std::string ui = theApp.GetProgramFolder() + "ZuqClientUserSet.ini";
    WritePrivateProfileStringA("other", "position_all_vehicle_support", "1", ui.c_str());
    WritePrivateProfileStringA("map", "map_search_vehicle_support", "1", ui.c_str());
    WritePrivateProfileStringA("map", "map_flash_interval", "500", ui.c_str());
    WritePrivateProfileStringA("map", "map_custom_object_display", "127", ui.c_str());
    // Addresses: sources 1 and 3 ask the simulator's reverse geocoding,
    // beside its tiles; source 2 the demo's own layer set (made at build
    // time). Every address list is on; track points are looked up once a
    // minute and the rows between repeat the last address.
    const char* section = "UI_ParseAddress";
    const std::string type = std::to_string(addressSource);
    WritePrivateProfileStringA(section, "UI_ParseAddress_Type", type.c_str(), ui.c_str());
    const size_t tiles = tileUrl.find("/tiles/");
    const std::string reverse = tiles == std::string::npos ? std::string() : tileUrl.substr(0, tiles) + "/reverse";
    WritePrivateProfileStringA(section, "UI_ParseAddress_WebUrl1", reverse.c_str(), ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_WebUrl3", reverse.c_str(), ui.c_str());
    for (const char* open :
         {"UI_ParseAddress_VEHIListOpen", "UI_ParseAddress_RealAlarmListOpen", "UI_ParseAddress_GpsTrackOpen",
          "UI_ParseAddress_HisAlarmOpen", "UI_ParseAddress_HisSpeedOpen"})
        WritePrivateProfileStringA(section, open, "1", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_GpsTrackType", "0", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_GpsTrackJGTime", "60", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_GpsTrackJGMiddle", "0", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_MapPath", layers.c_str(), ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_FindDistenceMeter", "300", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_MapLayerCount", "2", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_MapLayerName_1", "roads", ui.c_str());
    WritePrivateProfileStringA(section, "UI_ParseAddress_MapLayerName_2", "districts", ui.c_str());
}

// The demo's alarm linkage rule: device 1035 (identity number 20035) raises
// alarms of type 4 (video loss) every 95 s; its rule pops up the video of
// its channel, plays the short tone twice, locks the map on it and records
// the alarm's channels for 30 s.
void WriteDemoAlarmRule(const DemoFleet& fleet)
{
    const std::string folder = theApp.GetUserDataPath() + "AlarmAction/";
    CreatePathFolders(folder.c_str());
    CArmAction store;
    store.LoadFrom(folder);
    _tagArmAction rule;
    store.GetAction(1035, &rule);
    _tagArmActionItem& item = rule.item[CAlarmLinkage::ItemOfAlarmType(4)];
    item.videoPopup = 1;
    item.channel = 0;
    item.sound = 1;
    std::snprintf(item.soundFile, sizeof(item.soundFile), "%s", "alarm_beep.wav");
    item.soundRepeat = 2;
    item.mapFocus = 1;
    item.record = 1;
    item.recordSeconds = 30;
    const int id = 1035;
    if (store.SaveActions(&id, 1, rule))
        printf("KarvelaDemoSetup: on a video loss of %s the client shows its video, sounds the alarm, follows it "
               "on the map and records 30 s\n",
               fleet.NameOf(id).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::string tileUrl, fleetPath, layers = "DemoMap/demo.gst";
    int addressSource = 1;
    while (argc >= 3 && (std::string(argv[1]) == "--tiles" || std::string(argv[1]) == "--fleet" ||
                         std::string(argv[1]) == "--layers" || std::string(argv[1]) == "--address-source")) {
        if (std::string(argv[1]) == "--tiles") {
            tileUrl = argv[2];
        } else if (std::string(argv[1]) == "--fleet") {
            fleetPath = argv[2];
        } else if (std::string(argv[1]) == "--layers") {
            layers = argv[2];
        } else {
            addressSource = atoi(argv[2]);
            if (addressSource < 1 || addressSource > 3) {
                fprintf(stderr, "KarvelaDemoSetup: the address source must be 1, 2 or 3\n");
                return 2;
            }
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: KarvelaDemoSetup [--tiles URL] [--fleet FILE] [--layers GST] [--address-source 1|2|3] "
                        "HOST PORT USER PASSWORD [LANGUAGE]\n");
        return 2;
    }
    DemoFleet fleet;
    if (!fleetPath.empty() && !ReadDemoFleet(fleetPath, &fleet)) {
        fprintf(stderr, "KarvelaDemoSetup: cannot read the fleet file %s\n", fleetPath.c_str());
        return 2;
    }
    const int port = atoi(argv[2]);
    if (port < 1 || port > 65535) {
        fprintf(stderr, "KarvelaDemoSetup: the port must be 1 ... 65535\n");
        return 2;
    }
    if (argc == 6 && !IsProgramLanguage(argv[5]))
        return 2;
    if (!theApp.InitDataFolder()) {
        fprintf(stderr, "KarvelaDemoSetup: cannot create %s\n", theApp.GetAppDataPath().c_str());
        return 1;
    }
    theApp.SetLastServer(argv[1]);
    theApp.SaveServerList({argv[1]}, static_cast<uint16_t>(port));
    theApp.SetLoginName(argv[3]);
    theApp.SetStoredPassword(argv[4]);
    theApp.SetRememberPassword(1);
    theApp.SetAutoLogin(1);
    if (argc == 6) {
        theApp.SaveLanguageName(argv[5]);
        WriteConverterLanguage(argv[5]);
    }
    // Local recordings of the demo go to the demo's own folder: the disk
    // manager's settings of the per-login folder the login will enter.
    if (theApp.EnterUserDataFolder(argv[3], argv[1])) {
        const std::string ini = theApp.GetUserDataPath() + "IRecCtrl/Stordel.ini";
        const std::string root = theApp.GetAppDataPath() + "Recordings";
        CreatePathFolders(ini.c_str());
        CreatePathFolders((root + "/").c_str());
        WritePrivateProfileStringA("DISKCONFIG", "ROOTS", root.c_str(), ini.c_str());
        WritePrivateProfileStringA("DISKCONFIG", "RESERVEMB", "64", ini.c_str());
        printf("KarvelaDemoSetup: local recordings go to %s\n", root.c_str());
        // Snapshots and downloads too: the client's default is a folder in
        // the user's home.
        const std::string snapshots = theApp.GetAppDataPath() + "Snapshots/";
        const std::string downloads = theApp.GetAppDataPath() + "Downloads/";
        CreatePathFolders(snapshots.c_str());
        CreatePathFolders(downloads.c_str());
        theApp.SetCapturePath(snapshots);
        theApp.SetDownloadPath(downloads);
        printf("KarvelaDemoSetup: snapshots go to %s, downloads to %s\n", snapshots.c_str(), downloads.c_str());
        if (!tileUrl.empty())
            WriteMapSettings(tileUrl, addressSource, layers, fleet);
        // The first page's first four cells remember the demo's first
        // vehicles (device ids 1001, 1002; sub-streams), so the demo starts
        // with four live cells: three little-endian ints each.
        const int remembered[4][3] = {{1001, 0, 0}, {1001, 1, 0}, {1002, 0, 0}, {1002, 1, 0}};
        const std::string preview = theApp.GetUserDataPath() + "Preview/";
        CreatePathFolders(preview.c_str());
        for (int i = 0; i < 4; ++i) {
            const std::string name = preview + "real_1_" + std::to_string(i + 1);
            if (FILE* file = fopen(name.c_str(), "wb")) {
                fwrite(remembered[i], sizeof(int), 3, file);
                fclose(file);
            }
        }
        WriteDemoAlarmRule(fleet);
    }
    // The demo's user settings switch on the device tree's menu items, the
    // status bar's device counts and the information pane's alarm rows.
    {
        const std::string settings = theApp.GetProgramFolder() + "ZuqClientUserSet.ini";
        const std::pair<const char*, const char*> keys[] = {
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuOIL_IntellStop"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuPower_IntellStop"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk1"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuFormatDisk2"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuTransitFile"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuModifyVehiInfo"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuGroupOnlineStaInfo"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuDevMaintenanceManage"},
            {"UI_DevTreeControl", "UI_DevTreeControl_MenuDevTreePolling"},
            // The lines' groups are numbered in the lines' order, so the
            // tree lists them by number: "Line 2" before "Line 10".
            {"UI_DevTreeControl", "UI_DevTreeControl_TreeGroupSortType"},
            {"UI_StatisticControl", "UI_StatisticControl_DevDamageStatistic"},
            {"UI_StatisticControl", "UI_StatisticControl_DevWeiHuStatistic"},
            {"UI_CONFIG", "UI_DispStatusBarDevCounts"},
            {"map", "label_client_control"},
        };
        for (const auto& [section, key] : keys)
            WritePrivateProfileStringA(section, key, "1", settings.c_str());
    }
    printf("KarvelaDemoSetup: %s logs in to %s:%d from %s\n", argv[3], argv[1], port, theApp.GetAppDataPath().c_str());
    return 0;
}
