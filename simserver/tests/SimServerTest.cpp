// The simulator's fleet file, control language, control channel and the
// TCP listener it shares between services on the login port.
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "net/NetExchange.h"
#include "net/NetSocket.h"
#include "protocol/LoginPackets.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/PacketHeader.h"
#include "protocol/StatusPackets.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimVehicles.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const char kFleet[] = R"({"companies": [{"name": "zuq",
    "users": [{"name": "admin", "password": "123456"}],
    "groups": [{"id": 1, "name": "Line 1", "parent": -1}],
    "devices": [{"id": 1001, "name": "Bus 1", "idNo": "10001", "group": 1, "channels": 4}]}]})";

TEST(SimFleet, ReadsCompaniesUsersGroupsAndDevices)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error)) << error;
    ASSERT_EQ(1u, fleet.Companies().size());
    const SimCompany& company = fleet.Companies()[0];
    EXPECT_EQ("Line 1", company.groups.at(0).name);
    EXPECT_EQ("10001", company.devices.at(0).idNo);
    EXPECT_EQ(4, company.devices.at(0).channels);
    ASSERT_NE(nullptr, fleet.FindUser("zuq", "admin"));
    EXPECT_EQ("123456", fleet.FindUser("zuq", "admin")->password);
    EXPECT_EQ(nullptr, fleet.FindUser("other", "admin"));
}

TEST(SimFleet, RefusesWhatIsNotAFleet)
{
    CSimFleet fleet;
    std::string error;
    EXPECT_FALSE(fleet.LoadJson("{not json", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fleet.LoadJson(R"({"users": []})", &error));
    EXPECT_FALSE(fleet.LoadFile("/nonexistent/fleet.json", &error));
}

TEST(SimControl, Language)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error));
    CSimServer server(fleet);
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"ping", "ok"},
        {"sessions", "ok 0"},
        {"redirect 127.0.0.1 9000", "ok"},
        {"redirect off", "ok"},
        {"redirect 127.0.0.1 70000", "error usage: redirect HOST PORT | redirect off"},
        {"refuse 4", "ok"},
        {"refuse 256", "error usage: refuse BYTE | refuse off"},
        {"refuse off", "ok"},
        {"silent on", "ok"},
        {"silent off", "ok"},
        {"drop", "ok 0"},
        {"notice 7", "ok 0"},
        {"notice 4097 414243", "ok 0"},
        {"notice 4097 41424", "error usage: notice COMMAND [HEXBODY]"},
        {"fly", "error unknown command: fly"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, server.ExecuteControl(c.line)) << c.line;
}

TEST(SimControl, ChannelAnswersLinesAndSteersTheLogin)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error));
    CSimServer server(fleet);
    ASSERT_TRUE(server.Start(0, true, 0));
    SOCKET control;
    ASSERT_EQ(0, ConnectTcpHost(&control, "127.0.0.1", server.ControlPort(), 2000));
    const std::string lines = "refuse 6\r\nsessions\n";
    ASSERT_EQ(int(lines.size()), SendAll(control, lines.data(), lines.size(), 1000));
    std::string answers;
    char chunk[128];
    while (answers.size() < 8) {
        const int n = RecvWait(control, chunk, sizeof(chunk), 3000);
        ASSERT_GT(n, 0);
        answers.append(chunk, n);
    }
    EXPECT_EQ("ok\nok 0\n", answers);
    CloseSocket(control);

    // The refusal now answers a login.
    SOCKET client;
    ASSERT_EQ(0, CreateUdpSocket(&client));
    LoginRequestFields fields{"V", "zuq", "admin", ""};
    const auto request = BuildLoginRequest(nullptr, 1, 0, fields);
    ASSERT_GT(SendToHost(client, request.data(), request.size(), "127.0.0.1", server.LoginPort(), 1000), 0);
    uint8_t datagram[1460];
    const int n = RecvFromWait(client, datagram, sizeof(datagram), nullptr, 3000);
    LoginReply reply;
    ASSERT_TRUE(ParseLoginReply(datagram, n, &reply));
    EXPECT_EQ(6, reply.result);
    CloseSocket(client);
}

