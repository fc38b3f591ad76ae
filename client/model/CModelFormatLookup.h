// The device model's answers to the texts' look-ups: devices from the
// device model, students from the student manager, marks from the map-mark
// manager (each through its process-wide instance, as it is when asked).
// User-interface thread.
#pragma once

#include "client/core/format/FormatLookup.h"

class CVDvsDevice;

class CModelFormatLookup : public IFormatLookup {
public:
    bool FindDevice(int deviceId, FormatDevice* device) const override;
    bool FindDeviceByIdno(const std::string& idno, FormatDevice* device) const override;
    bool FindStudent(int number, FormatStudent* student) const override;
    std::string GetMarkText(int markId) const override;
};

// The fields of the device the texts show.
FormatDevice MakeFormatDevice(const CVDvsDevice& device);

// One look-up over the managers; it keeps no state.
const IFormatLookup& ModelFormatLookup();
