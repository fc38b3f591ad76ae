// Control verbs of the moving fleet and the data service:
//   tick MS                     move the fleet clock on
//   online IDNO on|off          set a device's online state
//   alarm IDNO TYPE [LENGTH] [sub=N p1=N p2=N v3=N v4=N state=N t1=TEXT t2=TEXT]
//                               push an alarm (LENGTH cuts or pads the row;
//                               the fields fill the message part)
//   running IDNO                push the device's running record
//   transparent IDNO HEX        push transparent data
//   cmdresult KIND|all BYTE|off the result byte of commands
//   cmdsilent on|off            leave commands unanswered
//   downrefuse BYTE|off         refuse the configuration downloads
//   downoverstate on|off        state counts beyond the reply body
//   downdrip MS|off             send download replies in small pieces, one every MS
//   pollmalformed on|off        cut a byte off poll replies
//   subscribers                 open subscriptions
//   ptz [clear]                 camera steering received: IDNO,CHANNEL,ACTION,SPEED,VALUE each
#include "platform/abonix/AbonixProtocol.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimControlLanguage.h"
#include "simserver/CSimDataServer.h"
#include "simserver/CSimDataService.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimVehicles.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

bool ToInt(const std::string& text, long low, long high, long* out)
{
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool OnOff(const std::string& text, bool* out)
{
    if (text != "on" && text != "off")
        return false;
    *out = text == "on";
    return true;
}

} // namespace