// One listener on the login port: a query (main type 4) reaches the query
// server, a device-list download (main type 2) the data service.
TEST(SimServer, LoginPortHandsEachConnectionToItsService)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error));
    CSimServer server(fleet);
    ASSERT_TRUE(server.Start(0));

    ExchangeRequest query;
    query.mainType = kMainQuery;
    query.command = 999; // no such query: the query server refuses it with 17
    query.replyCommand = 1000;
    ExchangeReply reply;
    ASSERT_EQ(0, TcpRequest(query, &reply, "127.0.0.1", server.LoginPort()));
    EXPECT_EQ(17, reply.result);
    ASSERT_EQ(1u, server.Query().Requests().size());

    ExchangeRequest devices;
    devices.mainType = kMainDevice;
    devices.command = 1;
    devices.replyCommand = 2;
    ASSERT_EQ(0, TcpRequest(devices, &reply, "127.0.0.1", server.LoginPort()));
    EXPECT_EQ(0, reply.result);
    EXPECT_FALSE(reply.body.empty());
    EXPECT_EQ(1u, server.Query().Requests().size());
}

// The status words of a vehicle: sound ones read as "online, no alarm";
// a lasting hard-disk alarm shows as hard disk 1's error until its end
// alarm, and an alarm of another kind leaves the words alone.
TEST(SimVehicles, StatusWordsFollowTheAlarmsRaised)
{
    SimCompany company;
    company.name = "zuq";
    SimDevice disk;
    disk.id = 1, disk.idNo = "1", disk.alarmEveryS = 10, disk.alarmType = 10, disk.alarmForS = 4;
    disk.route = {{114.0, 22.5}, {114.01, 22.51}};
    SimDevice button = disk;
    button.id = 2, button.idNo = "2", button.alarmType = 2; // emergency button
    SimDevice parked = disk;                                // no route: no valid position
    parked.id = 3, parked.idNo = "3", parked.alarmEveryS = 0, parked.route.clear();
    company.devices = {disk, button, parked};
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimVehicles vehicles(fleet);
    std::vector<std::pair<std::string, int>> alarms; // id-no, type
    vehicles.SetPushFunction([&](uint32_t kind, const std::string& idNo, const std::vector<uint8_t>& record) {
        if (kind == 3)
            alarms.push_back({idNo, reinterpret_cast<const _IDNAlarmInfo*>(record.data())->alarmType});
    });
    auto word = [&](const char* idNo) {
        uint8_t row[kStatusRowBytes], flag = 0;
        EXPECT_TRUE(vehicles.StatusRow(idNo, row, &flag));
        // Bit 13 (parked at an end of the route) and ACC (bit 1) come and
        // go as the vehicle drives and the position's source (bits 17-18)
        // has a test of its own; the words below are about alarms.
        return reinterpret_cast<const _IDNGpsStatus*>(row + 32)->status1 & ~(1u << 13) & ~(3u << 17) & ~2u;
    };
    auto source = [&](const char* idNo) {
        uint8_t row[kStatusRowBytes], flag = 0;
        EXPECT_TRUE(vehicles.StatusRow(idNo, row, &flag));
        return (reinterpret_cast<const _IDNGpsStatus*>(row + 32)->status1 >> 17) & 3;
    };
    // A valid position comes from GPS (2); without a position no source.
    EXPECT_EQ(2u, source("2"));
    EXPECT_EQ(0u, source("3"));
    // Position valid, bit 7, SD card 1 sound (bits 8-9 = 1), mobile link
    // (bits 28-29 = 1), hard disk 1 sound (bits 30-31 = 1).
    constexpr uint32_t kSound = 0x1 | 0x80 | 0x100 | 0x10000000 | 0x40000000;
    EXPECT_EQ(kSound, word("2"));
    EXPECT_EQ(kSound & ~1u, word("3"));
    // A lasting alarm holds from the start.
    EXPECT_EQ(2u, word("1") >> 30); // hard disk 1 error
    vehicles.Advance(4000);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"1", 60}, {"2", 52}}), alarms);
    EXPECT_EQ(kSound, word("1"));

    alarms.clear();
    vehicles.Advance(6000);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"1", 10}, {"2", 2}}), alarms);
    EXPECT_EQ(2u, word("1") >> 30); // hard disk 1 error
    EXPECT_EQ(kSound, word("2"));
    vehicles.Advance(4000);
    EXPECT_EQ(kSound, word("1"));
    // One long step takes the events in time order.
    alarms.clear();
    vehicles.Advance(18000); // to 32 s: starts at 20 and 30, an end at 24
    EXPECT_EQ(
        (std::vector<std::pair<std::string, int>>{{"1", 10}, {"1", 60}, {"1", 10}, {"2", 2}, {"2", 52}, {"2", 2}}),
        alarms);
    EXPECT_EQ(2u, word("1") >> 30);
}

