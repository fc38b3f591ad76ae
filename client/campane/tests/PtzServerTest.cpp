// The PTZ pane's keys against the simulator: each request goes out the way
// the main window sends the selected cell's steering (VADERID_MCSendPtz
// with the cell's id-no and channel) and arrives with its fields intact.
#include "client/campane/CDlgPanePtz.h"
#include "client/controls/CCxPTZButton.h"
#include "client/controls/CSliderControls.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

CSimFleet OneBus()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    SimDevice device;
    device.id = 7;
    device.name = "Bus 7";
    device.idNo = "A001";
    device.channels = 4;
    device.route = {{114.0, 22.5}, {114.01, 22.51}};
    company.devices.push_back(device);
    CSimFleet fleet;
    fleet.AddCompany(company);
    return fleet;
}

// The simulator's list of steering received, one "IDNO,CH,ACTION,SPEED,VALUE" each.
std::vector<std::string> Received(CSimServer& server)
{
    std::istringstream in(server.ExecuteControl("ptz"));
    std::string ok, word;
    size_t count = 0;
    in >> ok >> count;
    std::vector<std::string> rows;
    while (in >> word)
        rows.push_back(word);
    EXPECT_EQ(ok, "ok");
    EXPECT_EQ(count, rows.size());
    return rows;
}

std::vector<std::string> WaitForRows(CSimServer& server, size_t count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> rows = Received(server);
    while (rows.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rows = Received(server);
    }
    return rows;
}

} // namespace

TEST(PtzServer, PaneKeysArriveWithTheirFields)
{
    CSimServer server(OneBus());
    ASSERT_TRUE(server.Start());
    VADERID_SetRealServer("127.0.0.1", server.LoginPort(), VADERID_REAL_SERVER_ACCESS);
    ASSERT_EQ(VADERID_MCStartWork(), 0);
    // Channel 2 (0-based 1) of the bus is the selected cell's.
    CDlgPanePtz pane([](int action, int value, int speed) { VADERID_MCSendPtz("A001", 1, action, speed, value); });
    pane.show();

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"up held and released",
         [&] {
             auto* up = pane.findChild<CCxPTZButton*>("1082");
             ASSERT_NE(up, nullptr);
             QTest::mousePress(up, Qt::LeftButton);
             QTest::mouseRelease(up, Qt::LeftButton);
         },
         {"A001,1,2,127,0", "A001,1,19,127,0"}},
        {"preset 64 set",
         [&] {
             pane.OnCommand(1095); // set mode
             pane.OnCommand(1216); // page 0 back to 3
             pane.OnCommand(1036); // the page's last key
         },
         {"A001,1,22,127,64"}},
        {"light on at full speed",
         [&] {
             pane.Slider()->SetPos(10000);
             pane.OnCommand(1090);
         },
         {"A001,1,14,255,0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server.ExecuteControl("ptz clear"), "ok");
        c.act();
        EXPECT_EQ(WaitForRows(server, c.expected.size()), c.expected) << c.name;
    }
    VADERID_UnInitialize();
    server.Stop();
}
