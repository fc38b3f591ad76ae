// Control verbs of the devices' command state:
//   devresult IDNO WHAT CODE|silent|short|off  steer a device's commands or
//                                              sessions (see CSimDevices.h)
//   devparams IDNO                             a terminal's parameter block (hex)
//   devtexts IDNO                              the texts it was sent, "|"-separated
//   cmdlog                                     the commands received: "IDNO:WHAT ..."
//   areas IDNO                                 a terminal's areas and routes, "|"-separated
//                                              "SHAPE:NUMBER:ATTRIBUTE:lat,lng;..."
//   devconfig IDNO                             a recorder's configuration, lines joined by " | "
//   devfiles IDNO                              "version=V files=PATH:BYTES,..." (UTF-8)
#include "simserver/CSimControlLanguage.h"
#include "simserver/CSimDataServer.h"
#include "simserver/CSimDataService.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimVehicles.h"

#include <cstdio>
#include <sstream>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        out += pair;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

} // namespace

std::string ExecuteDeviceControl(CSimVehicles& vehicles, CSimDevices& devices, CSimDataServer& data,
                                 const std::string& line)
{
    std::istringstream in(line);
    std::string verb, a, b, c;
    in >> verb >> a >> b >> c;
    if (verb == "devresult") {
        if (!vehicles.IsKnown(a) || !devices.SetResult(a, b, c))
            return "error usage: devresult IDNO WHAT CODE|silent|short|off";
        return "ok";
    }
    if (verb == "devparams") {
        if (!vehicles.IsKnown(a))
            return "error usage: devparams IDNO";
        return "ok " + Hex(devices.ParamBlock(a));
    }
    if (verb == "devtexts") {
        if (!vehicles.IsKnown(a))
            return "error usage: devtexts IDNO";
        return "ok " + Joined(devices.Texts(a), "|");
    }
    if (verb == "devconfig" || verb == "devfiles") {
        if (!vehicles.IsKnown(a))
            return "error usage: " + verb + " IDNO";
        if (verb == "devfiles")
            return "ok " + data.DeviceFiles(a);
        std::string text = data.DeviceConfig(a);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
            text.replace(at, 1, " | ");
        return "ok " + text;
    }
    if (verb == "areas") {
        if (!vehicles.IsKnown(a))
            return "error usage: areas IDNO";
        return "ok " + Joined(devices.Areas(a), "|");
    }
    if (verb == "cmdlog")
        return "ok " + Joined(devices.CommandLog(), " ");
    return {};
}
