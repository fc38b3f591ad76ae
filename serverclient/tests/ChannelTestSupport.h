// A simulator on loopback with a small fleet, and the library pointed at
// it without a login (VADERID_SetRealServer), for the tests of commands,
// downloads, polls and subscriptions.
#pragma once

#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/WaitUntil.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

inline SimCompany TestCompany(int devices = 3, int groups = 2)
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    for (int g = 1; g <= groups; ++g)
        company.groups.push_back({g, "Group " + std::to_string(g), g == 1 ? -1 : 1});
    for (int d = 0; d < devices; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = groups ? 1 + d % groups : -1;
        device.channels = 4;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        company.devices.push_back(device);
    }
    return company;
}

class CSimFixture {
public:
    explicit CSimFixture(SimCompany company = TestCompany())
    {
        CSimFleet fleet;
        fleet.AddCompany(std::move(company));
        m_server = std::make_unique<CSimServer>(std::move(fleet));
        m_started = m_server->Start();
        VADERID_SetRealServer("127.0.0.1", m_server->LoginPort(), VADERID_REAL_SERVER_ACCESS);
    }
    ~CSimFixture() { VADERID_UnInitialize(); }
    bool Started() const { return m_started; }
    CSimServer& Server() { return *m_server; }

private:
    std::unique_ptr<CSimServer> m_server;
    bool m_started = false;
};

// Id-nos of 32 bytes each, as the interface takes them.
inline std::string IdNoBlock(const std::vector<std::string>& ids)
{
    std::string block(ids.size() * 32, '\0');
    for (size_t i = 0; i < ids.size(); ++i)
        block.replace(i * 32, ids[i].size(), ids[i]);
    return block;
}
