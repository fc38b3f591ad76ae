// Shared set-up of the live-video tests against the simulator: a fleet of
// one bus of four channels, and the wait that keeps the event loop turning
// (testsupport/EventLoopWait.h).
#pragma once

#include "platform/livrane/Livrane.h"
#include "simserver/CSimServer.h"
#include "testsupport/EventLoopWait.h"

#include <gtest/gtest.h>

// Company "zuq", user admin/123456, group 1 "Line 1", device 1 "Bus 1"
// (id-no 20001) with four channels.
inline CSimFleet OneBusLiveFleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups.push_back({1, "Line 1", -1});
    SimDevice device;
    device.id = 1;
    device.name = "Bus 1";
    device.idNo = "20001";
    device.group = 1;
    device.channels = 4;
    company.devices.push_back(device);
    CSimFleet fleet;
    fleet.AddCompany(company);
    return fleet;
}

// Starts the simulator with the clips made at build time and points the
// live-media library at it under that session id.
inline ::testing::AssertionResult StartLiveServer(CSimServer& server, const char* session)
{
    if (!server.Start())
        return ::testing::AssertionFailure() << "the simulator did not start";
    if (!server.Live().LoadMedia())
        return ::testing::AssertionFailure() << "the clips made at build time";
    IRP_Initialize(0);
    IRP_SetServerAddr("127.0.0.1", server.LoginPort());
    IRP_SetSessionID(session);
    return ::testing::AssertionSuccess();
}
