// The small fleet the login tests run against.
#pragma once

#include "simserver/CSimFleet.h"

inline CSimFleet TestFleet()
{
    CSimFleet fleet;
    SimCompany company;
    company.name = "zuq";
    company.users = {{"admin", "123456"}, {"guest", ""}};
    company.groups = {{1, "Line 1", -1}};
    company.devices = {{1001, "Bus 1", "10001", 1, 4}};
    fleet.AddCompany(company);
    return fleet;
}