std::string ExecuteFleetControl(CSimVehicles& vehicles, CSimDataService& data, const std::string& line)
{
    std::istringstream in(line);
    std::string verb, a, b, c;
    in >> verb >> a >> b >> c;
    long n = 0, m = 0;
    bool on = false;
    if (verb == "tick" && ToInt(a, 0, 86400000, &n)) {
        vehicles.Advance(static_cast<uint64_t>(n));
        return "ok";
    }
    if (verb == "online" && vehicles.IsKnown(a) && OnOff(b, &on)) {
        vehicles.SetOnline(a, on);
        return "ok";
    }
    if (verb == "alarm" && vehicles.IsKnown(a) && ToInt(b, 0, 65535, &n)) {
        // The rest: an optional LENGTH, then message fields as key=value.
        const char* usage = "error usage: alarm IDNO TYPE [LENGTH] [sub=N p1=N p2=N v3=N v4=N state=N t1=TEXT t2=TEXT]";
        CSimVehicles::AlarmFields fields;
        long length = 0;
        std::vector<std::string> rest;
        if (!c.empty())
            rest.push_back(c);
        for (std::string word; in >> word;)
            rest.push_back(word);
        for (const std::string& word : rest) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos) {
                if (length != 0 || !ToInt(word, 1, kSubscribeMaxPayload, &length))
                    return usage;
                continue;
            }
            const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            long number = 0;
            const bool isNumber = ToInt(value, INT32_MIN, INT32_MAX, &number);
            if (key == "t1" || key == "t2") {
                (key == "t1" ? fields.text1 : fields.text2) = value.substr(0, 31);
            } else if (key == "sub" && ToInt(value, 0, 65535, &number)) {
                fields.subValue = static_cast<uint16_t>(number);
            } else if (!isNumber) {
                return usage;
            } else if (key == "p1") {
                fields.param1 = static_cast<int32_t>(number);
            } else if (key == "p2") {
                fields.param2 = static_cast<int32_t>(number);
            } else if (key == "v3") {
                fields.value3 = static_cast<int32_t>(number);
            } else if (key == "v4") {
                fields.value4 = static_cast<int32_t>(number);
            } else if (key == "state") {
                fields.stateKind = static_cast<int32_t>(number);
            } else {
                return usage;
            }
        }
        std::vector<uint8_t> row = vehicles.AlarmRecord(a, static_cast<uint16_t>(n), fields);
        if (length != 0)
            row.resize(static_cast<size_t>(length), 0);
        return "ok " + std::to_string(data.Push(kSubscribeAlarm, a, row));
    }
    if (verb == "shields") {
        std::string text = "ok";
        for (uint32_t type : data.ShieldList()) {
            text += ' ';
            text += std::to_string(type);
        }
        return text;
    }
    if (verb == "acks") {
        // One "idno,type,time" per acknowledgement received, in order.
        std::string text = "ok";
        for (const CSimDataService::AckRecord& ack : data.ReceivedAcks())
            text += " " + ack.idNo + "," + std::to_string(ack.type) + "," + std::to_string(ack.time);
        return text;
    }
    if (verb == "running" && vehicles.IsKnown(a))
        return "ok " + std::to_string(data.Push(kSubscribeRunning, a, vehicles.RunningRecord(a)));
    if (verb == "transparent" && vehicles.IsKnown(a) && b.size() % 2 == 0) {
        std::vector<uint8_t> payload(32, 0);
        std::copy(a.begin(), a.begin() + std::min<size_t>(a.size(), 31), payload.begin());
        for (size_t i = 0; i < b.size(); i += 2) {
            unsigned byte;
            if (sscanf(b.c_str() + i, "%2x", &byte) != 1)
                return "error usage: transparent IDNO HEX";
            payload.push_back(static_cast<uint8_t>(byte));
        }
        return "ok " + std::to_string(data.Push(kSubscribeTransparent, a, payload));
    }
    if (verb == "cmdresult" && (a == "all" || ToInt(a, 1, 22, &n))) {
        const int kind = a == "all" ? 0 : static_cast<int>(n);
        if (b == "off")
            data.SetCommandResult(kind, -1);
        else if (ToInt(b, 0, 255, &m))
            data.SetCommandResult(kind, static_cast<int>(m));
        else
            return "error usage: cmdresult KIND|all BYTE|off";
        return "ok";
    }
    if (verb == "cmdsilent" && OnOff(a, &on)) {
        data.SetCommandsSilent(on);
        return "ok";
    }
    if (verb == "downrefuse" && (a == "off" || ToInt(a, 0, 255, &n))) {
        data.SetDownloadRefusal(a == "off" ? -1 : static_cast<int>(n));
        return "ok";
    }
    if (verb == "downoverstate" && OnOff(a, &on)) {
        data.SetDownloadOverstated(on);
        return "ok";
    }
    if (verb == "downdrip" && (a == "off" || ToInt(a, 1, 60000, &n))) {
        data.SetDownloadDrip(a == "off" ? 0 : static_cast<DWORD>(n));
        return "ok";
    }
    if (verb == "pollmalformed" && OnOff(a, &on)) {
        data.SetPollMalformed(on);
        return "ok";
    }
    if (verb == "cmdbodies") {
        // The last command bodies: "ok N" then "KIND:HEX" each, oldest first
        // ("cmdbodies N" the last N).
        auto log = data.CommandLog();
        if (ToInt(a, 1, 1000, &n) && log.size() > static_cast<size_t>(n))
            log.erase(log.begin(), log.end() - static_cast<long>(n));
        std::string answer = "ok " + std::to_string(log.size());
        static const char kHex[] = "0123456789abcdef";
        for (const auto& [kind, body] : log) {
            answer += ' ';
            answer += std::to_string(kind);
            answer += ':';
            for (uint8_t byte : body) {
                answer.push_back(kHex[byte >> 4]);
                answer.push_back(kHex[byte & 15]);
            }
        }
        return answer;
    }
    if (verb == "ptz" && (a.empty() || a == "clear")) {
        // "ok N" then "IDNO,CHANNEL,ACTION,SPEED,VALUE" per steering
        // command received, oldest first; "ptz clear" forgets them.
        if (a == "clear") {
            data.ClearPtz();
            return "ok";
        }
        const auto received = data.ReceivedPtz();
        std::string answer = "ok " + std::to_string(received.size());
        for (const CSimDataService::PtzRecord& p : received)
            answer += " " + p.idNo + "," + std::to_string(p.channel) + "," + std::to_string(p.action) + "," +
                      std::to_string(p.speed) + "," + std::to_string(p.value);
        return answer;
    }
    if (verb == "subscribers")
        return "ok " + std::to_string(data.SubscriberCount());
    return "error unknown command: " + verb;
}
