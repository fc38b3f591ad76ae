// simserver: the central-server simulator as a program.
//
//   simserver --fleet FILE [--port N] [--control-port N] [--layers GST] [--lang english|chinese]
//   simserver --demo-fleet VEHICLES [PER_GROUP] [--lang english|chinese]
//
// Serves the fleet on 127.0.0.1 (login channel on --port, 8500 by default;
// 0 picks a free port) and takes control commands, one per line, on the
// control port (see CSimServer::ExecuteControl). Prints the ports it uses
// and runs until interrupted. --demo-fleet writes the demo fleet file of
// that many vehicles (lines of PER_GROUP, 25 by default) to standard output
// and ends; with --lang the buses are named by plate number and the lines
// and marks in that language (SimDemoFleet.h). The tile port also answers
// reverse geocoding from the layer set --layers names (by default the
// demo's beside the program, DemoMap/demo.gst), when it is there; --lang
// names the answers' country in that language.
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    fprintf(stderr, "usage: simserver --fleet FILE [--port N] [--control-port N] [--layers GST] "
                    "[--lang english|chinese]\n"
                    "       simserver --demo-fleet VEHICLES [PER_GROUP] [--lang english|chinese]\n");
    return 2;
}

bool ReadCount(const char* text, long high, int* count)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > high)
        return false;
    *count = static_cast<int>(value);
    return true;
}

int WriteDemoFleet(int argc, char** argv)
{
    DemoFleetNames names = DemoFleetNames::kNumbered;
    if (argc >= 4 && !strcmp(argv[argc - 2], "--lang")) {
        const std::string language = argv[argc - 1];
        if (language != "english" && language != "chinese") {
            fprintf(stderr, "simserver: --lang takes english or chinese\n");
            return 2;
        }
        names = language == "chinese" ? DemoFleetNames::kChinese : DemoFleetNames::kEnglish;
        argc -= 2;
    }
    int vehicles = 0, perGroup = 25;
    if (argc < 3 || argc > 4 || !ReadCount(argv[2], kDemoFleetMaxVehicles, &vehicles) ||
        (argc == 4 && !ReadCount(argv[3], kDemoFleetMaxVehicles, &perGroup))) {
        fprintf(stderr, "simserver: --demo-fleet takes 1 ... %d vehicles and a group size of 1 or more\n",
                kDemoFleetMaxVehicles);
        return 2;
    }
    const std::string fleet = MakeDemoFleet(vehicles, perGroup, names);
    return fwrite(fleet.data(), 1, fleet.size(), stdout) == fleet.size() && fflush(stdout) == 0 ? 0 : 1;
}

bool ReadPort(const char* text, uint16_t* port)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "--demo-fleet"))
        return WriteDemoFleet(argc, argv);
    std::string fleetPath, layers;
    DemoFleetNames language = DemoFleetNames::kEnglish;
    uint16_t port = 8500, controlPort = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--fleet") && hasValue)
            fleetPath = argv[++i];
        else if (!strcmp(argv[i], "--port") && hasValue && ReadPort(argv[i + 1], &port))
            ++i;
        else if (!strcmp(argv[i], "--control-port") && hasValue && ReadPort(argv[i + 1], &controlPort))
            ++i;
        else if (!strcmp(argv[i], "--layers") && hasValue)
            layers = argv[++i];
        else if (!strcmp(argv[i], "--lang") && hasValue &&
                 (!strcmp(argv[i + 1], "english") || !strcmp(argv[i + 1], "chinese")))
            language = !strcmp(argv[++i], "chinese") ? DemoFleetNames::kChinese : DemoFleetNames::kEnglish;
        else
            return Usage();
    }
    if (fleetPath.empty())
        return Usage();
    CSimFleet fleet;
    std::string error;
    if (!fleet.LoadFile(fleetPath, &error)) {
        fprintf(stderr, "simserver: %s\n", error.c_str());
        return 1;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before any thread starts
    CSimServer server(std::move(fleet));
    if (!server.Start(port, true, controlPort)) {
        fprintf(stderr, "simserver: cannot open the ports on 127.0.0.1\n");
        return 1;
    }
    server.StartFleetClock(1000);
    if (!server.StartTiles(0))
        fprintf(stderr, "simserver: cannot open the tile port; maps show their grid\n");
    else {
        if (layers.empty()) {
            char self[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            layers = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
            layers = layers.substr(0, layers.rfind('/') + 1) + "DemoMap/demo.gst";
        }
        server.Tiles()->Geocoder().SetCountry(DemoCountryName(language));
        // The layers are read (GDAL and the seventy libraries it needs
        // opened) while the simulator already serves; a look-up meanwhile
        // waits for them.
        server.Tiles()->Geocoder().LoadInBackground(layers, [layers](bool loaded, const std::string& why) {
            if (loaded)
                printf("simserver: reverse geocoding from %s\n", layers.c_str());
            else
                fprintf(stderr, "simserver: reverse geocoding finds no address (%s)\n", why.c_str());
            fflush(stdout);
        });
    }
    // The demo's tracks follow each bus's route.
    server.ExecuteControl("query track 30000");
    // The vehicles' recordings, made when first asked for.
    const std::string recordings = "/tmp/zuq_simserver_recordings_" + std::to_string(getpid());
    if (!server.EnableRecordings(recordings))
        fprintf(stderr, "simserver: no live clips, so no recordings to search or play back\n");
    printf("simserver: login port %d, control port %d\n", server.LoginPort(), server.ControlPort());
    printf("simserver: tile port %d\n", server.TilePort());
    fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    server.Stop();
    return 0;
}