// The device records of a download are encoded once and copied after:
// what varies still shows in every later download (online state, service
// state, the information an operator changed), and a change of the code
// page encodes the texts anew.
// A device command packet of kind for idNo: the kind's body with the id-no
// first and extra bytes after it.
std::vector<uint8_t> CommandPacket(int kind, const std::string& idNo, const std::vector<uint8_t>& extra = {})
{
    const MngCmdKindInfo* info = FindMngCmdKind(kind);
    std::vector<uint8_t> packet(kPacketHeaderBytes + info->bodyBytes, 0);
    BuildPacketHeader(reinterpret_cast<_IDNPacketHeader*>(packet.data()), info->mainType, info->command,
                      static_cast<uint32_t>(packet.size()), "session", 1, 0);
    memcpy(packet.data() + kPacketHeaderBytes, idNo.data(), idNo.size());
    std::copy_n(extra.begin(), std::min(extra.size(), info->bodyBytes - 32), packet.begin() + kPacketHeaderBytes + 32);
    return packet;
}

// The server refuses a device command for an offline device without
// reaching it (its texts and parameters stay); an SMS still goes, and the
// same commands go once the device is back online.
TEST(SimServer, AnOfflineDeviceTakesNoCommand)
{
    SimCompany company;
    company.name = "zuq";
    for (int id : {1, 2}) {
        SimDevice device;
        device.id = id, device.idNo = "3000" + std::to_string(id), device.name = "D", device.channels = 1;
        device.group = 1, device.type = id == 1 ? 0x6201 : 0x6001;
        company.devices.push_back(device);
    }
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimServer sim(fleet);
    _tagJT808ConfigData set{};
    set.messageId = 0x8103;
    set.bodyLength = 10;
    const uint8_t heartbeat[] = {1, 0, 0, 0, 1, 4, 0, 0, 0, 99};
    memcpy(set.body, heartbeat, sizeof(heartbeat));
    std::vector<uint8_t> setBytes(sizeof(set));
    memcpy(setBytes.data(), &set, sizeof(set));
    const std::vector<uint8_t> text = {'h', 'i'};
    auto result = [&](const std::vector<uint8_t>& packet) {
        const std::vector<uint8_t> reply = sim.Data().HandleCommand(packet.data(), packet.size());
        return reply.size() > 45 ? reply[45] : -1;
    };
    const std::vector<uint8_t> block = sim.Devices().ParamBlock("30001");
    sim.Vehicles().SetOnline("30001", false);
    sim.Vehicles().SetOnline("30002", false);
    EXPECT_EQ(CSimDevices::kOfflineResult, result(CommandPacket(20, "30001", setBytes)));
    {
        // The refused terminal order comes back with its whole record, as
        // the client reads what it sent out of it (the record's text was
        // filler bytes after its first 16).
        const std::vector<uint8_t> packet = CommandPacket(20, "30001", setBytes);
        const std::vector<uint8_t> reply = sim.Data().HandleCommand(packet.data(), packet.size());
        ASSERT_GE(reply.size(), setBytes.size());
        EXPECT_TRUE(std::equal(setBytes.begin(), setBytes.end(), reply.end() - static_cast<long>(setBytes.size())));
    }
    EXPECT_EQ(CSimDevices::kOfflineResult, result(CommandPacket(2, "30002", text)));
    EXPECT_EQ(CSimDevices::kOfflineResult, result(CommandPacket(5, "30002")));
    EXPECT_EQ(0, result(CommandPacket(1, "30002"))); // an SMS
    EXPECT_EQ(block, sim.Devices().ParamBlock("30001"));
    EXPECT_EQ(std::vector<std::string>{"sms:"}, sim.Devices().Texts("30002")); // only the SMS
    EXPECT_EQ(std::string("ok"), sim.ExecuteControl("devresult 30002 2 0").substr(0, 2));
    EXPECT_EQ(CSimDevices::kOfflineResult, result(CommandPacket(2, "30002", text))); // the device is never asked

    sim.Vehicles().SetOnline("30001", true);
    sim.Vehicles().SetOnline("30002", true);
    EXPECT_EQ(0, result(CommandPacket(20, "30001", setBytes)));
    EXPECT_EQ(0, result(CommandPacket(2, "30002", text)));
    EXPECT_EQ((std::vector<std::string>{"sms:", "text:hi"}), sim.Devices().Texts("30002"));
    // 0x8103 sets the items it gives; the terminal's other items stay.
    const std::vector<uint8_t> after = sim.Devices().ParamBlock("30001");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(block.size(), after.size());
    EXPECT_EQ(block[0], after[0]);
    EXPECT_NE(std::search(after.begin(), after.end(), heartbeat + 1, heartbeat + 10), after.end());
}

