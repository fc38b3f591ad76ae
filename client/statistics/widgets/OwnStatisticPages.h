// The statistics window's own named pages: device information (kinds 1-5),
// device status, mileage, fuel consumption, acknowledged alarms, and the
// speed and temperature details.
//
// User-interface thread only.
#pragma once

// Registers those pages in the window's page table.
void RegisterOwnStatisticPages();
