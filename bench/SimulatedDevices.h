// The simulator with a fleet of one device type and the server client
// library logged in to it, shared by the device command benchmarks.
#pragma once

#include "client/model/CVMgrDevice.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct SimulatedDevices {
    std::unique_ptr<CSimServer> sim;
    bool loggedIn = false;

    // count devices of type in one group: ids 1 ... count, names
    // namePrefix + index, id-nos firstIdno + index.
    SimulatedDevices(int count, int type, const std::string& namePrefix, int firstIdno, int channels = 0)
    {
        SimCompany company;
        company.name = "zuq";
        company.users.push_back({"admin", "123456"});
        company.groups.push_back({1, "Line", -1});
        for (int i = 0; i < count; ++i) {
            SimDevice device;
            device.id = 1 + i;
            device.name = namePrefix + std::to_string(i);
            device.idNo = std::to_string(firstIdno + i);
            device.group = 1;
            device.channels = channels;
            device.type = type;
            company.devices.push_back(device);
        }
        CSimFleet fleet;
        fleet.AddCompany(std::move(company));
        sim = std::make_unique<CSimServer>(std::move(fleet));
        if (!sim->Start())
            return;
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        static std::atomic<int> status;
        status = -1;
        VADERID_RegLoginMsg(nullptr, [](int s, void*) { status = s; });
        VADERID_LoginDirSvr("127.0.0.1", sim->LoginPort(), "zuq", "admin", "123456", 0, 0);
        for (int i = 0; i < 1000 && status != 0; ++i)
            QThread::msleep(10);
        loggedIn = status == 0;
    }
    ~SimulatedDevices()
    {
        VADERID_UnInitialize();
        sim.reset();
    }

    // The fleet's device records into the client's device model.
    void AddToModel() const
    {
        uint32_t count = 0;
        const std::vector<uint8_t> records = sim->Vehicles().DeviceRecords(&count);
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            model->AddDevice(info);
        }
    }
};
