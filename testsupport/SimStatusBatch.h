// A status batch as the simulator's poll would hand it over: the stored row
// and flag of each of count vehicles (id-nos 10001 on), then one record of
// a vehicle the server does not know (99999).
#pragma once

#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct SimStatusBatch {
    std::vector<_IDNVehicleRunning> records;
    std::vector<uint8_t> flags;
};

// False when the simulator has no row for one of the vehicles.
inline bool MakeSimStatusBatch(CSimServer& sim, int count, SimStatusBatch* batch)
{
    for (int d = 0; d < count; ++d) {
        _IDNVehicleRunning record{};
        uint8_t row[84] = {};
        uint8_t flag = 0;
        if (!sim.Vehicles().StatusRow(std::to_string(10001 + d), row, &flag))
            return false;
        std::memcpy(&record, row, sizeof(row));
        batch->records.push_back(record);
        batch->flags.push_back(flag);
    }
    _IDNVehicleRunning unknown{};
    std::memcpy(unknown.idNo, "99999", 5);
    batch->records.push_back(unknown);
    batch->flags.push_back(1);
    return true;
}
