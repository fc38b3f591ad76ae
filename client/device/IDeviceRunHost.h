// What a one-device-at-a-time run asks of the dialog that owns its rows:
// the rows and their devices, the send of one row and where its result
// goes. The dialog implements it, so the run is tested without windows or
// a server. User-interface thread only.
#pragma once

#include <string>

class IDeviceRunHost {
public:
    virtual ~IDeviceRunHost() = default;
    virtual int RowCount() = 0;
    virtual int DeviceOfRow(int row) = 0;
    // The device's id-no; empty when the model does not know it.
    virtual std::string IdnoOf(int deviceId) = 0;
    // Sends to the device: 0 when queued (a reply follows), else the
    // library's result code.
    virtual int SendToRow(int row, const std::string& idno) = 0;
    // The row's result: 0 success, else a result code.
    virtual void ShowRowResult(int row, int code) = 0;
    // The run ended (after the last row or at a missing device).
    virtual void RunFinished() = 0;
};