// One 20-minute run of a bus raising parking-too-long alarms every 10 s.
void CheckParkingAlarmsOfOneRun()
{
    SimCompany company;
    company.name = "zuq";
    SimDevice bus;
    bus.id = 1, bus.idNo = "1", bus.alarmEveryS = 10, bus.alarmType = 14, bus.alarmForS = 5;
    bus.route = {{114.0, 22.5}, {114.01, 22.51}};
    company.devices = {bus};
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimVehicles vehicles(fleet);
    struct Raised {
        int type;
        uint32_t speed;
        uint32_t stoodS; // when it started
        uint32_t forS;   // stood so far (at the end: in all)
    };
    std::vector<Raised> alarms;
    vehicles.SetPushFunction([&](uint32_t kind, const std::string&, const std::vector<uint8_t>& record) {
        if (kind != 3)
            return;
        const auto* alarm = reinterpret_cast<const _IDNAlarmInfo*>(record.data());
        uint32_t forS = 0;
        memcpy(&forS, record.data() + 140, 4);
        alarms.push_back({alarm->alarmType, alarm->gps.speedOil & 0x3FFF, alarm->subValue, forS});
    });
    int drivingS = 0;
    for (int s = 0; s < 1200; ++s) { // 20 minutes: there and back, with the layovers
        vehicles.Advance(1000);
        uint8_t row[kStatusRowBytes], flag = 0;
        ASSERT_TRUE(vehicles.StatusRow("1", row, &flag));
        drivingS += (reinterpret_cast<const _IDNGpsStatus*>(row + 32)->speedOil & 0x3FFF) > 0;
    }
    ASSERT_GT(drivingS, 60);
    ASSERT_LT(drivingS, 1140);
    int starts = 0;
    int last = 0;
    uint32_t startStoodS = 0;
    for (const Raised& a : alarms) {
        ASSERT_TRUE(a.type == 14 || a.type == 64) << a.type;
        EXPECT_NE(a.type, last) << "starts and ends alternate";
        last = a.type;
        // Both carry how long the vehicle had stood at the start, and how
        // long it stood: never the zeros of an empty record.
        EXPECT_GT(a.stoodS, 0u) << a.type;
        if (a.type == 14) {
            ++starts;
            EXPECT_EQ(a.speed, 0u) << "a start while driving";
            EXPECT_EQ(a.forS, a.stoodS);
            startStoodS = a.stoodS;
        } else {
            if (startStoodS > 0) { // not the end of the alarm it began in
                EXPECT_EQ(a.stoodS, startStoodS);
            }
            EXPECT_GT(a.forS, a.stoodS);
        }
    }
    EXPECT_GT(starts, 0);
    EXPECT_LT(starts, 1200 / 10); // the starts due while it drove waited
}

// Parking too long holds only while the vehicle stands: a start that falls
// due while it drives waits until it stands, and one that lasts ends when
// it drives on. Ends and starts alternate. Where on its route the bus is
// follows the wall clock, so the run is repeated from start times spread
// over the route's round trip: a start that waited must not fall due again
// before its end.
TEST(SimVehicles, ParkingTooLongOnlyWhileTheVehicleStands)
{
    for (int64_t offsetS = 0; offsetS < 1200; offsetS += 13) {
        SCOPED_TRACE(offsetS);
        CFakeClock clock(0, 1798848000 + offsetS);
        CScopedClock scoped(&clock);
        CheckParkingAlarmsOfOneRun();
        if (HasFailure())
            return;
    }
}

