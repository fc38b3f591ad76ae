// What a view that follows the devices' states (the device tree) hears from
// the status road (CStatusRouter). The road has written the device model
// before it calls: the view only shows what changed.
//
// User-interface thread only.
#pragma once

class CVDvsDevice;
struct _IDNAlarmExtInfo;
struct _IDNGpsStatus;

class IDeviceStatusObserver {
public:
    virtual ~IDeviceStatusObserver() = default;
    // A batch of the status poll begins and ends; what it changes is told
    // in between, so a view can sort and count once at its end.
    virtual void OnStatusBatchBegin() {}
    virtual void OnStatusBatchEnd() {}
    // A batch too large for one turn of the event loop is applied in
    // slices, other events running in between (the device list may be
    // loaded anew there): a slice before the last ends with Pause, the next
    // begins with Resume, and the last ends with OnStatusBatchEnd. A view
    // that does not tell them apart takes each slice as a batch of its own.
    virtual void OnStatusBatchPause() { OnStatusBatchEnd(); }
    virtual void OnStatusBatchResume() { OnStatusBatchBegin(); }
    // The device stored a newer status; its online state stayed.
    virtual void OnDeviceStatus(CVDvsDevice* device, const _IDNGpsStatus& status) { (void)device, (void)status; }
    // The device went online or offline (within a batch or alone: a pushed
    // record); status: what came with the change (null: none).
    virtual void OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus* status)
    {
        (void)device, (void)online, (void)status;
    }
    // A service record changed the device's maintenance or damage state.
    virtual void OnDeviceState(CVDvsDevice* device) { (void)device; }
    // A service record changed what the device's text shows (its traffic).
    virtual void OnDeviceText(CVDvsDevice* device) { (void)device; }
    // The device's information block (name, channels) was applied to it;
    // oldChannelCount: its channels before.
    virtual void OnDeviceInfo(CVDvsDevice* device, const _IDNAlarmExtInfo& block, int oldChannelCount)
    {
        (void)device, (void)block, (void)oldChannelCount;
    }
};
