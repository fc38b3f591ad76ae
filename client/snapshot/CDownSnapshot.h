// The device snapshot: one picture of a device channel, downloaded through
// the live-media library into the download's file.
//
// Threads: as CDownObject's.
#pragma once

#include "client/snapshot/CDownObject.h"

#include <string>

class CVMgrDevice;

// One picture of a device channel, taken by the device. The device must be
// in the device model (its ID-number names it to the server).
class CDownSnapshot : public CDownObject {
public:
    // devices: kept, not owned; it outlives the download.
    explicit CDownSnapshot(CVMgrDevice& devices) : m_devices(devices) {}
    ~CDownSnapshot() override;
    int Start() override;
    int Stop() override;
    std::string GetTitle() const override;
    // -12 posts kDone; another non-zero code posts kFailed with the code.
    static void MsgCallback(int code, void* user);

private:
    CVMgrDevice& m_devices;
};