TEST(SimVehicles, DeviceRecordsFollowWhatChangesBetweenDownloads)
{
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    SimCompany company;
    company.name = "zuq";
    SimDevice bus;
    bus.id = 7, bus.idNo = "70001", bus.name = "\u516c\u4ea4 7", bus.channels = 2, bus.group = 3;
    bus.maintenance = 0;
    SimDevice other = bus;
    other.id = 8, other.idNo = "70002", other.name = "Bus 8";
    company.devices = {bus, other};
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimVehicles vehicles(fleet);
    auto records = [&] {
        uint32_t count = 0;
        const std::vector<uint8_t> bytes = vehicles.DeviceRecords(&count);
        EXPECT_EQ(2u, count);
        std::vector<_tagDeviceInfo> out(count);
        memcpy(out.data(), bytes.data(), std::min(bytes.size(), out.size() * sizeof(_tagDeviceInfo)));
        return out;
    };
    std::vector<_tagDeviceInfo> first = records();
    EXPECT_EQ(std::string("\xB9\xAB\xBD\xBB 7"), first[0].name); // GBK
    EXPECT_EQ(std::string("70001"), first[0].idNo);
    EXPECT_EQ(std::string("CH2"), first[0].channelNames[1]);
    EXPECT_EQ(1, first[0].online);
    EXPECT_EQ(0, first[0].maintenance);

    vehicles.SetOnline("70001", false);
    vehicles.SetMaintenance({7}, true);
    _tagDeviceInfo changed = first[1];
    snprintf(changed.name, sizeof(changed.name), "Renamed");
    changed.deviceType = 99; // stays the fleet's
    vehicles.SetDeviceInfo(8, changed);
    std::vector<_tagDeviceInfo> second = records();
    EXPECT_EQ(0, second[0].online);
    EXPECT_EQ(1, second[0].maintenance);
    EXPECT_EQ(std::string("Renamed"), second[1].name);
    EXPECT_EQ(first[1].deviceType, second[1].deviceType);
    EXPECT_EQ(1, second[1].online);

    ASSERT_TRUE(SetLegacyCodePage("BIG5"));
    EXPECT_EQ(std::string("\xA4\xBD\xA5\xE6 7"), records()[0].name);
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    EXPECT_EQ(std::string("\xB9\xAB\xBD\xBB 7"), records()[0].name);
}

// A poll's rows and service records built in one go are the rows built one
// by one: in the fleet's order, out of it, repeated, and an unknown id-no.
TEST(SimVehicles, BatchRowsAreTheSingleRows)
{
    SimCompany company;
    company.name = "zuq";
    for (int i = 0; i < 4; ++i) {
        SimDevice device;
        device.id = 1 + i, device.idNo = std::to_string(10001 + i), device.online = i != 2;
        device.route = {{114.0, 22.5}, {114.01 + i * 0.01, 22.51}};
        company.devices.push_back(device);
    }
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimVehicles vehicles(fleet);
    const std::vector<std::string> idNos = {"10001", "10002", "10003", "10004", "10003",
                                            "99999", "10002", "10001", "10001", "10004"};
    std::vector<uint8_t> rows(idNos.size() * kStatusRowBytes), flags(idNos.size());
    vehicles.StatusRows(idNos, rows.data(), flags.data());
    std::vector<uint8_t> online(idNos.size() * kVehicleOnlineBytes);
    vehicles.OnlineRecords(idNos, online.data());
    for (size_t i = 0; i < idNos.size(); ++i) {
        uint8_t row[kStatusRowBytes], flag = 7;
        EXPECT_EQ(idNos[i] != "99999", vehicles.StatusRow(idNos[i], row, &flag));
        EXPECT_EQ(0, memcmp(row, rows.data() + i * kStatusRowBytes, kStatusRowBytes)) << i;
        EXPECT_EQ(flag, flags[i]) << i;
        uint8_t record[kVehicleOnlineBytes];
        vehicles.OnlineRecord(idNos[i], record);
        EXPECT_EQ(0, memcmp(record, online.data() + i * kVehicleOnlineBytes, kVehicleOnlineBytes)) << i;
    }
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 0, 1, 0, 0, 1, 1, 1, 1}), flags);
}

// Connections that stay open hold the listener's waiting threads; the
// listener starts more, so a request behind them is still answered, and a
// stop ends every held connection at once.
TEST(SimServer, ListenerServesRequestsBehindHeldConnections)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(kFleet, &error));
    CSimServer server(fleet);
    ASSERT_TRUE(server.Start(0));
    std::vector<SOCKET> held;
    for (int i = 0; i < 3 * CSimTcpListener::kSpareThreads + 1; ++i) {
        SOCKET s = INVALID_SOCKET;
        ASSERT_EQ(0, ConnectTcpHost(&s, "127.0.0.1", server.LoginPort(), 10000));
        held.push_back(s); // sends nothing: its thread waits for a header
    }
    for (int round = 0; round < 3; ++round) {
        ExchangeRequest devices;
        devices.mainType = kMainDevice;
        devices.command = 1;
        devices.replyCommand = 2;
        ExchangeReply reply;
        ASSERT_EQ(0, TcpRequest(devices, &reply, "127.0.0.1", server.LoginPort()));
        EXPECT_EQ(0, reply.result);
        EXPECT_FALSE(reply.body.empty());
    }
    const auto start = std::chrono::steady_clock::now();
    server.Stop();
    // The held connections wait 15 s for their headers; the stop does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (SOCKET s : held)
        CloseSocket(s);
}

} // namespace
